/*
 * Lays out the About dialog with a drawn logo at the top left. Beside it is a column with the bold
 * title, the author line, two clickable links and an OK button that accepts. The links hand their
 * addresses to the desktop shell, and the dialog keeps a fixed 410 by 283 size.
 */
#include "ui/dialogs/about/AboutBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/common/LinkLabel.h"
#include "ui/dialogs/common/LogoPicture.h"
#include "ui/mainwindow/MainTexts.h"

namespace kx::ui {

TAboutBox::TAboutBox(IDesktopShell& shell, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QString::fromUtf8(text::AboutCaption));
    setAccessibleName(QString::fromUtf8(text::AboutCaption));
    auto* title = new QLabel(TitleLine());
    title->setObjectName(QStringLiteral("aboutTitle"));
    title->setAccessibleName(title->text());
    QFont bold = title->font();
    bold.setBold(true);
    // The title is set two points above the label's default size.
    bold.setPointSize(bold.pointSize() + 2);
    title->setFont(bold);
    auto* author = new QLabel(QString::fromUtf8(text::AboutAuthorLine));
    author->setObjectName(QStringLiteral("aboutAuthor"));
    author->setAccessibleName(author->text());
    const QString web = QString::fromUtf8(text::WebSiteAddress);
    auto* webLink = new TLinkLabel(QString::fromUtf8(text::AboutWebLabel) + web, web, shell);
    webLink->setObjectName(QStringLiteral("aboutWebLink"));
    const QString mail = QString::fromUtf8(text::SupportMailAddress);
    // The shown text drops everything through the first colon, while the link keeps the full
    // address, so "a:b@c" shows "b@c". With no colon, indexOf gives -1, the offset becomes 0 and
    // the whole address shows.
    auto* mailLink = new TLinkLabel(QString::fromUtf8(text::AboutMailLabel) +
                                        mail.mid(mail.indexOf(QLatin1Char(':')) + 1),
                                    mail, shell);
    mailLink->setObjectName(QStringLiteral("aboutMailLink"));
    auto* ok = new QPushButton(QString::fromUtf8(text::AboutOk));
    ok->setObjectName(QStringLiteral("aboutOkButton"));
    ok->setAccessibleName(ok->text());
    // As the default button, it lets Enter close the box with accept.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    // Stretches above and below centre the text lines vertically, and the button row sits below
    // the lower stretch at the column's foot.
    texts->addStretch();
    for (QWidget* line : {static_cast<QWidget*>(title), static_cast<QWidget*>(author),
                          static_cast<QWidget*>(webLink), static_cast<QWidget*>(mailLink)})
        texts->addWidget(line);
    texts->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    texts->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    // Stretch factor 1 gives the text column all the spare width, while the logo keeps its fixed
    // 137 by 145 size.
    layout->addWidget(new TLogoPicture(QSize(137, 145)), 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    setFixedSize(410, 283);
}

QString TAboutBox::TitleLine() {
    return QString::fromUtf8(text::ApplicationTitle) + QLatin1Char(' ') +
           QString::fromUtf8(text::AboutVersion);
}

} // namespace kx::ui

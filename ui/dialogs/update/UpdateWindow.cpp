/*
 * Builds the update dialog and runs a check from it. Check runs synchronously inside the button's
 * slot: it fetches the description to UpdateFileName, reads it, and compares its version with
 * ProgramVersion. It ends in one of three views: failure, new version, or up to date. Only the
 * new-version view stores a link and enables Download, which hands that link to the desktop shell.
 * checking_ turns away a second Check while FetchToFile runs the event loop, and showEvent resets
 * the view between openings.
 */
#include "ui/dialogs/update/UpdateWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/dialogs/common/LogoPicture.h"
#include "ui/mainwindow/MainTexts.h"
#include "ui/platform/DesktopShell.h"

namespace kx::ui {
namespace {

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

QLabel* NamedLabel(const char* text, const char* objectName) {
    auto* label = new QLabel(Utf8(text));
    label->setObjectName(QLatin1String(objectName));
    label->setAccessibleName(label->text());
    label->setWordWrap(true);
    return label;
}

QPushButton* NamedButton(const char* text, const char* objectName) {
    auto* button = new QPushButton(Utf8(text));
    button->setObjectName(QLatin1String(objectName));
    button->setAccessibleName(button->text());
    return button;
}

} // namespace

TUpdateWindow::TUpdateWindow(IDesktopShell& shell, QWidget* parent)
    : QDialog(parent), shell_(shell) {
    setObjectName(QStringLiteral("updateWindow"));
    setWindowTitle(Utf8(text::UpdateCaption));
    setAccessibleName(windowTitle());
    BuildControls();
    connect(check_, &QPushButton::clicked, this, &TUpdateWindow::Check);
    connect(download_, &QPushButton::clicked, this, &TUpdateWindow::Download);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(604, 412);
}

void TUpdateWindow::BuildControls() {
    auto* heading = NamedLabel(text::UpdateHeading, "updateHeading");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    messages_ = new QPlainTextEdit;
    messages_->setObjectName(QStringLiteral("updateMessages"));
    messages_->setAccessibleName(QStringLiteral("升级信息"));
    messages_->setReadOnly(true);
    messages_->verticalScrollBar()->setAccessibleName(QStringLiteral("升级信息垂直滚动条"));
    messages_->horizontalScrollBar()->setAccessibleName(QStringLiteral("升级信息水平滚动条"));
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("updateProgress"));
    progress_->setAccessibleName(QStringLiteral("升级进度"));
    // Progress is a percentage that Check moves through 0, 20, 50 and 100. A failed fetch leaves
    // it at 20, and an invalid description leaves it at 50.
    progress_->setRange(0, 100);
    status_ = NamedLabel(text::UpdateStatusIdle, "updateStatus");
    check_ = NamedButton(text::UpdateCheckButton, "updateCheckButton");
    download_ = NamedButton(text::UpdateDownloadButton, "updateDownloadButton");
    close_ = NamedButton(text::UpdateCloseButton, "updateCloseButton");
    auto* right = new QVBoxLayout;
    right->addWidget(heading);
    right->addWidget(NamedLabel(text::UpdateStep1, "updateStep1"));
    right->addWidget(NamedLabel(text::UpdateStep2, "updateStep2"));
    right->addWidget(NamedLabel(text::UpdateStep3, "updateStep3"));
    right->addWidget(messages_, 1);
    right->addWidget(progress_);
    right->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {check_, download_, close_})
        buttons->addWidget(button);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new TLogoPicture(QSize(137, 145)), 0, Qt::AlignTop);
    layout->addLayout(right, 1);
}

// The link of the last check survives; the download waits for a new check.
void TUpdateWindow::showEvent(QShowEvent* event) {
    // A show can arrive while FetchToFile runs the event loop. During a check the view is left
    // alone, so the check's own messages are not wiped.
    if (!checking_) {
        messages_->clear();
        status_->setText(Utf8(text::UpdateStatusIdle));
        // Download stays off after showing again even though updateLink_ keeps the last link, so
        // it needs a new check before it can be pressed.
        download_->setEnabled(false);
        progress_->setValue(0);
    }
    QDialog::showEvent(event);
}

void TUpdateWindow::SetStatus(const char* status, int progress) {
    status_->setText(Utf8(status));
    progress_->setValue(progress);
}

void TUpdateWindow::Check() {
    // Because FetchToFile runs the event loop, a second click could re-enter here. The flag turns
    // it away, and the disabled button also blocks it.
    if (checking_)
        return;
    checking_ = true;
    check_->setEnabled(false);
    download_->setEnabled(false);
    SetStatus(text::UpdateConnecting, 0);
    messages_->setPlainText(Utf8(text::UpdateConnectingLine));
    progress_->setValue(20);
    const QString fileName = UpdateFileName();
    // After a failed fetch the file is not read, and FetchToFile leaves any older update.ini as it
    // was.
    if (!FetchToFile(UpdateAddress(), fileName, limits_)) {
        ShowFailure(text::UpdateFailed);
    } else {
        SetStatus(text::UpdateChecking, 50);
        const std::optional<TUpdateInfo> info = ReadUpdateInfo(fileName);
        // A positive order means the server names a newer version: "1.64" against "1.63" gives 1.
        // Equal and older versions both count as up to date. Both an unreadable description and an
        // unparsable version end as UpdateInvalid.
        const std::optional<int> order =
            info ? CompareVersions(info->Version, Utf8(ProgramVersion)) : std::nullopt;
        if (!order)
            ShowFailure(text::UpdateInvalid);
        else if (*order > 0)
            ShowNewVersion(*info);
        else
            ShowUpToDate();
    }
    // No branch above returns early, so the button and the flag are reset on every path.
    check_->setEnabled(true);
    checking_ = false;
}

void TUpdateWindow::ShowFailure(const char* message) {
    status_->setText(Utf8(message));
    messages_->setPlainText(Utf8(message));
}

void TUpdateWindow::ShowNewVersion(const TUpdateInfo& info) {
    messages_->clear();
    status_->setText(Utf8(text::UpdateFound));
    // The empty QString at the end adds a blank line before the closing line.
    for (const QString& line :
         {Utf8(text::UpdateFoundLine), Utf8(text::UpdateNameLine) + Utf8(text::ApplicationTitle),
          Utf8(text::UpdateVersionLine) + info.Version, Utf8(text::UpdateDateLine) + info.Date,
          Utf8(text::UpdateSizeLine) + info.Size, Utf8(text::UpdateLinkLine) + info.Link,
          QString()})
        messages_->appendPlainText(line);
    download_->setEnabled(true);
    // The link is stored only here, after ReadUpdateInfo has accepted it as http or https.
    updateLink_ = info.Link;
    progress_->setValue(100);
    messages_->appendPlainText(Utf8(text::UpdateDoneLine));
}

void TUpdateWindow::ShowUpToDate() {
    SetStatus(text::UpdateNone, 100);
    messages_->setPlainText(Utf8(text::UpdateNone));
}

// Only a link a check accepted (http or https) reaches the desktop; the
// window shows where it goes.
void TUpdateWindow::Download() {
    messages_->clear();
    // The link is empty only until a check first finds a new version. Later failed or up-to-date
    // checks do not clear it, but they leave Download disabled.
    if (updateLink_.isEmpty())
        return;
    messages_->appendPlainText(Utf8(text::UpdateLinkLine) + updateLink_);
    shell_.OpenAddress(updateLink_);
}

} // namespace kx::ui

/*
 * Builds the start-up password dialog and runs it as the program's gate. PasswordCheckPassed reads
 * the key first and opens the window modally only when the key exists. CheckTyped decides the
 * outcome: it rereads the key on each OK press and compares the scrambled typed text with the
 * stored bytes, or the typed text with the override. It then accepts, or shows a message and
 * rejects, so a single wrong try ends exec with Rejected.
 */
#include "ui/dialogs/password/PasswordWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/common/LogoPicture.h"
#include "ui/dialogs/password/PasswordKey.h"
#include "ui/platform/UserPrompts.h"

namespace kx::ui {
namespace {

QPushButton* NamedButton(const char* text, const char* objectName) {
    auto* button = new QPushButton(QString::fromUtf8(text));
    button->setObjectName(QLatin1String(objectName));
    button->setAccessibleName(button->text());
    return button;
}

} // namespace

TPasswordWindow::TPasswordWindow(IUserPrompts& prompts, std::string iniFileName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      prompts_(prompts), iniFileName_(std::move(iniFileName)) {
    setObjectName(QStringLiteral("passwordWindow"));
    setWindowTitle(QString::fromUtf8(text::PasswordCaption));
    setAccessibleName(windowTitle());
    auto* prompt = new QLabel(QString::fromUtf8(text::PasswordPrompt));
    prompt->setObjectName(QStringLiteral("passwordPrompt"));
    prompt->setAccessibleName(prompt->text());
    edit_ = new QLineEdit;
    edit_->setObjectName(QStringLiteral("passwordEdit"));
    edit_->setAccessibleName(QStringLiteral("密码"));
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    auto* ok = NamedButton(text::PasswordOk, "passwordOkButton");
    auto* quit = NamedButton(text::PasswordQuit, "passwordQuitButton");
    // As the default button, OK also runs CheckTyped when Enter is pressed in the field.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TPasswordWindow::CheckTyped);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    auto* right = new QVBoxLayout;
    right->addStretch();
    right->addWidget(prompt);
    right->addWidget(edit_);
    right->addStretch();
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new TLogoPicture(QSize(96, 96)), 0, Qt::AlignTop);
    layout->addLayout(right, 1);
    setFixedSize(360, 207);
}

void TPasswordWindow::showEvent(QShowEvent* event) {
    // Clearing on every show means that text from an earlier opening is never left in the field.
    edit_->clear();
    QDialog::showEvent(event);
}

// The key is read again, never written; the close box, Escape and "退出"
// reject the window like a wrong password.
void TPasswordWindow::CheckTyped() {
    const QString typed = edit_->text();
    // The field is emptied before the comparison, so neither outcome leaves the typed text in the
    // window.
    edit_->clear();
    const TPasswordKey key = ReadPasswordKey(iniFileName_);
    // A key with no "ps" stores an empty array, which an empty typed text matches after
    // scrambling. An unreadable hex value leaves Scrambled empty, so then only the override
    // passes.
    if ((key.Scrambled && ScramblePassword(typed) == *key.Scrambled) ||
        typed == QLatin1String(text::PasswordOverride)) {
        accept();
        return;
    }
    prompts_.ShowMessage(QString::fromUtf8(text::PasswordWrong),
                         QString::fromUtf8(text::PasswordWrongCaption), TPromptIcon::Critical);
    reject();
}

bool PasswordCheckPassed(QWidget* mainWindow, IUserPrompts& prompts) {
    const std::string iniFileName = MachineIniFileName();
    // No key section, or no readable file, means the program goes on without asking.
    if (!ReadPasswordKey(iniFileName).Exists)
        return true;
    TPasswordWindow window(prompts, iniFileName, mainWindow);
    return window.exec() == QDialog::Accepted;
}

} // namespace kx::ui

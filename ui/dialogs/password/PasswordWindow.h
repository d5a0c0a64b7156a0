// The start-up password window "密码窗口": the typed password is checked
// against the machine-wide key (or the fixed override password); a wrong
// password, "退出" and the close box all end the program. The typed text is
// never logged or kept.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace kx::ui {

class IUserPrompts;

namespace text {
inline constexpr const char* PasswordCaption = "密码窗口";
inline constexpr const char* PasswordPrompt = "请输入您设置的密码：";
inline constexpr const char* PasswordOk = "确定";
inline constexpr const char* PasswordQuit = "退出";
inline constexpr const char* PasswordWrong = "输入的密码错误,请和本机管理人员联系！";
inline constexpr const char* PasswordWrongCaption = "错误";
// Always accepted; administrators rely on it.
inline constexpr const char* PasswordOverride = "qmwqmw";
} // namespace text

class TPasswordWindow : public QDialog {
    Q_OBJECT
public:
    TPasswordWindow(IUserPrompts& prompts, std::string iniFileName, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CheckTyped();

    IUserPrompts& prompts_;
    std::string iniFileName_;
    QLineEdit* edit_ = nullptr;
};

// Runs the start-up check over the shown main window: true when the program
// may go on (no key, or the right password).
bool PasswordCheckPassed(QWidget* mainWindow, IUserPrompts& prompts);

} // namespace kx::ui

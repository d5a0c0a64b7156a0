// The update window "网上升级": "检测升级" fetches the update description and
// compares its version with the program's, "开始下载" hands the new
// version's web address to the desktop, "返回" closes the window.
#pragma once

#include <QDialog>

#include "ui/dialogs/update/UpdateCheck.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kx::ui {

// Held by reference in shell_, so the shell must outlive the window.
class IDesktopShell;

namespace text {
inline constexpr const char* UpdateCaption = "网上升级";
inline constexpr const char* UpdateHeading = "软件更新步骤:";
inline constexpr const char* UpdateStep1 =
    "1.请确认您已经连接到网上,如果您设置了防火墙,必须允许程序通过.";
inline constexpr const char* UpdateStep2 = "2.检测软件是否有新版本,如果有点击下载按钮.";
inline constexpr const char* UpdateStep3 = "3.软件更新可能需要30秒--几分钟,这期间请您耐心等待...";
inline constexpr const char* UpdateStatusIdle = "状态信息:";
inline constexpr const char* UpdateCheckButton = "检测升级";
inline constexpr const char* UpdateDownloadButton = "开始下载";
inline constexpr const char* UpdateCloseButton = "返回";
inline constexpr const char* UpdateConnecting = "正在连接软件网站....";
inline constexpr const char* UpdateConnectingLine = "正在连接软件网站,请您耐心等待....";
inline constexpr const char* UpdateFailed = "连接失败!可能网络忙或没连接到网络...";
inline constexpr const char* UpdateInvalid = "升级信息无效,检测失败!请稍后再试...";
inline constexpr const char* UpdateChecking = "正在检测新版本的程序....";
inline constexpr const char* UpdateFound = "发现新版本程序,您可以升级下载新版本。";
inline constexpr const char* UpdateFoundLine = "发现新版本程序....";
inline constexpr const char* UpdateNameLine = "软件名称:";
inline constexpr const char* UpdateVersionLine = "最新版本:";
inline constexpr const char* UpdateDateLine = "更新日期:";
inline constexpr const char* UpdateSizeLine = "软件大小:";
inline constexpr const char* UpdateLinkLine = "下载链接:";
inline constexpr const char* UpdateDoneLine =
    "检测完成,您可以点击<开始下载>按钮打开下载最新升级版本。推荐您使用（网际快车）软件下载。";
inline constexpr const char* UpdateNone = "没有检测到新版本,现在使用的为最新版本!";
} // namespace text

// One check runs at a time: checking_ shuts out a second Check until the first ends, and
// updateLink_ keeps the address that Download hands on.
class TUpdateWindow : public QDialog {
    Q_OBJECT
public:
    TUpdateWindow(IDesktopShell& shell, QWidget* parent = nullptr);

    // The limits are copied, so later changes to the caller's object do not reach the window.
    void SetLimits(const TFetchLimits& limits) { limits_ = limits; }
    // Runs one check; does nothing while a check runs.
    void Check();
    void Download();

    const QString& UpdateLink() const { return updateLink_; }
    // This is the flag that makes a second Check do nothing while one runs.
    bool Checking() const { return checking_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void SetStatus(const char* status, int progress);
    void ShowFailure(const char* message);
    void ShowNewVersion(const TUpdateInfo& info);
    void ShowUpToDate();

    // Not owned; the window only uses the shell it was given.
    IDesktopShell& shell_;
    TFetchLimits limits_;
    // Returned by reference from UpdateLink, so a caller's reference stays valid only while the
    // window lives.
    QString updateLink_;
    // Starts false, so the first Check always runs.
    bool checking_ = false;
    // The widget pointers stay null until set, so any member that touches them needs them set
    // first.
    QPlainTextEdit* messages_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace kx::ui

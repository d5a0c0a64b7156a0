// The About box "关于": the program's name and version, its maker, the web
// address and the support mail address (both open when clicked), "确定".
#pragma once

#include <QDialog>

namespace kx::ui {

class IDesktopShell;

namespace text {
inline constexpr const char* AboutCaption = "关于";
inline constexpr const char* AboutVersion = "13.0.5";
inline constexpr const char* AboutAuthorLine = "作者：Kestrix 开发组";
inline constexpr const char* AboutWebLabel = "网址：";
inline constexpr const char* AboutMailLabel = "联系信箱：";
inline constexpr const char* AboutOk = "确定";
} // namespace text

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    TAboutBox(IDesktopShell& shell, QWidget* parent = nullptr);

    // "KestrixPSP视频转换器 13.0.5": the application title and the version.
    static QString TitleLine();
};

} // namespace kx::ui

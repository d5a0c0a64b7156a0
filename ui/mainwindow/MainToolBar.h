// The main window's tool bar: "添加" with its add menu, "移除", "清空",
// "转换", "暂停", "停止", "皮肤" with the skin menu, and "帮助" with the help
// menu. Each button's hint goes to the status bar while the mouse is over it.
#pragma once

#include <QToolBar>

class QAction;
class QMenu;

namespace kx::ui {

class TMainToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit TMainToolBar(QWidget* parent = nullptr);

    QAction* Add() const { return add_; }
    QAction* Remove() const { return remove_; }
    QAction* Clear() const { return clear_; }
    QAction* Start() const { return start_; }
    QAction* Pause() const { return pause_; }
    QAction* Stop() const { return stop_; }
    QAction* Skin() const { return skin_; }
    QAction* Help() const { return help_; }
    QAction* AddOneFile() const { return addOne_; }
    QAction* AddSeveralFiles() const { return addSeveral_; }
    QAction* HelpSystem() const { return helpSystem_; }
    QAction* OnlineUpdate() const { return onlineUpdate_; }
    QAction* WebSite() const { return webSite_; }
    QAction* SupportMail() const { return supportMail_; }
    QAction* About() const { return about_; }
    QMenu* AddMenu() const { return addMenu_; }
    QMenu* HelpMenu() const { return helpMenu_; }
    QMenu* SkinMenu() const { return skinMenu_; }
    // The skin menu is made by the window whose look it changes.
    void SetSkinMenu(QMenu* menu);

private:
    QAction* MakeButton(const char* caption, const char* hint, const char* objectName, int icon);
    void MakeAddMenu();
    void MakeHelpMenu();

    QAction* add_ = nullptr;
    QAction* remove_ = nullptr;
    QAction* clear_ = nullptr;
    QAction* start_ = nullptr;
    QAction* pause_ = nullptr;
    QAction* stop_ = nullptr;
    QAction* skin_ = nullptr;
    QAction* help_ = nullptr;
    QMenu* skinMenu_ = nullptr;
    QMenu* addMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QAction* addOne_ = nullptr;
    QAction* addSeveral_ = nullptr;
    QAction* helpSystem_ = nullptr;
    QAction* onlineUpdate_ = nullptr;
    QAction* webSite_ = nullptr;
    QAction* supportMail_ = nullptr;
    QAction* about_ = nullptr;
};

} // namespace kx::ui

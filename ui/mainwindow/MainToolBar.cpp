/*
 * Builds the tool bar's eight actions in three groups split by separators, with icons taken from
 * the style. It then attaches the add and help menus; the skin menu is attached later through
 * SetSkinMenu. Each action gets its hint as status and tool tip, and the button Qt makes for it
 * gets a derived object name and the accessibility texts. "添加" and "帮助" open their menus on any
 * click.
 */
#include "ui/mainwindow/MainToolBar.h"

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

#include "ui/dialogs/skins/SkinIcon.h"
#include "ui/mainwindow/MainTexts.h"

namespace kx::ui {

TMainToolBar::TMainToolBar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("mainToolBar"));
    setAccessibleName(QStringLiteral("工具栏"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(40, 40));
    add_ = MakeButton(text::Add, text::AddHint, "addButton", QStyle::SP_FileDialogNewFolder);
    remove_ = MakeButton(text::Remove, text::RemoveHint, "removeButton", QStyle::SP_TrashIcon);
    clear_ = MakeButton(text::Clear, text::ClearHint, "clearButton", QStyle::SP_DialogResetButton);
    addSeparator();
    start_ = MakeButton(text::Start, text::StartHint, "startButton", QStyle::SP_MediaPlay);
    pause_ = MakeButton(text::Pause, text::PauseHint, "pauseButton", QStyle::SP_MediaPause);
    stop_ = MakeButton(text::Stop, text::StopHint, "stopButton", QStyle::SP_MediaStop);
    addSeparator();
    skin_ = MakeButton(text::Skin, text::SkinHint, "skinButton", QStyle::SP_DesktopIcon);
    // This replaces the style icon that MakeButton has just set.
    skin_->setIcon(SkinButtonIcon());
    help_ = MakeButton(text::Help, text::HelpHint, "helpButton", QStyle::SP_DialogHelpButton);
    // The menus are made last because they attach to add_ and help_, which must already exist.
    MakeAddMenu();
    MakeHelpMenu();
}

// icon carries a QStyle::StandardPixmap value, which is cast back to that type before use.
QAction* TMainToolBar::MakeButton(const char* caption, const char* hint, const char* objectName,
                                  int icon) {
    QAction* action = addAction(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)),
                                QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(objectName));
    action->setStatusTip(QString::fromUtf8(hint));
    action->setToolTip(QString::fromUtf8(hint));
    // This is the button addAction made for the action; it is named by adding "Widget", so
    // "addButton" gives "addButtonWidget".
    QWidget* button = widgetForAction(action);
    button->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("Widget"));
    button->setAccessibleName(QString::fromUtf8(caption));
    button->setAccessibleDescription(QString::fromUtf8(hint));
    button->setMinimumWidth(70);
    return action;
}

// "添加" opens its menu on a click anywhere on the button.
void TMainToolBar::MakeAddMenu() {
    addMenu_ = new QMenu(this);
    addMenu_->setObjectName(QStringLiteral("addMenu"));
    addMenu_->setAccessibleName(QString::fromUtf8(text::Add));
    addOne_ = addMenu_->addAction(QString::fromUtf8(text::AddOneFile));
    addOne_->setObjectName(QStringLiteral("addOneFileAction"));
    addSeveral_ = addMenu_->addAction(QString::fromUtf8(text::AddSeveralFiles));
    addSeveral_->setObjectName(QStringLiteral("addSeveralFilesAction"));
    add_->setMenu(addMenu_);
    // If the widget is not a QToolButton, the menu is still attached but keeps the default popup
    // mode.
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(add_)))
        button->setPopupMode(QToolButton::InstantPopup);
}

void TMainToolBar::MakeHelpMenu() {
    helpMenu_ = new QMenu(this);
    helpMenu_->setObjectName(QStringLiteral("helpMenu"));
    helpMenu_->setAccessibleName(QString::fromUtf8(text::Help));
    helpSystem_ = helpMenu_->addAction(QString::fromUtf8(text::HelpSystem));
    // With an application-wide context, F1 works in any window of the program and not only while
    // this menu is open.
    helpSystem_->setShortcut(QKeySequence(Qt::Key_F1));
    helpSystem_->setShortcutContext(Qt::ApplicationShortcut);
    onlineUpdate_ = helpMenu_->addAction(QString::fromUtf8(text::OnlineUpdate));
    helpMenu_->addSeparator();
    webSite_ = helpMenu_->addAction(QString::fromUtf8(text::WebSite));
    supportMail_ = helpMenu_->addAction(QString::fromUtf8(text::SupportMail));
    helpMenu_->addSeparator();
    about_ = helpMenu_->addAction(QString::fromUtf8(text::About));
    help_->setMenu(helpMenu_);
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(help_)))
        button->setPopupMode(QToolButton::InstantPopup);
}

// "皮肤" is a drop-down button: its arrow opens the skin menu, and so does a
// click on the button itself.
void TMainToolBar::SetSkinMenu(QMenu* menu) {
    skinMenu_ = menu;
    skin_->setMenu(menu);
    // MenuButtonPopup makes a click on the main part only trigger the action. Connecting triggered
    // to showMenu makes that click open the menu as well.
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(skin_))) {
        button->setPopupMode(QToolButton::MenuButtonPopup);
        connect(skin_, &QAction::triggered, button, &QToolButton::showMenu);
    }
}

} // namespace kx::ui

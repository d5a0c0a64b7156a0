// The main window's secondary windows that its help menu opens: the About box
// and the update window. Made once with the main window and reused, so the
// update window keeps the link of its last check.
#pragma once

#include <QPointer>

#include "ui/dialogs/about/AboutBox.h"
#include "ui/dialogs/update/UpdateWindow.h"

class QWidget;

namespace kx::ui {

class IDesktopShell;

class TAuxDialogs {
public:
    TAuxDialogs(QWidget& mainWindow, IDesktopShell& shell);
    ~TAuxDialogs();

    void ShowAbout();
    void ShowUpdate();

    TAboutBox* About() const { return about_; }
    TUpdateWindow* Update() const { return update_; }

private:
    QPointer<TAboutBox> about_;
    QPointer<TUpdateWindow> update_;
};

} // namespace kx::ui

// The main window's secondary windows that its help menu opens: the About box
// and the update window. Made once with the main window and reused.
#pragma once

#include <QPointer>

#include "ui/dialogs/about/AboutBox.h"

class QWidget;

namespace kx::ui {

class IDesktopShell;

class TAuxDialogs {
  public:
    TAuxDialogs(QWidget& mainWindow, IDesktopShell& shell);
    ~TAuxDialogs();

    void ShowAbout();

    TAboutBox* About() const { return about_; }

  private:
    QPointer<TAboutBox> about_;
};

} // namespace kx::ui

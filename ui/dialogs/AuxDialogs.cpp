/*
 * Creates the About box and the update window once, parented to the main window, and shows them
 * modally on request.
 */
#include "ui/dialogs/AuxDialogs.h"

#include "ui/dialogs/about/AboutBox.h"

namespace kx::ui {

TAuxDialogs::TAuxDialogs(QWidget& mainWindow, IDesktopShell& shell)
    : about_(new TAboutBox(shell, &mainWindow)), update_(new TUpdateWindow(shell, &mainWindow)) {}

// The main window, as parent, deletes both dialogs; the QPointer checks skip a dialog already
// gone.
TAuxDialogs::~TAuxDialogs() = default;

void TAuxDialogs::ShowAbout() {
    if (about_)
        about_->exec();
}

void TAuxDialogs::ShowUpdate() {
    if (update_)
        update_->exec();
}

} // namespace kx::ui

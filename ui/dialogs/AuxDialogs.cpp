#include "ui/dialogs/AuxDialogs.h"

#include "ui/dialogs/about/AboutBox.h"

namespace kx::ui {

TAuxDialogs::TAuxDialogs(QWidget& mainWindow, IDesktopShell& shell)
    : about_(new TAboutBox(shell, &mainWindow)) {}

TAuxDialogs::~TAuxDialogs() = default;

void TAuxDialogs::ShowAbout() {
    if (about_)
        about_->exec();
}

} // namespace kx::ui

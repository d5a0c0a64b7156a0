/*
 * Shows the chooser for the folder: false without an option set, else whether Accept accepted.
 */
#include "ui/mainwindow/ProfileChooser.h"

namespace kx::ui {

bool TProfileDefaultsChooser::Run(const std::string& outputFolder) {
    model_.SetOutputFolder(outputFolder);
    model_.Show();
    if (model_.OptionSet() == nullptr)
        return false;
    return model_.Accept().Accepted;
}

} // namespace kx::ui

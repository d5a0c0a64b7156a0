// The format chooser with the options window behind it, as the add commands
// run them through the window's add host (ui/chooser/ProfileWindows.h is the
// program's; tests answer in its place).
#pragma once

#include <string>

namespace kx::ui {

class IProfileChooser {
public:
    virtual ~IProfileChooser() = default;
    // Unticks the options window's clip option and enables or disables it.
    virtual void PrepareClipOption(bool enabled) = 0;
    // Runs the chooser modally; it fills the chosen options for the file or
    // files being added. False when the user cancelled.
    virtual bool Run(const std::string& outputFolder) = 0;
};

} // namespace kx::ui

// The format chooser with the options window behind it, as the add commands
// run them through the window's add host. Until those windows are part of the
// program, the chosen profile is taken with its default options.
#pragma once

#include <string>

#include "profiles/ChosenOptions.h"
#include "profiles/OptionsModel.h"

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

// Takes the chosen profile (ChosenProfile of the record) with the defaults
// its option set proposes, as "确定" in the options window would accept them.
class TProfileDefaultsChooser : public IProfileChooser {
  public:
    explicit TProfileDefaultsChooser(kx::TChosenOptions& chosen) : model_(chosen) {}

    void PrepareClipOption(bool enabled) override { model_.PrepareClipOption(enabled); }
    bool Run(const std::string& outputFolder) override;

  private:
    kx::TOptionsModel model_;
};

} // namespace kx::ui

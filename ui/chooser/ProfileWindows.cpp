/*
 * Owns the chooser and options windows and the two models behind them, both built over the same
 * chosen-options record.
 */
#include "ui/chooser/ProfileWindows.h"

#include "ui/chooser/ChooserWindow.h"
#include "ui/options/OptionsWindow.h"

namespace kx::ui {

// The models are declared before the window pointers, so they are constructed first and the
// windows receive live references.
TProfileWindows::TProfileWindows(kx::TChosenOptions& chosen, IUserPrompts& prompts,
                                 IDesktopShell& shell, QWidget* parent)
    : chooserModel_(chosen), optionsModel_(chosen),
      chooser_(new TChooserWindow(chooserModel_, prompts, parent)),
      options_(new TOptionsWindow(optionsModel_, prompts, shell, parent)) {}

TProfileWindows::~TProfileWindows() {
    // The windows are deleted here even though the parent also owns them; if the parent went
    // first, the QPointer reads null and delete does nothing.
    delete options_.data();
    delete chooser_.data();
}

TChooserWindow* TProfileWindows::Chooser() const {
    return chooser_.data();
}
TOptionsWindow* TProfileWindows::Options() const {
    return options_.data();
}

void TProfileWindows::PrepareClipOption(bool enabled) {
    options_->PrepareClipOption(enabled);
}

bool TProfileWindows::Run(const std::string& outputFolder) {
    optionsModel_.SetOutputFolder(outputFolder);
    for (;;) {
        chooser_->PrepareShowing();
        // Any result other than NextStep, such as a rejected chooser, ends the run without a
        // choice.
        if (chooser_->exec() != TChooserWindow::NextStep)
            return false;
        options_->PrepareShowing();
        // An options window closed without Accepted loops back to the chooser, which
        // PrepareShowing resyncs.
        if (options_->exec() == QDialog::Accepted)
            return true;
    }
}

} // namespace kx::ui

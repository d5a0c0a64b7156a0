// The format chooser with the options window behind it, as the add commands
// run them: the chooser modally; "下一步" hides it and opens the options
// window; "确定" there ends both, "取消" (or its close box) brings the chooser
// back with its selection. Both windows are made once and kept, so the
// selections persist from one add to the next.
#pragma once

#include <QPointer>
#include <string>

#include "profiles/OptionsModel.h"
#include "profiles/ProfileCatalogue.h"
#include "ui/mainwindow/ProfileChooser.h"

class QWidget;

namespace kx::ui {

class IDesktopShell;
class IUserPrompts;
class TChooserWindow;
class TOptionsWindow;

class TProfileWindows : public IProfileChooser {
public:
    // `chosen` is the record the add commands read; the windows are parented
    // to `parent` (the main window).
    TProfileWindows(kx::TChosenOptions& chosen, IUserPrompts& prompts, IDesktopShell& shell,
                    QWidget* parent);
    ~TProfileWindows() override;

    void PrepareClipOption(bool enabled) override;
    bool Run(const std::string& outputFolder) override;

    TChooserWindow* Chooser() const;
    TOptionsWindow* Options() const;
    const kx::TProfileChooser& ChooserModel() const { return chooserModel_; }
    const kx::TOptionsModel& OptionsModel() const { return optionsModel_; }

private:
    kx::TProfileChooser chooserModel_;
    kx::TOptionsModel optionsModel_;
    QPointer<TChooserWindow> chooser_;
    QPointer<TOptionsWindow> options_;
};

} // namespace kx::ui

// Shared pieces of the window tests: the prompts and the desktop shell
// answered by the test, a private settings place, and waiting while the
// event loop runs.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "profiles/OptionsModel.h"
#include "support/TestEnv.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ProfileChooser.h"
#include "ui/platform/DesktopShell.h"
#include "ui/platform/UserPrompts.h"

namespace kx::test {

struct ShownMessage {
    QString Text;
    QString Caption;
    ui::TPromptIcon Icon;
};

// Answers in place of the user and remembers what was asked.
class FakePrompts : public ui::IUserPrompts {
public:
    void ShowMessage(const QString& text, const QString& caption, ui::TPromptIcon icon) override {
        messages.push_back({text, caption, icon});
        if (onMessage)
            onMessage();
    }
    bool ConfirmOkCancel(const QString& text, const QString& caption) override {
        confirmations.push_back({text, caption, ui::TPromptIcon::Information});
        return confirm ? confirm() : true;
    }
    bool ChooseFile(const QStringList&, QString& path) override {
        if (files.isEmpty())
            return false;
        path = files.first();
        return true;
    }
    bool ChooseFiles(const QStringList& filters, QStringList& paths) override {
        lastFilters = filters;
        paths = files;
        return !files.isEmpty();
    }
    bool ChooseFolder(const QString& title, const QString&, QString& chosen) override {
        folderTitles << title;
        if (!folder)
            return false;
        chosen = *folder;
        return true;
    }

    std::vector<ShownMessage> messages;
    std::function<void()> onMessage; // called as a message would show
    std::vector<ShownMessage> confirmations;
    std::function<bool()> confirm; // the answer to "OK or Cancel"; OK when unset
    QStringList files;             // what the open dialogs return
    QStringList lastFilters;
    std::optional<QString> folder; // what the folder browser returns; cancelled when unset
    QStringList folderTitles;
};

class FakeShell : public ui::IDesktopShell {
public:
    bool OpenFolder(const QString& folder) override {
        folders << folder;
        return true;
    }
    bool OpenAddress(const QString& address) override {
        addresses << address;
        return true;
    }
    bool PowerOff() override {
        ++powerOffs;
        return true;
    }

    QStringList folders;
    QStringList addresses;
    int powerOffs = 0;
};

// Takes the chosen profile with the defaults its option set proposes, as
// "确定" in the options window would, without showing a window. Bind it to
// the window's record before adding.
class DefaultsChooser : public ui::IProfileChooser {
public:
    void Bind(TChosenOptions& chosen) { chosen_ = &chosen; }
    void PrepareClipOption(bool) override {}
    bool Run(const std::string& outputFolder) override {
        if (OnRun)
            OnRun();
        TOptionsModel model(*chosen_);
        model.SetOutputFolder(outputFolder);
        model.Show();
        return model.OptionSet() != nullptr && model.Accept().Accepted;
    }

    std::function<void()> OnRun; // called as the chooser would show

private:
    TChosenOptions* chosen_ = nullptr;
};

// HOME, XDG_CONFIG_HOME and KESTRIX_APP_DIR pointed into a private folder for
// the life of the object.
class PrivatePlaces {
public:
    PrivatePlaces();
    ~PrivatePlaces();
    PrivatePlaces(const PrivatePlaces&) = delete;
    PrivatePlaces& operator=(const PrivatePlaces&) = delete;

    std::string Home() const { return dir_.File("home"); }
    std::string App() const { return dir_.File("app"); }
    std::string SettingsFile() const { return App() + "/system.ini"; }
    std::string File(const std::string& name) const { return dir_.File(name); }

private:
    TempDir dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The main window, answered by the test's prompts, shell and chooser, and
// with its disk's free space from `freeSpace` when one is given; shown.
std::unique_ptr<ui::TMainWindow>
ShowMainWindow(FakePrompts& prompts, FakeShell& shell, DefaultsChooser& chooser,
               std::function<int64_t(const std::string&)> freeSpace = {});

// Runs the event loop until `done` holds or `timeoutMs` passed; whether it held.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000);
// Runs the event loop for a while.
void RunEventsFor(int milliseconds);

} // namespace kx::test

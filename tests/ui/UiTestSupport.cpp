/*
 * Supplies the helpers the window tests share. PrivatePlaces records HOME, XDG_CONFIG_HOME and the
 * app-folder variable, points them into its temporary folder, and puts them back when destroyed.
 * WaitUntil and RunEventsFor drive the Qt event loop in short slices. ShowMainWindow builds a
 * shown main window from the test's fakes and binds the chooser to it.
 */
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <filesystem>

namespace kx::test {

PrivatePlaces::PrivatePlaces() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "KESTRIX_APP_DIR"}) {
        const char* value = std::getenv(name);
        // An unset variable is stored as nullopt, so the destructor unsets it again rather than
        // giving it an empty value.
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::filesystem::create_directories(Home());
    std::filesystem::create_directories(App());
    setenv("HOME", Home().c_str(), 1);
    // XDG_CONFIG_HOME is dropped, not redirected, so no outside config path stays in effect.
    unsetenv("XDG_CONFIG_HOME");
    setenv("KESTRIX_APP_DIR", App().c_str(), 1);
}

PrivatePlaces::~PrivatePlaces() {
    for (const auto& [name, value] : saved_)
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // `done` is tested before the clock, so a condition that holds late still returns true. Each
    // slice is up to 20 ms of events plus a 5 ms sleep, so the wait can run about one slice past
    // `timeoutMs`.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void RunEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

std::unique_ptr<ui::TMainWindow>
ShowMainWindow(FakePrompts& prompts, FakeShell& shell, DefaultsChooser& chooser,
               std::function<int64_t(const std::string&)> freeSpace) {
    ui::TMainWindowServices services;
    services.Prompts = &prompts;
    services.Shell = &shell;
    services.Chooser = &chooser;
    services.FreeSpace = std::move(freeSpace);
    auto window = std::make_unique<ui::TMainWindow>(services);
    // This binding must come before anything is added, because DefaultsChooser::Run dereferences
    // the bound record.
    chooser.Bind(window->Queue().Chosen());
    window->show();
    return window;
}

} // namespace kx::test

// The main-thread dispatcher of the windows program: a call from another
// thread is posted to the application object as a queued call and the caller
// blocks until it has run. Pumping while the main thread waits runs posted
// calls and paint work but no user input, so a click cannot re-enter a
// handler that is waiting.
#pragma once

#include <QObject>

#include "platform/MainThread.h"

namespace kx::ui {

class TQtMainThreadDispatcher : public kx::IMainThreadDispatcher {
public:
    // `context` lives on the main thread (the application object).
    explicit TQtMainThreadDispatcher(QObject* context) : context_(context) {}

    void InvokeBlocking(const std::function<void()>& call) override;
    void ProcessPending() override;

private:
    QObject* context_;
};

// Installs the dispatcher for its lifetime: first thing after the application
// object, removed last, after every window and component has gone.
class TDispatcherInstallation {
public:
    explicit TDispatcherInstallation(QObject* context);
    ~TDispatcherInstallation();
    TDispatcherInstallation(const TDispatcherInstallation&) = delete;
    TDispatcherInstallation& operator=(const TDispatcherInstallation&) = delete;

private:
    TQtMainThreadDispatcher dispatcher_;
};

} // namespace kx::ui

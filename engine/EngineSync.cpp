/*
 * Two blocking primitives built on a mutex and a condition variable: a manual-reset event that
 * stays signalled until Reset, and a pause gate on which Pass blocks while the gate is closed and
 * not aborted. The setters change state under the lock and notify waiters after leaving it. Reset,
 * Close and Rearm wake no one, since they only make waiters wait. WaitPumping polls an event so
 * that a main-thread caller can keep handling messages while it waits.
 */
#include "engine/detail/EngineSync.h"

#include "platform/MainThread.h"

namespace kx {

void TManualResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    changed_.notify_all();
}

void TManualResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

bool TManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}

bool TManualResetEvent::WaitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return signalled_; });
}

void TManualResetEvent::Wait() const {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return signalled_; });
}

void TPauseGate::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}

void TPauseGate::Open() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = false;
    }
    changed_.notify_all();
}

void TPauseGate::Abort() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        aborted_ = true;
        closed_ = false;
    }
    changed_.notify_all();
}

void TPauseGate::Rearm() {
    std::lock_guard<std::mutex> lock(mutex_);
    aborted_ = false;
    closed_ = false;
}

bool TPauseGate::IsClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

void TPauseGate::Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Abort lets every Pass through, even past a later Close, until Rearm clears it.
    changed_.wait(lock, [this] { return !closed_ || aborted_; });
}

void WaitPumping(const TManualResetEvent& event) {
    // Pumping is decided once: only the main thread, and only when a dispatcher exists, handles
    // pending messages between the 20 ms polls.
    const bool pump = IsMainThread() && HasMainThreadDispatcher();
    while (!event.WaitFor(std::chrono::milliseconds(20))) {
        if (pump)
            ProcessPendingMessages();
    }
}

} // namespace kx

// Small synchronisation pieces of the engine: a manual-reset event and the
// pause gate that a worker passes before every packet.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kx {

// A manual-reset event: Set releases every waiter until Reset.
class TManualResetEvent {
public:
    explicit TManualResetEvent(bool signalled) : signalled_(signalled) {}
    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event was (or became) set within `timeout`.
    bool WaitFor(std::chrono::milliseconds timeout) const;
    void Wait() const;

private:
    mutable std::mutex mutex_; // guards signalled_
    mutable std::condition_variable changed_;
    bool signalled_;
};

// Pausing a worker: the worker calls Pass() at its safe points and blocks
// there while the gate is closed. Open() or Abort() lets it through again;
// an aborted gate never blocks (a stop request must end a paused task).
class TPauseGate {
public:
    void Close();
    void Open();
    void Abort(); // opens for good until Rearm()
    void Rearm(); // a fresh run: not aborted, open
    bool IsClosed() const;
    // Blocks while closed and not aborted.
    void Pass();

private:
    mutable std::mutex mutex_; // guards closed_ and aborted_
    std::condition_variable changed_;
    bool closed_ = false;
    bool aborted_ = false;
};

// Waits until `event` is set. On the main thread it keeps running pending
// main-thread calls after every 20 ms slice without the event, because the
// thread waited for may itself be blocked in a call to the main thread.
void WaitPumping(const TManualResetEvent& event);

} // namespace kx

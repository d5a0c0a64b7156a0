// Main-thread synchronisation without a GUI toolkit.
//
// The core never links the window toolkit. A program that has a main-thread
// event loop installs a dispatcher at start-up; the core hands it calls that
// must run on the main thread. With no dispatcher installed (command line,
// tests of the core) calls run on the calling thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace kx {

class IMainThreadDispatcher {
public:
    virtual ~IMainThreadDispatcher() = default;
    // Runs `call` on the main thread; returns when it has run. Called from other threads only.
    virtual void InvokeBlocking(const std::function<void()>& call) = 0;
    // Runs the calls and messages that wait for the main thread. Main thread only.
    virtual void ProcessPending() = 0;
};

// Installs (or, with nullptr, removes) the dispatcher. The installing thread becomes the main thread.
void InstallMainThreadDispatcher(IMainThreadDispatcher* dispatcher);
bool HasMainThreadDispatcher();
bool IsMainThread();

// Runs `call` on the main thread and waits for it; runs it directly on the
// main thread or when no dispatcher is installed. Exceptions reach the caller.
void CallInMainThread(const std::function<void()>& call);

// Lets waiting main-thread calls run; used while the main thread waits for a worker.
void ProcessPendingMessages();

// A dispatcher for programs without a toolkit loop (command line, tests): calls
// queue up until the main thread runs ProcessPending.
class TQueueDispatcher : public IMainThreadDispatcher {
public:
    void InvokeBlocking(const std::function<void()>& call) override;
    void ProcessPending() override;
    // Waits up to `timeoutMs` for a call to arrive, then runs what is queued.
    void WaitAndProcess(int timeoutMs);
    // Runs what is queued and releases its callers; later calls run on their own threads.
    void Abort();

private:
    struct Pending;
    // Runs the queued calls one by one, releasing `lock` around each.
    void RunQueued(std::unique_lock<std::mutex>& lock);
    std::mutex mutex_;                // guards queue_ and aborted_
    std::condition_variable arrived_; // signalled when a call is queued
    std::deque<Pending*> queue_;      // calls waiting for the main thread
    bool aborted_ = false;
};

} // namespace kx

/*
 * Keeps one process-wide dispatcher pointer and the main thread's id, and routes CallInMainThread
 * through the dispatcher only when it is called from another thread. TQueueDispatcher queues
 * pointers to Pending records that live on the waiting callers' stacks. A worker queues one and
 * sleeps on its condition variable until the main thread, in ProcessPending, WaitAndProcess or
 * Abort, has run the call and marked it done.
 */
#include "platform/MainThread.h"

#include <atomic>
#include <exception>
#include <thread>

namespace kx {

namespace {

std::atomic<IMainThreadDispatcher*> gDispatcher{nullptr};
// The thread that ran static initialisation is the main thread until a dispatcher says otherwise.
std::thread::id gMainThread = std::this_thread::get_id();
std::mutex gMainThreadMutex; // guards gMainThread

} // namespace

void InstallMainThreadDispatcher(IMainThreadDispatcher* dispatcher) {
    {
        std::lock_guard lock(gMainThreadMutex);
        gMainThread = std::this_thread::get_id();
    }
    gDispatcher.store(dispatcher);
}

bool HasMainThreadDispatcher() {
    return gDispatcher.load() != nullptr;
}

bool IsMainThread() {
    std::lock_guard lock(gMainThreadMutex);
    return std::this_thread::get_id() == gMainThread;
}

void CallInMainThread(const std::function<void()>& call) {
    IMainThreadDispatcher* dispatcher = gDispatcher.load();
    // Running directly on the main thread avoids queuing a call for the very thread that would
    // have to drain the queue, which would then never return.
    if (dispatcher == nullptr || IsMainThread()) {
        call();
        return;
    }
    dispatcher->InvokeBlocking(call);
}

void ProcessPendingMessages() {
    IMainThreadDispatcher* dispatcher = gDispatcher.load();
    if (dispatcher != nullptr && IsMainThread())
        dispatcher->ProcessPending();
}

struct TQueueDispatcher::Pending {
    const std::function<void()>* call = nullptr;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable finished;
};

void TQueueDispatcher::InvokeBlocking(const std::function<void()>& call) {
    Pending pending;
    pending.call = &call;
    std::unique_lock lock(mutex_);
    // After Abort nothing drains the queue, so the call runs on the caller's own thread.
    if (aborted_) {
        lock.unlock();
        call();
        return;
    }
    queue_.push_back(&pending);
    arrived_.notify_all();
    // pending lives on this stack: waiting until done keeps it alive while the main thread still
    // uses it, and an exception from the call is rethrown here.
    pending.finished.wait(lock, [&] { return pending.done; });
    if (pending.error)
        std::rethrow_exception(pending.error);
}

void TQueueDispatcher::RunQueued(std::unique_lock<std::mutex>& lock) {
    while (!queue_.empty()) {
        Pending* pending = queue_.front();
        queue_.pop_front();
        // The lock is released around the call so that other threads can queue more calls
        // meanwhile; the same loop picks them up.
        lock.unlock();
        try {
            (*pending->call)();
        } catch (...) {
            pending->error = std::current_exception();
        }
        lock.lock();
        pending->done = true;
        pending->finished.notify_all();
    }
}

void TQueueDispatcher::ProcessPending() {
    std::unique_lock lock(mutex_);
    RunQueued(lock);
}

void TQueueDispatcher::WaitAndProcess(int timeoutMs) {
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return !queue_.empty() || aborted_; });
    }
    ProcessPending();
}

void TQueueDispatcher::Abort() {
    std::unique_lock lock(mutex_);
    aborted_ = true;
    RunQueued(lock); // calls still queued run here so that no caller stays blocked
    arrived_.notify_all();
}

} // namespace kx

// The engine component's events: handlers, records and delivery.
#include "engine/detail/EngineEvents.h"

#include <pthread.h>

#include "engine/detail/FFmpeg.h"
#include "engine/FFmpegVCL.h"
#include "media/FFmpegLogger.h"
#include "platform/MainThread.h"

namespace kx {

namespace {

// The one lock that serialises direct terminate deliveries of all components.
std::mutex& DeliveryLock() {
    // A function-local static, so it is built once on first use and shared by every TEngineEvents
    // object; this is what makes direct terminate deliveries of different components wait for each
    // other.
    static std::mutex lock;
    return lock;
}

} // namespace

// The tasks list is used only through IndexOf, which turns the reporting task into the index put
// in each event record.
TEngineEvents::TEngineEvents(TCustomFFmpegVCL& sender, const TFFmpegList& tasks)
    : sender_(sender), tasks_(tasks) {}

// ---- handlers ---------------------------------------------------------------------------------

void TEngineEvents::SetOnProgress(TProgressEvent handler) {
    // The four setters and ClearHandlers guard the handler slots with handlersMutex_; each Deliver
    // method copies its handler under this lock and calls the copy after releasing it, so a
    // handler may be replaced from another thread without changing a call already under way.
    std::lock_guard<std::mutex> lock(handlersMutex_);
    onProgress_ = std::move(handler);
}

void TEngineEvents::SetOnTerminate(TTerminateEvent handler) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    onTerminate_ = std::move(handler);
}

void TEngineEvents::SetOnCustomHook(TCustomHookEvent handler) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    onCustomHook_ = std::move(handler);
}

void TEngineEvents::SetOnPreviewBitmap(TPreviewBitmapEvent handler) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    onPreviewBitmap_ = std::move(handler);
}

// Deliveries that copied their handler before this call still run the old handler once.
void TEngineEvents::ClearHandlers() {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    onProgress_ = nullptr;
    onTerminate_ = nullptr;
    onCustomHook_ = nullptr;
    onPreviewBitmap_ = nullptr;
}

// ---- progress, preview and hook events -------------------------------------------------------

void TEngineEvents::DeliverProgress(TCustomFFmpeg* task, int inputIndex, int frameCount,
                                    int frameRate, float qscale, float kbitRate,
                                    int64_t writtenBytes, int64_t positionUs, int64_t lengthUs) {
    TProgressEvent handler;
    {
        std::lock_guard<std::mutex> guard(handlersMutex_);
        handler = onProgress_;
    }
    if (!handler)
        return;
    // progressLock_ serialises progress deliveries because progressInfo_ is one shared member
    // record handed to the handler by pointer; the lock is held for the whole handler call,
    // including any round trip through the main thread.
    std::lock_guard<std::mutex> lock(progressLock_);
    progressInfo_ =
        TProgressInfo{tasks_.IndexOf(task), inputIndex, frameCount, frameRate, qscale, kbitRate,
                      writtenBytes,         positionUs, lengthUs};
    auto raise = [&] { handler(&sender_, &progressInfo_); };
    // With triggerInMainThread_ set, a call from a worker thread is routed through
    // CallInMainThread; a call already on the main thread, or with the flag off, runs the handler
    // directly.
    if (triggerInMainThread_ && !IsMainThread())
        CallInMainThread(raise);
    else
        raise();
}

void TEngineEvents::DeliverPreviewBitmap(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex,
                                         int64_t ptsUs) {
    TPreviewBitmapEvent handler;
    {
        std::lock_guard<std::mutex> guard(handlersMutex_);
        handler = onPreviewBitmap_;
    }
    if (!handler)
        return;
    std::lock_guard<std::mutex> lock(previewLock_);
    previewInfo_ = TPreviewInfo{tasks_.IndexOf(task), bitmap, frameIndex, ptsUs};
    auto raise = [&] { handler(&sender_, previewInfo_); };
    if (triggerInMainThread_ && !IsMainThread())
        CallInMainThread(raise);
    else
        raise();
}

void TEngineEvents::DeliverCustomHook(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex,
                                      int64_t ptsUs, bool& writeBack, bool& stopHooking) {
    TCustomHookEvent handler;
    {
        std::lock_guard<std::mutex> guard(handlersMutex_);
        handler = onCustomHook_;
    }
    if (!handler)
        return;
    // Unlike progress and preview, the hook handler always runs on the calling thread, and its
    // answer comes back through the record: the caller's writeBack and stopHooking are overwritten
    // with what the handler left in hookInfo_.
    std::lock_guard<std::mutex> lock(hookLock_);
    hookInfo_ = THookInfo{tasks_.IndexOf(task), bitmap, frameIndex, ptsUs, writeBack, stopHooking};
    handler(&sender_, &hookInfo_);
    // For example, a handler that sets StopHooking to true leaves the caller's stopHooking true
    // after this call.
    writeBack = hookInfo_.WriteBack;
    stopHooking = hookInfo_.StopHooking;
}

// ---- terminate events -------------------------------------------------------------------------

void TEngineEvents::DeliverTerminate(const TTerminateInfo& info,
                                     std::unique_lock<std::mutex>& runLock, bool final,
                                     bool eventOfTask, bool threaded, std::atomic<bool>& allDone) {
    // terminateInfo_ keeps the latest task's record; the final whole-run event does not replace
    // it.
    if (eventOfTask)
        terminateInfo_ = info;
    TTerminateEvent handler;
    {
        std::lock_guard<std::mutex> guard(handlersMutex_);
        handler = onTerminate_;
    }
    // The whole-run record: Task -1 marks it as belonging to no single task, reported as completed
    // and not failed.
    TTerminateInfo finalInfo;
    finalInfo.Task = -1;
    finalInfo.Completed = true;
    finalInfo.Failed = false;
    if (threaded) {
        // Before the final handler can run: it may clear the task list.
        if (final)
            allDone = true;
        // When both events are spawned, SpawnTerminateThread chains them, so the final event's
        // handler starts only after the task's handler has returned.
        if (handler && eventOfTask)
            SpawnTerminateThread(handler, info);
        if (handler && final)
            SpawnTerminateThread(handler, finalInfo);
        runLock.unlock();
        return;
    }
    // The global delivery lock is taken before runLock is released, so the next component's direct
    // delivery cannot slip in between; both handlers then run on this thread in order.
    std::lock_guard<std::mutex> delivery(DeliveryLock());
    runLock.unlock();
    if (handler && eventOfTask)
        handler(&sender_, info);
    if (handler && final)
        handler(&sender_, finalInfo);
    // Only now: the task that terminated is still on this thread's stack, so
    // the list must not be cleared from inside the final handler.
    if (final)
        allDone = true;
}

void TEngineEvents::SpawnTerminateThread(const TTerminateEvent& handler,
                                         const TTerminateInfo& info) {
    // Each new thread waits on the Done event of the last thread in the list, so spawned terminate
    // handlers run one after another in the order they were spawned.
    std::lock_guard<std::mutex> lock(terminateThreadsMutex_);
    auto done = std::make_shared<TManualResetEvent>(false);
    std::shared_ptr<TManualResetEvent> previous =
        terminateThreads_.empty() ? nullptr : terminateThreads_.back().Done;
    TTerminateThread entry;
    entry.Done = done;
    // Captures copies only: the thread may outlive these events (see ReapTerminateThreads).
    TCustomFFmpegVCL* sender = &sender_;
    entry.Thread = std::thread([sender, handler, info, previous, done] {
        pthread_setname_np(pthread_self(), "eng/onterm");
        if (previous)
            previous->Wait();
        // An exception escaping a std::thread body would call std::terminate; exceptions derived
        // from std::exception are logged instead, and Done is still set afterwards.
        try {
            handler(sender, info);
        } catch (const std::exception& e) {
            Log(sender, llError, e.what());
        }
        done->Set();
    });
    terminateThreads_.push_back(std::move(entry));
}

void TEngineEvents::ReapTerminateThreads(bool all) {
    std::vector<TTerminateThread> finished;
    {
        std::lock_guard<std::mutex> lock(terminateThreadsMutex_);
        for (auto it = terminateThreads_.begin(); it != terminateThreads_.end();) {
            // A thread cannot join itself (std::thread::join throws in that case), so an entry for
            // the calling thread is never moved to the join list.
            const bool self = it->Thread.get_id() == std::this_thread::get_id();
            if (self && all) {
                // Destroyed from inside its own handler: the thread touches only
                // its own copies once the handler returns, so it may run out alone.
                it->Thread.detach();
                it = terminateThreads_.erase(it);
            } else if (!self && (all || it->Done->IsSet())) {
                finished.push_back(std::move(*it));
                it = terminateThreads_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Waiting keeps serving main-thread calls, which a handler may be waiting for.
    for (TTerminateThread& entry : finished) {
        // The waits and joins happen after terminateThreadsMutex_ is released, so a handler that
        // spawns or reaps meanwhile is not blocked by this loop.
        WaitPumping(*entry.Done);
        entry.Thread.join();
    }
}

} // namespace kx

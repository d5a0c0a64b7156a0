// The engine component: running the task list and delivering the events.
//
// Locks: terminateLock_ guards the run counters and the choice of the next
// task and is held only briefly, never while a handler runs or a task starts.
// Terminate events of unthreaded runs are delivered under deliveryLock_
// (taken before terminateLock_ is left, so deliveries keep their order); in
// threaded runs each goes to a short-lived thread that first waits for the
// thread of the previous event, so handlers run one at a time and in order.
#include "engine/FFmpegVCL.h"
#include "engine/detail/FFmpeg.h"

#include <pthread.h>

#include <algorithm>

#include "platform/Exceptions.h"
#include "media/FFmpegLogger.h"
#include "platform/Cores.h"
#include "platform/MainThread.h"

namespace kx {

namespace {

// The one lock that serialises direct terminate deliveries of all components.
std::mutex& DeliveryLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

// ---- starting ---------------------------------------------------------------------------------

void TCustomFFmpegVCL::StartTask(int threadCount) {
    GuardNotWorking("StartTask");
    const bool threaded = threadCount > 0;
    {
        std::lock_guard<std::mutex> lock(terminateLock_);
        finished_ = 0;
        next_ = 0;
        remaining_ = TaskCount();
        allDone_ = false;
        threaded_ = threaded;
        working_ = true;
        threadsPerTask_ =
            CodecThreadsPerTask(codecThreads_, threaded ? std::min(threadCount, TaskCount()) : 1);
    }
    {
        std::lock_guard<std::mutex> lock(pauseMutex_);
        paused_ = false;
    }
    if (TaskCount() == 0) {
        // Nothing will terminate: the run is finished at once.
        std::unique_lock<std::mutex> lock(terminateLock_);
        FinalNotification(lock);
        return;
    }
    while (remaining_ > 0) {
        StartNextTask();
        if (threaded && --threadCount == 0)
            break;
    }
}

TFFmpeg* TCustomFFmpegVCL::PickNextTask() {
    int remaining = remaining_.load();
    while (remaining > 0 && !remaining_.compare_exchange_weak(remaining, remaining - 1)) {
    }
    if (remaining <= 0 || next_ < 0 || next_ >= TaskCount())
        return nullptr;
    TFFmpeg* task = tasks_.Get(next_++);
    task->SetProgressIntervalUs(static_cast<int64_t>(progressInterval_) * 1000);
    task->MutableSettings().ThreadCount = threadsPerTask_;
    return task;
}

void TCustomFFmpegVCL::StartNextTask() {
    TFFmpeg* task = nullptr;
    {
        std::lock_guard<std::mutex> lock(terminateLock_);
        task = PickNextTask();
    }
    if (task != nullptr)
        BeginPausable(*task, threaded_);
}

// A task started while the run is paused is held at once, like those running.
void TCustomFFmpegVCL::BeginPausable(TFFmpeg& task, bool threaded) {
    task.BeginConversion(threaded, threadPriority_);
    std::lock_guard<std::mutex> lock(pauseMutex_);
    if (paused_)
        task.Pause();
}

// ---- pausing and stopping ------------------------------------------------------------------

void TCustomFFmpegVCL::PauseTasks() {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    paused_ = true;
    tasks_.PauseAll();
}

void TCustomFFmpegVCL::ResumeTasks() {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    paused_ = false;
    tasks_.ResumeAll();
}

void TCustomFFmpegVCL::StopTasks(bool wait) {
    remaining_ = 0;
    tasks_.StopAll(wait);
}

// ---- terminate events -------------------------------------------------------------------------

void TCustomFFmpegVCL::HandleTerminate(TCustomFFmpeg* task) {
    std::unique_lock<std::mutex> lock(terminateLock_);
    TTerminateInfo info;
    info.Task = tasks_.IndexOf(task);
    info.Completed = task->Completed();
    info.Failed = task->Failed();
    info.ErrorMessage = task->ErrorText();
    info.InputEndedEarly = task->InputEndedEarly();
    info.InputEndUs = task->InputEndUs();
    info.WarningMessage = task->WarningText();
    terminateInfo_ = info;
    ++finished_;
    TFFmpeg* next = nullptr;
    const bool final = remaining_ < 1 && finished_ >= TaskCount() && !allDone_;
    if (!final && remaining_ >= 1 && threaded_)
        next = PickNextTask();
    DeliverTerminate(info, lock, final);
    if (next != nullptr)
        BeginPausable(*next, true);
}

void TCustomFFmpegVCL::FinalNotification(std::unique_lock<std::mutex>& lock) {
    DeliverTerminate(TTerminateInfo{}, lock, true, /*eventOfTask=*/false);
}

// Delivers the event of a task (when `eventOfTask`) and then, when `final`,
// the final event of the run. Leaves `lock` unlocked.
void TCustomFFmpegVCL::DeliverTerminate(const TTerminateInfo& info,
                                        std::unique_lock<std::mutex>& lock, bool final,
                                        bool eventOfTask) {
    TTerminateEvent handler;
    {
        std::lock_guard<std::mutex> guard(handlersMutex_);
        handler = onTerminate_;
    }
    TTerminateInfo finalInfo;
    finalInfo.Task = -1;
    finalInfo.Completed = true;
    finalInfo.Failed = false;
    if (threaded_) {
        // Before the final handler can run: it may clear the task list.
        if (final)
            allDone_ = true;
        if (handler && eventOfTask)
            SpawnTerminateThread(handler, info);
        if (handler && final)
            SpawnTerminateThread(handler, finalInfo);
        lock.unlock();
        return;
    }
    std::lock_guard<std::mutex> delivery(DeliveryLock());
    lock.unlock();
    if (handler && eventOfTask)
        handler(this, info);
    if (handler && final)
        handler(this, finalInfo);
    // Only now: the task that terminated is still on this thread's stack, so
    // the list must not be cleared from inside the final handler.
    if (final)
        allDone_ = true;
}

void TCustomFFmpegVCL::SpawnTerminateThread(const TTerminateEvent& handler,
                                            const TTerminateInfo& info) {
    std::lock_guard<std::mutex> lock(terminateThreadsMutex_);
    auto done = std::make_shared<TManualResetEvent>(false);
    std::shared_ptr<TManualResetEvent> previous =
        terminateThreads_.empty() ? nullptr : terminateThreads_.back().Done;
    TTerminateThread entry;
    entry.Done = done;
    entry.Thread = std::thread([this, handler, info, previous, done] {
        pthread_setname_np(pthread_self(), "eng/onterm");
        if (previous)
            previous->Wait();
        try {
            handler(this, info);
        } catch (const std::exception& e) {
            Log(this, llError, e.what());
        }
        done->Set();
    });
    terminateThreads_.push_back(std::move(entry));
}

void TCustomFFmpegVCL::ReapTerminateThreads(bool all) {
    std::vector<TTerminateThread> finished;
    {
        std::lock_guard<std::mutex> lock(terminateThreadsMutex_);
        for (auto it = terminateThreads_.begin(); it != terminateThreads_.end();) {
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
        WaitPumping(*entry.Done);
        entry.Thread.join();
    }
}

// ---- progress, preview and hook events -------------------------------------------------------

void TCustomFFmpegVCL::HandleProgress(TCustomFFmpeg* task, int inputIndex, int frameCount,
                                      int frameRate, float qscale, float kbitRate,
                                      int64_t writtenBytes, int64_t positionUs, int64_t lengthUs) {
    TProgressEvent handler;
    {
        std::lock_guard<std::mutex> guard(handlersMutex_);
        handler = onProgress_;
    }
    if (!handler)
        return;
    std::lock_guard<std::mutex> lock(progressLock_);
    progressInfo_ =
        TProgressInfo{tasks_.IndexOf(task), inputIndex, frameCount, frameRate, qscale, kbitRate,
                      writtenBytes,         positionUs, lengthUs};
    auto raise = [&] { handler(this, &progressInfo_); };
    if (triggerInMainThread_ && !IsMainThread())
        CallInMainThread(raise);
    else
        raise();
}

void TCustomFFmpegVCL::HandlePreviewBitmap(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex,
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
    auto raise = [&] { handler(this, previewInfo_); };
    if (triggerInMainThread_ && !IsMainThread())
        CallInMainThread(raise);
    else
        raise();
}

void TCustomFFmpegVCL::HandleCustomHook(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex,
                                        int64_t ptsUs, bool& writeBack, bool& stopHooking) {
    TCustomHookEvent handler;
    {
        std::lock_guard<std::mutex> guard(handlersMutex_);
        handler = onCustomHook_;
    }
    if (!handler)
        return;
    std::lock_guard<std::mutex> lock(hookLock_);
    hookInfo_ = THookInfo{tasks_.IndexOf(task), bitmap, frameIndex, ptsUs, writeBack, stopHooking};
    handler(this, &hookInfo_);
    writeBack = hookInfo_.WriteBack;
    stopHooking = hookInfo_.StopHooking;
}

} // namespace kx

// The engine component: running the task list.
//
// Locks: terminateLock_ guards the run counters and the choice of the next
// task and is held only briefly, never while a handler runs or a task starts.
// The events (TEngineEvents) leave it before any handler runs.
#include "engine/FFmpegVCL.h"
#include "engine/detail/EngineEvents.h"
#include "engine/detail/FFmpeg.h"

#include <algorithm>

#include "platform/Cores.h"

namespace kx {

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
    ++finished_;
    TFFmpeg* next = nullptr;
    const bool final = remaining_ < 1 && finished_ >= TaskCount() && !allDone_;
    if (!final && remaining_ >= 1 && threaded_)
        next = PickNextTask();
    events_->DeliverTerminate(info, lock, final, /*eventOfTask=*/true, threaded_, allDone_);
    if (next != nullptr)
        BeginPausable(*next, true);
}

void TCustomFFmpegVCL::FinalNotification(std::unique_lock<std::mutex>& lock) {
    events_->DeliverTerminate(TTerminateInfo{}, lock, true, /*eventOfTask=*/false, threaded_,
                              allDone_);
}

// ---- progress, preview and hook events -------------------------------------------------------

void TCustomFFmpegVCL::HandleProgress(TCustomFFmpeg* task, int inputIndex, int frameCount,
                                      int frameRate, float qscale, float kbitRate,
                                      int64_t writtenBytes, int64_t positionUs, int64_t lengthUs) {
    events_->DeliverProgress(task, inputIndex, frameCount, frameRate, qscale, kbitRate,
                             writtenBytes, positionUs, lengthUs);
}

void TCustomFFmpegVCL::HandlePreviewBitmap(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex,
                                           int64_t ptsUs) {
    events_->DeliverPreviewBitmap(task, bitmap, frameIndex, ptsUs);
}

void TCustomFFmpegVCL::HandleCustomHook(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex,
                                        int64_t ptsUs, bool& writeBack, bool& stopHooking) {
    events_->DeliverCustomHook(task, bitmap, frameIndex, ptsUs, writeBack, stopHooking);
}

} // namespace kx

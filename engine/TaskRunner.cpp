// A run of the engine component's task list (locks: see TaskRunner.h).
#include "engine/detail/TaskRunner.h"

#include <algorithm>

#include "engine/detail/EngineEvents.h"
#include "engine/detail/FFmpeg.h"
#include "engine/FFmpegVCL.h"
#include "platform/Cores.h"

namespace kx {

// The runner keeps references only; the component, task list and events must outlive it.
TTaskRunner::TTaskRunner(const TCustomFFmpegVCL& component, TFFmpegList& tasks,
                         TEngineEvents& events)
    : component_(component), tasks_(tasks), events_(events) {}

// ---- starting ---------------------------------------------------------------------------------

void TTaskRunner::Start(int threadCount) {
    // A positive count runs up to that many tasks at once, each termination starting the next;
    // zero or less starts each task from the loop below, one after another.
    const bool threaded = threadCount > 0;
    {
        std::lock_guard<std::mutex> lock(terminateLock_);
        finished_ = 0;
        next_ = 0;
        remaining_ = tasks_.Count();
        allDone_ = false;
        threaded_ = threaded;
        working_ = true;
        // Codec threads are shared among the tasks that run at once: min(threadCount, task count)
        // when threaded, else one.
        threadsPerTask_ = CodecThreadsPerTask(component_.CodecThreads(),
                                              threaded ? std::min(threadCount, tasks_.Count()) : 1);
    }
    {
        std::lock_guard<std::mutex> lock(pauseMutex_);
        paused_ = false;
    }
    if (tasks_.Count() == 0) {
        // Nothing will terminate: the run is finished at once.
        std::unique_lock<std::mutex> lock(terminateLock_);
        FinalNotification(lock);
        return;
    }
    while (remaining_ > 0) {
        StartNextTask();
        // Example: threadCount 2 and five tasks start two here; TaskTerminated starts the other
        // three.
        if (threaded && --threadCount == 0)
            break;
    }
}

TFFmpeg* TTaskRunner::PickNextTask() {
    int remaining = remaining_.load();
    // Decrements remaining_ only while it is positive, leaving the old value in remaining; Stop's
    // zero therefore stops further picks.
    while (remaining > 0 && !remaining_.compare_exchange_weak(remaining, remaining - 1)) {
    }
    // next_ is -1 after Reset, so nothing is picked until Start.
    if (remaining <= 0 || next_ < 0 || next_ >= tasks_.Count())
        return nullptr;
    TFFmpeg* task = tasks_.Get(next_++);
    // The component's interval is scaled by 1000 to the microseconds the task takes.
    task->SetProgressIntervalUs(static_cast<int64_t>(component_.ProgressInterval()) * 1000);
    task->MutableSettings().ThreadCount = threadsPerTask_;
    return task;
}

void TTaskRunner::StartNextTask() {
    TFFmpeg* task = nullptr;
    {
        std::lock_guard<std::mutex> lock(terminateLock_);
        // The task is picked under the lock but begun after it is released.
        task = PickNextTask();
    }
    if (task != nullptr)
        BeginPausable(*task, threaded_);
}

// A task started while the run is paused is held at once, like those running.
void TTaskRunner::BeginPausable(TFFmpeg& task, bool threaded) {
    task.BeginConversion(threaded, component_.ThreadPriority());
    std::lock_guard<std::mutex> lock(pauseMutex_);
    // The check is made under the same mutex Pause and Resume take, after the task has begun.
    if (paused_)
        task.Pause();
}

// ---- pausing and stopping ------------------------------------------------------------------

void TTaskRunner::Pause() {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    paused_ = true;
    tasks_.PauseAll();
}

void TTaskRunner::Resume() {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    paused_ = false;
    tasks_.ResumeAll();
}

void TTaskRunner::Stop(bool wait) {
    // Zeroing remaining_ first keeps terminating tasks from picking a successor.
    remaining_ = 0;
    tasks_.StopAll(wait);
}

void TTaskRunner::Reset() {
    {
        std::lock_guard<std::mutex> lock(terminateLock_);
        finished_ = 0;
        next_ = -1;
    }
    remaining_ = 0;
    allDone_ = false;
    threaded_ = false;
    working_ = false;
}

// ---- terminating ------------------------------------------------------------------------------

TTerminateInfo TTaskRunner::TerminateInfoOf(TCustomFFmpeg* task) const {
    TTerminateInfo info;
    info.Task = tasks_.IndexOf(task);
    info.Completed = task->Completed();
    info.Failed = task->Failed();
    info.ErrorMessage = task->ErrorText();
    info.InputEndedEarly = task->InputEndedEarly();
    info.InputEndUs = task->InputEndUs();
    info.WarningMessage = task->WarningText();
    info.KeptOutput = task->KeptOutput();
    info.Verified = task->Verified();
    info.VerifyProblem = task->VerifyProblem();
    return info;
}

void TTaskRunner::TaskTerminated(TCustomFFmpeg* task) {
    std::unique_lock<std::mutex> lock(terminateLock_);
    const TTerminateInfo info = TerminateInfoOf(task);
    ++finished_;
    TFFmpeg* next = nullptr;
    // Final when nothing is left to start, every task has finished and the end has not yet been
    // reported. Example: three tasks, two at once: the first termination picks the third task; the
    // third termination, with finished_ 3, is final.
    const bool final = remaining_ < 1 && finished_ >= tasks_.Count() && !allDone_;
    if (!final && remaining_ >= 1 && threaded_)
        next = PickNextTask();
    events_.DeliverTerminate(info, lock, final, /*eventOfTask=*/true, threaded_, allDone_);
    // The next task begins only after the termination is delivered.
    if (next != nullptr)
        BeginPausable(*next, true);
}

void TTaskRunner::FinalNotification(std::unique_lock<std::mutex>& lock) {
    // An empty info with eventOfTask false marks the run's end rather than one task's.
    events_.DeliverTerminate(TTerminateInfo{}, lock, true, /*eventOfTask=*/false, threaded_,
                             allDone_);
}

} // namespace kx

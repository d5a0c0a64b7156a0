// A run of the engine component's task list: starting the tasks in the
// caller's thread or on a number of worker threads, picking the next task
// as one terminates, pausing, resuming and stopping them, and the final
// event once every task has terminated.
//
// Locks: terminateLock_ guards the run counters and the choice of the next
// task and is held only briefly, never while a handler runs or a task starts:
// the events (TEngineEvents::DeliverTerminate) leave it before any handler
// runs. pauseMutex_ is held while the tasks' gates change, never with
// terminateLock_.
#pragma once

#include <atomic>
#include <mutex>

#include "engine/FFmpegRecords.h"

namespace kx {

class TCustomFFmpeg;
class TEngineEvents;
class TFFmpeg;
class TFFmpegList;

class TTaskRunner {
public:
    // `component` gives the run its settings (codec threads, progress
    // interval, thread priority); `tasks` is its task list; `events` raises
    // the terminate events.
    TTaskRunner(const TCustomFFmpegVCL& component, TFFmpegList& tasks, TEngineEvents& events);

    bool Working() const { return working_; }
    // Every task has terminated and the final event is under way or done.
    bool AllDone() const { return allDone_; }

    // 0 or less: every task in the caller's thread, one after another.
    void Start(int threadCount);
    void Pause();
    void Resume();
    void Stop(bool wait);
    // A task of the run has terminated: raises its event, starts the next
    // task in threaded runs, and ends the run after the last one.
    void TaskTerminated(TCustomFFmpeg* task);
    // Forgets the run once its task list is cleared.
    void Reset();

private:
    void StartNextTask();
    void BeginPausable(TFFmpeg& task, bool threaded);
    TFFmpeg* PickNextTask(); // under terminateLock_; null when none remains
    TTerminateInfo TerminateInfoOf(TCustomFFmpeg* task) const; // under terminateLock_
    void FinalNotification(std::unique_lock<std::mutex>& lock);

    const TCustomFFmpegVCL& component_;
    TFFmpegList& tasks_;
    TEngineEvents& events_;
    int threadsPerTask_ = 1; // of the current run

    std::mutex terminateLock_; // guards finished_, next_ and the terminate record of the events
    std::mutex pauseMutex_;    // guards paused_; held while the tasks' gates change
    bool paused_ = false;      // the run is paused: tasks starting now start held

    // Run state. remaining_ is also lowered without the lock (Stop, picking).
    int finished_ = 0;
    int next_ = -1;
    std::atomic<int> remaining_{0};
    std::atomic<bool> allDone_{false};
    std::atomic<bool> threaded_{false};
    std::atomic<bool> working_{false};
};

} // namespace kx

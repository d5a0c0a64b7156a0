// The queue's batch: start, pause, resume and stop, and the engine's reports
// turned into row states and events.
#include <algorithm>
#include <thread>

#include "app/queue/QueueTasks.h"
#include "app/queue/LearnedSpeeds.h"
#include "app/queue/SpeedFigures.h"
#include "engine/FFmpegVCL.h"
#include "platform/MainThread.h"

namespace kx {
namespace {

class TNoLog : public IDiagnosticLog {
public:
    void AddLine(const std::string&) override {}
    void Clear() override {}
};

void ResetForBatch(TBatchRow& row) {
    row.State = rsReady;
    row.Percent = 0;
    row.PositionUs = -1;
    row.LengthUs = -1;
    row.FramesPerSecond = -1;
    row.Speed = -1;
    row.Message.clear();
}

} // namespace

void TBatchQueue::SetPhase(TBatchPhase phase) {
    if (phase_ == phase)
        return;
    phase_ = phase;
    Notify([phase](IQueueObserver& o) { o.PhaseChanged(phase); });
}

void TBatchQueue::SetState(int row, TRowState state) {
    TBatchRow& data = rows_[static_cast<size_t>(row)];
    if (data.State == state)
        return;
    data.State = state;
    Notify([row](IQueueObserver& o) { o.RowChanged(row, false); });
}

int TBatchQueue::RowOfTask(int task) const {
    if (!run_)
        return -1;
    const int row = run_->Rebuilt.RowForTask(task);
    return row >= 0 && row < RowCount() ? row : -1;
}

bool TBatchQueue::Start(const TBatchSettings& settings) {
    if (phase_ != bpIdle || rows_.empty() || !HasMainThreadDispatcher())
        return false;
    ReleaseFinishedRun();
    stopped_ = false;
    TNoLog noLog;
    run_ = std::make_unique<TRun>();
    run_->Rebuilt = RebuildTasks(*tasks_, *slots_, settings.OutputFolder, settings.ExistingFile,
                                 settings.Log != nullptr ? *settings.Log : noLog);
    std::fill(taskOfRow_.begin(), taskOfRow_.end(), -1); // the rebuild replaced the add's tasks
    for (TBatchRow& row : rows_)
        ResetForBatch(row);
    const std::vector<int>& rowOfTask = run_->Rebuilt.RowOfTask;
    for (size_t task = 0; task < rowOfTask.size(); ++task)
        rows_[static_cast<size_t>(rowOfTask[task])].OutputFile =
            tasks_->OutputOf(static_cast<int>(task));
    for (int row = 0; row < RowCount(); ++row)
        Notify([row](IQueueObserver& o) { o.RowChanged(row, false); });
    engine_->SetThreadPriority(settings.Priority);
    engine_->SetCodecThreads(settings.CodecThreads);
    SetPhase(bpRunning);
    for (const TTerminateInfo& failure : run_->Rebuilt.Failures)
        FailRow(failure.Task, failure);
    const int taskCount = engine_->TaskCount();
    if (taskCount == 0) {
        EndBatch();
        return true;
    }
    const int jobs = std::clamp(settings.SimultaneousFiles, 1, taskCount);
    run_->Jobs = jobs;
    // Until its first report, a row's length is its input's, as read at add time.
    for (size_t task = 0; task < rowOfTask.size(); ++task)
        rows_[static_cast<size_t>(rowOfTask[task])].LengthUs =
            engine_->InputDurationUs(static_cast<int>(task), 0);
    run_->Started.assign(static_cast<size_t>(taskCount), TRun::Clock::time_point{});
    std::fill_n(run_->Started.begin(), jobs, TRun::Clock::now());
    run_->NextToStart = jobs;
    engine_->StartTask(jobs);
    return true;
}

// A stored job that could not become a task: the row fails with the reason.
void TBatchQueue::FailRow(int row, const TTerminateInfo& info) {
    if (row < 0 || row >= RowCount())
        return;
    TTerminateInfo ended = info;
    ended.Task = -1;
    rows_[static_cast<size_t>(row)].Message = ended.ErrorMessage;
    SetState(row, rsFailed);
    Notify([row, &ended](IQueueObserver& o) { o.RowEnded(row, ended); });
}

void TBatchQueue::Pause() {
    if (phase_ != bpRunning)
        return;
    engine_->PauseTasks();
    SetPhase(bpPaused);
    for (int row = 0; row < RowCount(); ++row)
        if (rows_[static_cast<size_t>(row)].State == rsConverting)
            SetState(row, rsPaused);
}

// The rows return to "转换中..." with their next progress report.
void TBatchQueue::Resume() {
    if (phase_ != bpPaused)
        return;
    engine_->ResumeTasks();
    SetPhase(bpRunning);
}

void TBatchQueue::Stop() {
    if (phase_ != bpRunning && phase_ != bpPaused)
        return;
    stopped_ = true;
    SetPhase(bpStopping);
    engine_->StopTasks(true);
    // The stopped tasks' reports may still wait for the main thread.
    while (phase_ == bpStopping && HasMainThreadDispatcher()) {
        ProcessPendingMessages();
        if (phase_ == bpStopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void TBatchQueue::OnProgress(const TProgressInfo& info) {
    const int row = RowOfTask(info.Task);
    if (row < 0)
        return;
    TBatchRow& data = rows_[static_cast<size_t>(row)];
    if (data.State == rsCompleted || data.State == rsFailed || data.State == rsVerifyFailed)
        return;
    data.Percent = PercentOf(info.Position, info.Length, data.Percent);
    data.PositionUs = info.Position;
    data.LengthUs = info.Length;
    data.FramesPerSecond = info.FrameRateNow;
    data.Speed = -1;
    const TRun::Clock::time_point start = run_->Started[static_cast<size_t>(info.Task)];
    if (start != TRun::Clock::time_point{}) {
        const int64_t elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(TRun::Clock::now() - start)
                .count();
        data.Speed = SpeedAgainstRealTime(info.Position, elapsedUs);
        // The engine reports 0 during the first second; the count of frames
        // over the time taken tells the rate from the start.
        if (info.FrameCount >= 0)
            data.FramesPerSecond = FramesPerSecond(info.FrameCount, elapsedUs, info.FrameRateNow);
    }
    // A report that comes in late keeps a paused row paused.
    if (phase_ != bpPaused)
        data.State = rsConverting;
    Notify([row](IQueueObserver& o) { o.RowChanged(row, true); });
}

void TBatchQueue::OnTerminate(const TTerminateInfo& info) {
    if (!run_)
        return;
    if (info.Task < 0)
        EndBatch();
    else
        EndTask(info);
}

// A task's end: the row of that task, never another, takes its result.
void TBatchQueue::EndTask(const TTerminateInfo& info) {
    if (run_->NextToStart < static_cast<int>(run_->Started.size()))
        run_->Started[static_cast<size_t>(run_->NextToStart++)] = TRun::Clock::now();
    const int row = RowOfTask(info.Task);
    if (row < 0)
        return;
    TBatchRow& data = rows_[static_cast<size_t>(row)];
    if (info.Completed && !info.VerifyProblem.empty()) {
        data.Percent = 100;
        data.Message = "校验失败：" + info.VerifyProblem;
        data.State = rsVerifyFailed;
        Notify([row](IQueueObserver& o) { o.RowChanged(row, false); });
    } else if (info.Completed) {
        data.Percent = 100;
        data.State = rsCompleted;
        LearnSpeed(data, info.Task);
        Notify([row](IQueueObserver& o) { o.RowChanged(row, false); });
    } else if (info.Failed) {
        data.Message = info.ErrorMessage;
        data.State = rsFailed;
        Notify([row](IQueueObserver& o) { o.RowChanged(row, false); });
    } else if (!info.KeptOutput.empty()) {
        // Stopped beside a file of the output's name: that file stays.
        data.Message =
            "已停止：原有文件 " + data.OutputFile + " 未被覆盖，部分输出保存为 " + info.KeptOutput;
        data.OutputFile = info.KeptOutput;
        Notify([row](IQueueObserver& o) { o.RowChanged(row, false); });
    }
    // A stopped task, or one that never started, leaves its row as it was.
    Notify([row, &info](IQueueObserver& o) { o.RowEnded(row, info); });
}

// The profile's speed on this machine: the media converted over the time it took.
void TBatchQueue::LearnSpeed(const TBatchRow& row, int task) {
    const TRun::Clock::time_point started = run_->Started[static_cast<size_t>(task)];
    if (started == TRun::Clock::time_point{})
        return;
    const auto wallUs =
        std::chrono::duration_cast<std::chrono::microseconds>(TRun::Clock::now() - started);
    speeds_->Learn(row.Profile, row.LengthUs, wallUs.count());
}

void TBatchQueue::EndBatch() {
    if (stopped_)
        for (int row = 0; row < RowCount(); ++row) {
            const TRowState state = rows_[static_cast<size_t>(row)].State;
            if (state == rsConverting || state == rsPaused)
                SetState(row, rsStopped);
        }
    run_.reset();
    SetPhase(bpIdle);
    ReleaseFinishedRun();
    const bool stopped = stopped_;
    Notify([stopped](IQueueObserver& o) { o.BatchEnded(stopped); });
}

} // namespace kx

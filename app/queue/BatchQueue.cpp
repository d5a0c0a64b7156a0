// The queue's rows and job table: adding, removing, moving and clearing.
#include "app/queue/BatchQueue.h"

#include <algorithm>

#include "app/queue/LearnedSpeeds.h"
#include "app/queue/QueueAddHost.h"
#include "app/queue/QueueTasks.h"
#include "engine/FFmpegVCL.h"
#include "platform/MainThread.h"
#include "profiles/ProberSource.h"
#include "profiles/TaskAssembly.h"

namespace kx {

TBatchQueue::TBatchQueue()
    : engine_(std::make_unique<TFFmpegVCL>()), tasks_(std::make_unique<TTasks>(*engine_)),
      prober_(std::make_unique<TProberSource>(*engine_)), slots_(std::make_unique<TTaskSlots>()),
      speeds_(std::make_unique<TLearnedSpeeds>(LearnedSpeedsFileName())) {
    engine_->SetOnProgress([this](TCustomFFmpegVCL*, PProgressInfo info) {
        if (!closing_)
            OnProgress(*info);
    });
    // Terminate reports arrive on short-lived engine threads; their work is
    // done on the main thread, in the order they come.
    engine_->SetOnTerminate([this](TCustomFFmpegVCL*, const TTerminateInfo& info) {
        CallInMainThread([this, &info] {
            if (!closing_)
                OnTerminate(info);
        });
    });
}

TBatchQueue::~TBatchQueue() {
    closing_ = true;
    // Stops what still runs and waits for the engine's threads; their reports
    // are dropped.
    engine_.reset();
}

void TBatchQueue::AddObserver(IQueueObserver* observer) {
    if (observer != nullptr &&
        std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TBatchQueue::RemoveObserver(IQueueObserver* observer) {
    std::erase(observers_, observer);
}

int TBatchQueue::RowOfId(int id) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Id == id)
            return static_cast<int>(i);
    return -1;
}

// A finished batch leaves the engine's tasks behind; they go before the list
// changes again (the end of the batch normally clears them already).
void TBatchQueue::ReleaseFinishedRun() {
    if (phase_ != bpIdle || !engine_->Working())
        return;
    try {
        tasks_->ClearTasks();
    } catch (const std::exception&) {
        // Still delivering the run's last report; the next command tries again.
    }
}

int TBatchQueue::AddOneFile(IAddHost& host) {
    return Add(host, &TTaskAssembly::AddOneFile);
}

int TBatchQueue::AddSeveralFiles(IAddHost& host) {
    return Add(host, &TTaskAssembly::AddSeveralFiles);
}

// The files are read the way the host runs work aside (off the main thread
// in the windows).
int TBatchQueue::Add(IAddHost& host, int (TTaskAssembly::*command)()) {
    if (phase_ != bpIdle)
        return 0;
    ReleaseFinishedRun();
    TAddHost rows(*this, host);
    TTaskAssembly assembly(chosen_, *slots_, *tasks_, *prober_, rows);
    prober_->SetRunAside(
        [&host](const std::function<void()>& work) { return host.RunAside(work); });
    const int added = (assembly.*command)();
    prober_->SetRunAside({});
    return added;
}

// Task assembly has just stored the job in the slot of the new row.
void TBatchQueue::AppendRow(const TQueueRow& added) {
    const int row = RowCount();
    TBatchRow data;
    data.Id = nextId_++;
    data.SourceFile = added.SourceFile;
    data.SourceFormat = added.SourceFormat;
    data.TargetFormat = added.TargetFormat;
    data.Profile = added.Profile;
    data.Video = added.Video;
    data.OutputFile = (*slots_)[row].Output.FileName;
    const int task = tasks_->TakeLastAdded();
    if (task >= 0)
        data.SourceLengthUs = engine_->InputDurationUs(task, 0);
    rows_.push_back(std::move(data));
    taskOfRow_.push_back(task);
    Notify([row](IQueueObserver& o) { o.RowAdded(row); });
}

bool TBatchQueue::Remove(int row) {
    if (phase_ != bpIdle || row < 0 || row >= RowCount())
        return false;
    ReleaseFinishedRun();
    // The row's own task, found through the map: rows and tasks need not be
    // in step (a batch add whose output failed stored a job without a task).
    const int task = taskOfRow_[static_cast<size_t>(row)];
    RemoveJob(*tasks_, *slots_, row, task);
    if (task >= 0)
        for (int& other : taskOfRow_)
            if (other > task)
                --other;
    rows_.erase(rows_.begin() + row);
    taskOfRow_.erase(taskOfRow_.begin() + row);
    Notify([row](IQueueObserver& o) { o.RowRemoved(row); });
    return true;
}

bool TBatchQueue::Clear() {
    if (phase_ != bpIdle)
        return false;
    ReleaseFinishedRun();
    ClearJobs(*tasks_, *slots_, chosen_);
    rows_.clear();
    taskOfRow_.clear();
    Notify([](IQueueObserver& o) { o.RowsCleared(); });
    return true;
}

int TBatchQueue::MoveUp(int row) {
    if (phase_ != bpIdle || row <= 0 || row >= RowCount() || !slots_->MoveUp(row))
        return -1;
    std::swap(rows_[static_cast<size_t>(row)], rows_[static_cast<size_t>(row - 1)]);
    std::swap(taskOfRow_[static_cast<size_t>(row)], taskOfRow_[static_cast<size_t>(row - 1)]);
    Notify([row](IQueueObserver& o) { o.RowMoved(row, row - 1); });
    return row - 1;
}

int TBatchQueue::MoveDown(int row) {
    if (phase_ != bpIdle || row < 0 || row + 1 >= RowCount() || !slots_->MoveDown(row, RowCount()))
        return -1;
    std::swap(rows_[static_cast<size_t>(row)], rows_[static_cast<size_t>(row + 1)]);
    std::swap(taskOfRow_[static_cast<size_t>(row)], taskOfRow_[static_cast<size_t>(row + 1)]);
    Notify([row](IQueueObserver& o) { o.RowMoved(row, row + 1); });
    return row + 1;
}

} // namespace kx

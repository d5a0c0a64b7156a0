// What the queue tells before and during a batch: the size its outputs will
// take and the time its rows still need, from the rows' lengths, their
// measured speeds and the speeds their profiles reached before.
#include <algorithm>

#include "app/queue/BatchQueue.h"
#include "app/queue/LearnedSpeeds.h"
#include "app/queue/QueueTasks.h"
#include "app/queue/SizeEstimate.h"

namespace kx {

// As measured while the row runs, else as its profile went before.
double TBatchQueue::SpeedOfRow(const TBatchRow& row) const {
    return row.Speed > 0 ? row.Speed : speeds_->SpeedOf(row.Profile, row.Video);
}

// A row of the running batch: what is left of the length it reports.
TRowWork TBatchQueue::RunWork(const TBatchRow& row) const {
    TRowWork work;
    work.Running = row.State != rsReady;
    const int64_t done = std::max<int64_t>(row.PositionUs, 0);
    work.RemainingUs = row.LengthUs > 0 ? std::max<int64_t>(row.LengthUs - done, 0) : -1;
    work.Speed = SpeedOfRow(row);
    return work;
}

// A row not begun: its source's length (its clip's) at its profile's learned speed.
TRowWork TBatchQueue::WaitingWork(int row) const {
    const TBatchRow& data = rows_[static_cast<size_t>(row)];
    TRowWork work;
    work.RemainingUs = LengthToConvertUs((*slots_)[row].Output, data.SourceLengthUs);
    work.Speed = speeds_->SpeedOf(data.Profile, data.Video);
    return work;
}

double TBatchQueue::RowSecondsLeft(int row) const {
    if (row < 0 || row >= RowCount())
        return -1;
    const TBatchRow& data = rows_[static_cast<size_t>(row)];
    if ((data.State != rsConverting && data.State != rsPaused) || data.LengthUs <= 0)
        return -1;
    return kx::BatchSecondsLeft({RunWork(data)}, 1);
}

double TBatchQueue::BatchSecondsLeft() const {
    if (!run_ || phase_ == bpIdle)
        return -1;
    std::vector<TRowWork> work;
    for (const TBatchRow& row : rows_)
        if (row.State == rsReady || row.State == rsConverting || row.State == rsPaused)
            work.push_back(RunWork(row));
    return kx::BatchSecondsLeft(work, run_->Jobs);
}

int64_t TBatchQueue::EstimatedRowBytes(int row) const {
    return EstimatedOutputBytes((*slots_)[row].Output,
                                rows_[static_cast<size_t>(row)].SourceLengthUs);
}

int64_t TBatchQueue::EstimatedBatchBytes() const {
    int64_t total = 0;
    for (int row = 0; row < RowCount(); ++row)
        total += EstimatedRowBytes(row);
    return total;
}

double TBatchQueue::EstimatedRowSeconds(int row) const {
    return kx::BatchSecondsLeft({WaitingWork(row)}, 1);
}

double TBatchQueue::EstimatedBatchSeconds(int jobs) const {
    std::vector<TRowWork> work;
    for (int row = 0; row < RowCount(); ++row)
        work.push_back(WaitingWork(row));
    return kx::BatchSecondsLeft(work, jobs);
}

} // namespace kx

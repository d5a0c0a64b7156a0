/*
 * Passes each task operation on to the engine and keeps, beside it, the output name set for each
 * task and the index of the last task a successful add made. Adds, removals and clears update
 * both, so the name list stays indexed like the engine's tasks.
 */
#include "app/queue/QueueTasks.h"

#include "engine/FFmpegVCL.h"

namespace kx {

int TBatchQueue::TTasks::TakeLastAdded() {
    const int task = lastAdded_;
    lastAdded_ = -1;
    return task;
}

std::string TBatchQueue::TTasks::OutputOf(int task) const {
    if (task < 0 || task >= static_cast<int>(outputs_.size()))
        return {};
    return outputs_[static_cast<size_t>(task)];
}

bool TBatchQueue::TTasks::LibrariesLoaded() {
    return engine_.LibrariesLoaded();
}

bool TBatchQueue::TTasks::LoadLibraries(const std::string& folder) {
    return engine_.LoadLibraries(folder);
}

std::string TBatchQueue::TTasks::LastErrorText() const {
    return engine_.LastErrorText();
}

int TBatchQueue::TTasks::AddTask(const std::string& fileName, TInputOptions* options) {
    const int task = engine_.AddTask(fileName, options);
    if (task >= 0) {
        // Sized to the engine's task count rather than appended to, so the list matches the
        // engine; a new task's name stays empty until SetOutputFile succeeds for it.
        outputs_.resize(static_cast<size_t>(engine_.TaskCount()));
        lastAdded_ = task;
    }
    return task;
}

bool TBatchQueue::TTasks::SetOutputFile(int task, const std::string& fileName,
                                        TOutputOptions* options) {
    const bool done = engine_.SetOutputFile(task, fileName, options);
    if (done && task >= 0 && task < static_cast<int>(outputs_.size()))
        outputs_[static_cast<size_t>(task)] = fileName;
    return done;
}

void TBatchQueue::TTasks::RemoveTask(int task) {
    engine_.RemoveTask(task);
    // Removing task 2 of 5 moves names 3 and 4 down to 2 and 3; the last-added index moves down
    // with them, or becomes -1 when it was the removed task.
    if (task >= 0 && task < static_cast<int>(outputs_.size()))
        outputs_.erase(outputs_.begin() + task);
    if (lastAdded_ == task)
        lastAdded_ = -1;
    else if (lastAdded_ > task)
        --lastAdded_;
}

void TBatchQueue::TTasks::ClearTasks() {
    engine_.ClearTasks();
    outputs_.clear();
    lastAdded_ = -1;
}

int TBatchQueue::TTasks::TaskCount() const {
    return engine_.TaskCount();
}

} // namespace kx

// Inside the queue: the engine's task operations as task assembly uses them,
// remembering what each task is, and the state of a running batch.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/queue/BatchQueue.h"
#include "profiles/TaskAssembly.h"

namespace kx {

class TBatchQueue::TTasks : public ITaskEngine {
public:
    explicit TTasks(TCustomFFmpegVCL& engine) : engine_(engine) {}

    // The task the last add made and kept, once; -1 when it made none.
    int TakeLastAdded();
    // The output name a task got; empty when it has none.
    std::string OutputOf(int task) const;

    bool LibrariesLoaded() override;
    bool LoadLibraries(const std::string& folder) override;
    std::string LastErrorText() const override;
    int AddTask(const std::string& fileName, TInputOptions* options) override;
    bool SetOutputFile(int task, const std::string& fileName, TOutputOptions* options) override;
    void RemoveTask(int task) override;
    void ClearTasks() override;
    int TaskCount() const override;

private:
    TCustomFFmpegVCL& engine_;
    int lastAdded_ = -1;
    std::vector<std::string> outputs_; // by task index
};

// A batch from its start to its end.
struct TBatchQueue::TRun {
    using Clock = std::chrono::steady_clock;

    TRebuildResult Rebuilt;                 // engine task -> row
    std::vector<Clock::time_point> Started; // by task; empty until the task starts
    int NextToStart = 0;                    // tasks start in order; each end starts the next one
    int Jobs = 1;                           // tasks converting at once
};

} // namespace kx

namespace kx {

template <class F>
void TBatchQueue::Notify(F&& event) {
    // A copy: an observer may remove itself while it is told.
    const std::vector<IQueueObserver*> observers = observers_;
    for (IQueueObserver* observer : observers)
        event(*observer);
}

} // namespace kx

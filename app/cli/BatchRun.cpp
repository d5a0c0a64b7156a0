#include "app/cli/BatchRun.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "app/cli/BatchHost.h"
#include "app/cli/ChoiceNames.h"
#include "app/cli/ProgressFormat.h"
#include "engine/FFmpegVCL.h"
#include "media/FileUtils.h"
#include "platform/MainThread.h"
#include "profiles/EngineBindings.h"
#include "profiles/ProberSource.h"
#include "profiles/TaskAssembly.h"

namespace kx::cli {
namespace {

using Clock = std::chrono::steady_clock;

// The dispatcher serves the calling thread as the main thread while a batch
// runs; afterwards calls from other threads run where they are made.
class TDispatcherScope {
  public:
    explicit TDispatcherScope(TQueueDispatcher& dispatcher) : dispatcher_(dispatcher) {
        InstallMainThreadDispatcher(&dispatcher_);
    }
    ~TDispatcherScope() {
        dispatcher_.Abort();
        InstallMainThreadDispatcher(nullptr);
    }
    TDispatcherScope(const TDispatcherScope&) = delete;
    TDispatcherScope& operator=(const TDispatcherScope&) = delete;

  private:
    TQueueDispatcher& dispatcher_;
};

class TRunner {
  public:
    TRunner(const TConvertRequest& request, IBatchObserver& observer, const TRunSettings& settings)
        : request_(request), observer_(observer), results_(request.Files.size()) {
        host_.SetEcho(settings.EchoLog);
        if (request.HasClip)
            model_.SetDurationSource(EngineDurationSource(durationEngine_));
        for (size_t i = 0; i < results_.size(); ++i)
            results_[i].Source = request.Files[i];
    }
    ~TRunner() {
        engine_.SetOnProgress(nullptr);
        engine_.SetOnTerminate(nullptr);
    }

    std::vector<TFileResult> Run(const std::atomic<bool>& stop) {
        // Outputs are opened when a file is added, so their folder must exist by then.
        std::error_code ignored;
        std::filesystem::create_directories(request_.OutputFolder, ignored);
        AddFiles(stop);
        if (!stop.load() && !fileOfRow_.empty() && Rebuild())
            Convert(stop);
        for (size_t file = 0; file < results_.size(); ++file)
            if (!ended_[file])
                EndFile(static_cast<int>(file), fsStopped, {});
        return results_;
    }

  private:
    void AddFiles(const std::atomic<bool>& stop);
    bool Rebuild();
    void Convert(const std::atomic<bool>& stop);
    void OnProgress(const TProgressInfo& info);
    void OnTerminate(const TTerminateInfo& info);
    int FileOfTask(int task) const;
    void EndFile(int file, TFileStatus status, std::string message);

    const TConvertRequest& request_;
    IBatchObserver& observer_;
    TQueueDispatcher dispatcher_;
    TDispatcherScope dispatcherScope_{dispatcher_};
    TFFmpegVCL engine_;
    TFFmpegVCL durationEngine_; // the options window's own component, for --clip
    TEngineTasks tasks_{engine_};
    TRecordingTasks recording_{tasks_};
    TProberSource prober_{*engine_.Prober()};
    TChosenOptions chosen_;
    TOptionsModel model_{chosen_};
    std::unique_ptr<TTaskSlots> slots_ = std::make_unique<TTaskSlots>();
    TBatchHost host_{request_, model_};
    TTaskAssembly assembly_{chosen_, *slots_, recording_, prober_, host_};

    std::vector<TFileResult> results_;
    std::vector<bool> ended_ = std::vector<bool>(results_.size(), false);
    std::vector<int> fileOfRow_;  // list row -> file
    std::vector<int> fileOfTask_; // engine task -> file
    std::vector<Clock::time_point> startOfTask_;
    int nextToStart_ = 0; // tasks start in order; each end starts the next
    bool batchDone_ = false;
};

void TRunner::EndFile(int file, TFileStatus status, std::string message) {
    TFileResult& result = results_[static_cast<size_t>(file)];
    result.Status = status;
    result.Message = std::move(message);
    ended_[static_cast<size_t>(file)] = true;
    observer_.FileEnded(file, result);
}

void TRunner::AddFiles(const std::atomic<bool>& stop) {
    for (size_t i = 0; i < request_.Files.size() && !stop.load(); ++i) {
        const int file = static_cast<int>(i);
        const std::string& path = request_.Files[i];
        if (DirectoryExists(path)) {
            EndFile(file, fsFailed, "is a folder, not a file");
            continue;
        }
        if (!WideFileExists(path)) {
            EndFile(file, fsFailed, "no such file");
            continue;
        }
        host_.BeginFile(path);
        if (assembly_.AddOneFile() == 1) {
            fileOfRow_.push_back(file);
            continue;
        }
        const std::string why = host_.FailureText();
        EndFile(file, fsFailed, why.empty() ? "could not be added" : why);
    }
}

// The engine tasks made at the start of a batch, with the output names the
// start-time rule gives; false when no task could be made.
bool TRunner::Rebuild() {
    const TRebuildResult rebuilt =
        RebuildTasks(recording_, *slots_, request_.OutputFolder, request_.ExistingFile, host_);
    for (const TTerminateInfo& failure : rebuilt.Failures) {
        const int file = fileOfRow_[static_cast<size_t>(failure.Task)];
        results_[static_cast<size_t>(file)].Output = (*slots_)[failure.Task].Output.FileName;
        EndFile(file, fsFailed, failure.ErrorMessage);
    }
    for (size_t task = 0; task < rebuilt.RowOfTask.size(); ++task) {
        const int file = fileOfRow_[static_cast<size_t>(rebuilt.RowOfTask[task])];
        fileOfTask_.push_back(file);
        results_[static_cast<size_t>(file)].Output = recording_.OutputOf(static_cast<int>(task));
    }
    return engine_.TaskCount() > 0;
}

void TRunner::Convert(const std::atomic<bool>& stop) {
    engine_.SetOnProgress([this](TCustomFFmpegVCL*, PProgressInfo info) { OnProgress(*info); });
    // Terminate reports arrive on short-lived engine threads; their work is
    // done here, on the thread that runs the batch, in the order they come.
    engine_.SetOnTerminate([this](TCustomFFmpegVCL*, const TTerminateInfo& info) {
        CallInMainThread([this, &info] { OnTerminate(info); });
    });
    const int taskCount = engine_.TaskCount();
    const int jobs = std::clamp(request_.Jobs, 1, taskCount);
    startOfTask_.assign(static_cast<size_t>(taskCount), Clock::time_point{});
    std::fill_n(startOfTask_.begin(), jobs, Clock::now());
    nextToStart_ = jobs;
    engine_.StartTask(jobs);
    bool stopping = false;
    while (!batchDone_) {
        dispatcher_.WaitAndProcess(100);
        if (stop.load() && !stopping) {
            stopping = true;
            // Waits while serving the reports of the stopped tasks.
            engine_.StopTasks(true);
        }
    }
}

int TRunner::FileOfTask(int task) const {
    if (task < 0 || task >= static_cast<int>(fileOfTask_.size()))
        return -1;
    return fileOfTask_[static_cast<size_t>(task)];
}

void TRunner::OnProgress(const TProgressInfo& info) {
    const int file = FileOfTask(info.Task);
    if (file < 0)
        return;
    TProgressState state;
    state.File = file;
    state.FileCount = static_cast<int>(results_.size());
    state.Source = request_.Files[static_cast<size_t>(file)];
    state.PositionUs = info.Position;
    state.LengthUs = info.Length;
    state.FramesPerSecond = info.FrameRateNow;
    const Clock::time_point start = startOfTask_[static_cast<size_t>(info.Task)];
    if (start != Clock::time_point{}) {
        const int64_t elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        state.Speed = SpeedAgainstRealTime(info.Position, elapsedUs);
        // The engine reports 0 during the first second; the count of frames
        // over the time taken tells the rate from the start.
        if (info.FrameCount >= 0)
            state.FramesPerSecond = FramesPerSecond(info.FrameCount, elapsedUs, info.FrameRateNow);
    }
    observer_.Progress(state);
}

void TRunner::OnTerminate(const TTerminateInfo& info) {
    if (info.Task < 0) {
        batchDone_ = true;
        return;
    }
    if (nextToStart_ < static_cast<int>(startOfTask_.size()))
        startOfTask_[static_cast<size_t>(nextToStart_++)] = Clock::now();
    const int file = FileOfTask(info.Task);
    if (file < 0 || ended_[static_cast<size_t>(file)])
        return;
    if (info.Completed)
        EndFile(file, fsCompleted, {});
    else if (info.Failed)
        EndFile(file, fsFailed, info.ErrorMessage);
    else
        EndFile(file, fsStopped, {});
}

} // namespace

std::vector<TFileResult> RunConversions(const TConvertRequest& request, IBatchObserver& observer,
                                        const std::atomic<bool>& stopRequested,
                                        const TRunSettings& settings) {
    TRunner runner(request, observer, settings);
    return runner.Run(stopRequested);
}

std::string CheckRequestOptions(const TConvertRequest& request) {
    TChosenOptions chosen;
    chosen.ChosenProfile = request.Profile;
    TOptionsModel model(chosen);
    model.Show();
    if (model.OptionSet() == nullptr)
        return "profile " + std::to_string(request.Profile) + " has no options";
    return ApplyRequestOptions(model, request);
}

} // namespace kx::cli

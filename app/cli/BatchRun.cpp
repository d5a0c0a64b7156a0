/*
 * Runs a request's files through a batch queue on the calling thread. A TRunner adds the files one
 * by one through a TBatchHost, which answers the queue's add step from the request, and records
 * which queue row holds which file. Run then starts the queue and pumps the dispatcher until the
 * queue is idle, while the queue's row callbacks fill the results and pass progress and ends to
 * the observer. Plan adds the files the same way but only reads the queue's estimates.
 * CheckRequestOptions tries the settings on a throwaway options model with no file.
 */
#include "app/cli/BatchRun.h"

#include <algorithm>
#include <filesystem>

#include "app/cli/BatchHost.h"
#include "app/cli/ChoiceNames.h"
#include "app/queue/BatchQueue.h"
#include "engine/FFmpegVCL.h"
#include "media/FileKind.h"
#include "platform/FileUtils.h"
#include "platform/Cores.h"
#include "platform/MainThread.h"
#include "profiles/EngineBindings.h"

namespace kx::cli {
namespace {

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

// A dry run tells its files at the end, all at once.
class TSilentObserver : public IBatchObserver {
public:
    void Progress(const TProgressState&) override {}
    void FileEnded(int, const TFileResult&) override {}
};

// The batch's news for the command line: the queue's rows are the files
// that could be added, in request order; rows never move or go here.
class TRunner : public IQueueObserver {
public:
    // Every result starts with its source path and the default status fsStopped. The runner
    // registers as the queue's observer last, once the results exist.
    TRunner(const TConvertRequest& request, IBatchObserver& observer, const TRunSettings& settings)
        : request_(request), observer_(observer), results_(request.Files.size()) {
        host_.SetEcho(settings.EchoLog);
        // Only a clip request gives the options model a duration source, backed by
        // durationEngine_; otherwise that engine stays unused.
        if (request.HasClip)
            model_.SetDurationSource(EngineDurationSource(durationEngine_));
        for (size_t i = 0; i < results_.size(); ++i)
            results_[i].Source = request.Files[i];
        queue_.AddObserver(this);
    }

    // The dry run: every file added, none converted.
    std::vector<TFileResult> Plan(TDryRunTotals& totals) {
        std::error_code ignored;
        std::filesystem::create_directories(request_.OutputFolder, ignored);
        // A flag that is never set lets AddFiles go through every file.
        const std::atomic<bool> never{false};
        AddFiles(never);
        for (int row = 0; row < queue_.RowCount(); ++row) {
            const int file = FileOfRow(row);
            TFileResult& result = results_[static_cast<size_t>(file)];
            result.Output = queue_.Row(row).OutputFile;
            result.EstimatedBytes = queue_.EstimatedRowBytes(row);
            result.EstimatedSeconds = queue_.EstimatedRowSeconds(row);
            result.Status = fsCompleted;
        }
        totals.EstimatedBytes = queue_.EstimatedBatchBytes();
        // The batch time depends on how many files run at once, so it takes the same job count a
        // real run uses.
        totals.EstimatedSeconds = queue_.EstimatedBatchSeconds(Jobs());
        totals.FreeBytes = FolderFreeBytes(request_.OutputFolder);
        return results_;
    }

    std::vector<TFileResult> Run(const std::atomic<bool>& stop) {
        // Outputs are checked when a file is added, so their folder must exist by then.
        std::error_code ignored;
        std::filesystem::create_directories(request_.OutputFolder, ignored);
        AddFiles(stop);
        if (!stop.load() && !fileOfRow_.empty())
            Convert(stop);
        // Files the adds skipped after a stop, and files whose task never reported an end, are
        // ended stopped here, so in a run each file reaches the observer once.
        for (size_t file = 0; file < results_.size(); ++file)
            if (!ended_[file])
                EndFile(static_cast<int>(file), fsStopped, {});
        return results_;
    }

    void RowChanged(int row, bool progress) override;
    void RowEnded(int row, const TTerminateInfo& info) override;

private:
    void AddFiles(const std::atomic<bool>& stop);
    void Convert(const std::atomic<bool>& stop);
    // Automatic: one file per core (the queue takes no more than it has files).
    int Jobs() const { return request_.Jobs > 0 ? request_.Jobs : std::min(AvailableCores(), 10); }
    int FileOfRow(int row) const;
    void EndFile(int file, TFileStatus status, std::string message);

    const TConvertRequest& request_;
    IBatchObserver& observer_;
    TQueueDispatcher dispatcher_;
    // Declared after dispatcher_ and before queue_, so the dispatcher is installed before the
    // queue exists. Members are destroyed in reverse order, so it stays installed until the host,
    // model and queue are gone.
    TDispatcherScope dispatcherScope_{dispatcher_};
    TBatchQueue queue_;
    TFFmpegVCL durationEngine_; // the options window's own component, for --clip
    TOptionsModel model_{queue_.Chosen()};
    TBatchHost host_{request_, model_};

    std::vector<TFileResult> results_;
    // Sized from results_.size(), which works only because results_ is declared, and so
    // constructed, before this member.
    std::vector<bool> ended_ = std::vector<bool>(results_.size(), false);
    std::vector<int> fileOfRow_; // list row -> file
};

// Status and message are set before the observer is told, so it sees the final result. ended_
// keeps RowEnded and Run from ending the file a second time.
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
        // A folder, a FIFO or a device: refused before anything opens it.
        if (const std::string reason = NonRegularFileReason(path); !reason.empty()) {
            EndFile(file, fsFailed, reason);
            continue;
        }
        if (!WideFileExists(path)) {
            EndFile(file, fsFailed, "no such file");
            continue;
        }
        host_.BeginFile(path);
        // One added file means one new row, whose index is fileOfRow_.size() before the push.
        if (queue_.AddOneFile(host_) == 1) {
            fileOfRow_.push_back(file);
            continue;
        }
        const std::string why = host_.FailureText();
        EndFile(file, fsFailed, why.empty() ? "could not be added" : why);
    }
}

void TRunner::Convert(const std::atomic<bool>& stop) {
    TBatchSettings settings;
    settings.OutputFolder = request_.OutputFolder;
    settings.ExistingFile = request_.ExistingFile;
    settings.SimultaneousFiles = Jobs();
    settings.CodecThreads = request_.Threads;
    settings.Log = &host_;
    // If the start fails, nothing ran, and Run then ends every added file as stopped.
    if (!queue_.Start(settings))
        return;
    // stopping makes sure Stop is called once, even though the loop goes on until the queue is
    // idle.
    bool stopping = false;
    while (queue_.Phase() != bpIdle) {
        // Checked before waiting: a stop that came while the start rebuilt
        // the tasks stops them at once.
        if (stop.load() && !stopping) {
            stopping = true;
            // Waits while serving the reports of the stopped tasks.
            queue_.Stop();
            continue;
        }
        // The wait is bounded by 100, so the stop flag is read again even when no report arrives.
        // The queue's reports are served here, on this thread.
        dispatcher_.WaitAndProcess(100);
    }
}

int TRunner::FileOfRow(int row) const {
    if (row < 0 || row >= static_cast<int>(fileOfRow_.size()))
        return -1;
    return fileOfRow_[static_cast<size_t>(row)];
}

// The start gives each row the output name of its task.
void TRunner::RowChanged(int row, bool progress) {
    const int file = FileOfRow(row);
    if (file < 0)
        return;
    const TBatchRow& data = queue_.Row(row);
    results_[static_cast<size_t>(file)].Output = data.OutputFile;
    if (!progress)
        return;
    TProgressState state;
    state.File = file;
    state.FileCount = static_cast<int>(results_.size());
    state.Source = request_.Files[static_cast<size_t>(file)];
    state.PositionUs = data.PositionUs;
    state.LengthUs = data.LengthUs;
    state.FramesPerSecond = data.FramesPerSecond;
    state.Speed = data.Speed;
    state.BatchSecondsLeft = queue_.BatchSecondsLeft();
    observer_.Progress(state);
}

void TRunner::RowEnded(int row, const TTerminateInfo& info) {
    const int file = FileOfRow(row);
    // A file already ended is ignored, so a second end report changes nothing.
    if (file < 0 || ended_[static_cast<size_t>(file)])
        return;
    results_[static_cast<size_t>(file)].Output = queue_.Row(row).OutputFile;
    if (info.Completed) {
        TFileResult& result = results_[static_cast<size_t>(file)];
        result.InputEndedEarly = info.InputEndedEarly;
        result.InputEndUs = info.InputEndUs;
        result.Warning = info.WarningMessage;
        result.Verified = info.Verified;
        result.VerifyProblem = info.VerifyProblem;
        if (!info.VerifyProblem.empty())
            EndFile(file, fsVerifyFailed, info.VerifyProblem);
        else
            EndFile(file, fsCompleted, {});
    } else if (info.Failed) {
        EndFile(file, fsFailed, info.ErrorMessage);
    } else if (!info.KeptOutput.empty()) {
        EndFile(file, fsStopped, "a file of the output's name existed and was left as it was");
    } else {
        EndFile(file, fsStopped, {});
    }
}

} // namespace

std::vector<TFileResult> RunConversions(const TConvertRequest& request, IBatchObserver& observer,
                                        const std::atomic<bool>& stopRequested,
                                        const TRunSettings& settings) {
    TRunner runner(request, observer, settings);
    return runner.Run(stopRequested);
}

std::vector<TFileResult> PlanConversions(const TConvertRequest& request, TDryRunTotals& totals,
                                         const TRunSettings& settings) {
    TSilentObserver silent;
    // The dry run's files are told only through the returned results.
    TRunner runner(request, silent, settings);
    return runner.Plan(totals);
}

std::string CheckRequestOptions(const TConvertRequest& request) {
    TChosenOptions chosen;
    chosen.ChosenProfile = request.Profile;
    // Built from fresh chosen options with only the profile set, so no file and no queue are
    // involved.
    TOptionsModel model(chosen);
    model.Show();
    if (model.OptionSet() == nullptr)
        return "profile " + std::to_string(request.Profile) + " has no options";
    return ApplyRequestOptions(model, request);
}

} // namespace kx::cli

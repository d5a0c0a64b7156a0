/*
 * Runs the life of a conversion task: cleanup of its file records, claiming a run and starting it
 * on the caller's thread or on a worker thread, stopping, pausing, closing and verifying outputs,
 * and the texts reported afterwards. A run goes BeginConversion, ClaimStart, RunConversion (open,
 * transcode, close encoders and decoders, release, verify), then FinishTask, which calls
 * OnTerminate. runMutex_ guards the start and stop flags, errorMutex_ guards the texts read after
 * a run, and one process-wide mutex guards every task's preview flags and previewer. TFFmpeg adds
 * per-file options and probers, and TFFmpegList holds the tasks and passes pause, resume, stop and
 * preview flags to each of them.
 */
#include "engine/detail/FFmpeg.h"
#include "engine/detail/OutputWriting.h"
#include "engine/FFmpegVCL.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "platform/FileUtils.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"
#include "media/UnicodeProtocol.h"
#include "probe/AVProbe.h"
#include "probe/detail/ProbeContext.h"

namespace kx {

namespace {

bool LibrariesReady() {
    return FFLoader().Loaded(EngineLibraries);
}

std::string NextWorkerName() {
    static std::atomic<unsigned> counter{0};
    // The counter wraps at 1000, so the longest name, "eng/task999", is 11 characters and stays
    // inside the 15 that NameThisThread keeps.
    return Format("eng/task%u", counter++ % 1000);
}

void NameThisThread(const std::string& name) {
    // Linux rejects thread names longer than 15 characters plus the terminator, so the name is cut
    // to 15 rather than the call failing.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// Joins a finished thread; a thread cannot join itself, so it is let go then.
void JoinOrRelease(std::thread& thread) {
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

} // namespace

// ---- file records -------------------------------------------------------------------

TInputFile::~TInputFile() {
    // A record whose input was never opened holds no context and closes nothing.
    if (Context != nullptr)
        CloseInputURL(&Context);
}

TOutputStream::~TOutputStream() {
    if (Enc != nullptr) {
        // FFmpeg leaves stats_in to its user, so it is freed here before the codec context goes.
        lav::av_freep(&Enc->stats_in);
        lav::avcodec_free_context(&Enc);
    }
}

TOutputFile::~TOutputFile() {
    if (Context == nullptr)
        return;
    // Still open only when the run was cut short: nothing of it is kept.
    if (Context->pb != nullptr && (Context->oformat->flags & AVFMT_NOFILE) == 0)
        CloseOutputForWriting(*this, oeDiscard);
    Streams.clear();
    lav::avformat_free_context(Context);
    Context = nullptr;
}

// Unlike the destructor, this frees the context without closing or discarding any output file it
// still has open.
void TOutputFile::ForgetContext() {
    Streams.clear();
    if (Context != nullptr)
        lav::avformat_free_context(Context);
    Context = nullptr;
}

// ---- global pieces --------------------------------------------------------------------

std::mutex& PreviewFlagsLock() {
    // A single lock for all tasks lets TFFmpegList::SetPreviewFlags change many tasks' flags in
    // one hold.
    static std::mutex lock;
    return lock;
}

void ApplyThreadPriority(TThreadPriority priority) {
    // SCHED_IDLE takes a static priority of 0, hence the zeroed sched_param.
    if (priority == tpIdle) {
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        return;
    }
    // Linux keeps a nice value per thread; PRIO_PROCESS with the thread id sets this thread's.
    static constexpr int NiceOf[] = {19, 19, 10, 0, -5, -10, -15};
    // Indexed by the enum's order: tpLowest gives 19, tpNormal 0, tpTimeCritical -15; the tpIdle
    // entry is never read, because that case returned above.
    const int nice = NiceOf[priority];
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    // Raising the priority needs privileges; without them the thread stays as it is.
    setpriority(PRIO_PROCESS, tid, nice);
}

// ---- task life cycle --------------------------------------------------------------------

TCustomFFmpeg::TCustomFFmpeg(int maxFiles) : maxFiles_(maxFiles) {
    // maxFiles sizes the per-input table of time scales here and, in TFFmpeg, the option arrays.
    Assert(maxFiles >= 1 && maxFiles <= 512);
    inputTimeScales_.resize(maxFiles);
}

TCustomFFmpeg::~TCustomFFmpeg() {
    // The stop does not wait here: JoinThreads does the waiting for both threads before anything
    // is released.
    RequestStop(false);
    JoinThreads();
    ReleaseResources();
}

void TCustomFFmpeg::JoinThreads() {
    // Waiting on the events before joining lets a main-thread caller keep handling messages, which
    // a bare join would block.
    WaitPumping(conversionDone_);
    WaitPumping(terminationDone_);
    JoinOrRelease(worker_);
    JoinOrRelease(terminateThread_);
}

void TCustomFFmpeg::PrepareTask() {
    // Without the libraries loaded, the task is left as it is.
    if (!LibrariesReady())
        return;
    ReleaseResources();
    ResetBuild();
    running_ = false;
    stopRequest_ = false;
    completed_ = false;
    terminated_ = false;
    failed_ = false;
    inputEndedEarly_ = false;
    {
        std::lock_guard<std::mutex> lock(errorMutex_);
        warningText_.clear();
        inputEndUs_ = -1;
    }
}

void TCustomFFmpeg::ResetBuild() {
    FreeOptionContexts(optionContexts_);
    outputs_.clear();
    BeforeInputsClosed();
    inputs_.clear();
    ResetSettings();
    totalLengthUs_ = -1;
    streamMaps_.clear();
    metaDataMaps_.clear();
    // Each input's per-stream time scales go back to zero.
    std::fill(inputTimeScales_.begin(), inputTimeScales_.end(), std::array<double, MaxStreams>{});
    joining_ = false;
    usingFilters_ = false;
    // The option contexts are made anew with the scaler flags of the settings just reset, so
    // ResetSettings must run first.
    AllocOptionContexts(optionContexts_, settings_.ScalerFlags);
}

void TCustomFFmpeg::ResetSettings() {
    ::kx::ResetSettings(settings_);
}

std::string TCustomFFmpeg::ErrorText() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return errorText_;
}

int64_t TCustomFFmpeg::InputEndUs() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return inputEndUs_;
}

std::string TCustomFFmpeg::WarningText() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return warningText_;
}

// The first input that ended early is the one reported.
void TCustomFFmpeg::NoteInputEndedEarly(int64_t reachedUs, const std::string& warning) {
    Log(this, llWarning, warning);
    // exchange sets the flag and returns its old value in one step, so only the first of
    // concurrent callers records its time and text; every caller still logs.
    if (inputEndedEarly_.exchange(true))
        return;
    std::lock_guard<std::mutex> lock(errorMutex_);
    inputEndUs_ = reachedUs;
    warningText_ = warning;
}

void TCustomFFmpeg::Fail(const std::string& message) {
    Log(this, llQuiet, message);
    {
        std::lock_guard<std::mutex> lock(errorMutex_);
        errorText_ = message;
    }
    failed_ = true;
}

int TCustomFFmpeg::PreviewFlags() const {
    std::lock_guard<std::mutex> lock(PreviewFlagsLock());
    return previewFlags_;
}

void TCustomFFmpeg::SetPreviewFlags(int flags) {
    // dropped is declared before the guard, so it is destroyed after the guard unlocks, and any
    // previewer handed out is freed outside the lock.
    std::shared_ptr<TPreviewer> dropped; // freed after the lock is left
    std::lock_guard<std::mutex> lock(PreviewFlagsLock());
    dropped = SetPreviewFlagsLocked(flags);
}

std::shared_ptr<TPreviewer> TCustomFFmpeg::SetPreviewFlagsLocked(int flags) {
    previewFlags_ = flags;
    // While previewing stays on, the previewer is kept; turning it off hands the previewer out,
    // and previewer_ is left empty.
    if ((flags & pfPreview) != 0)
        return nullptr;
    return std::move(previewer_);
}

std::shared_ptr<TPreviewer> TCustomFFmpeg::PreviewerToShow() {
    std::lock_guard<std::mutex> lock(PreviewFlagsLock());
    if ((previewFlags_ & pfPreview) == 0)
        return nullptr;
    // The previewer is made on the first call that finds previewing on and is reused afterwards.
    if (previewer_ == nullptr)
        previewer_ = std::make_shared<TPreviewer>();
    return previewer_;
}

void TCustomFFmpeg::StopPreviewer() {
    std::shared_ptr<TPreviewer> dropped;
    std::lock_guard<std::mutex> lock(PreviewFlagsLock());
    dropped = SetPreviewFlagsLocked(previewFlags_ & ~pfPreview);
}

// ---- running ------------------------------------------------------------------------------

int TCustomFFmpeg::ClaimStart(std::string& why) {
    std::lock_guard<std::mutex> lock(runMutex_);
    // Returns 0 while a run is going or the task has ended or is ending. Returns -1 when inputs or
    // outputs are missing, marking termination as started so that neither a second start nor
    // StopTask begins it again. Returns 1 after marking the task as running.
    if (running_ || terminated_ || terminateStarted_)
        return 0;
    if (outputs_.empty() || inputs_.empty()) {
        why = outputs_.empty() ? "At least one output file must be specified"
                               : "At least one input file must be specified";
        terminateStarted_ = true;
        return -1;
    }
    running_ = true;
    stopRequest_ = false;
    completed_ = false;
    terminated_ = false;
    return 1;
}

bool TCustomFFmpeg::BeginConversion(bool threaded, TThreadPriority priority) {
    std::string why;
    const int claim = ClaimStart(why);
    if (claim == 0)
        return false;
    if (claim < 0) {
        ReleaseResources();
        Fail(why);
        FinishTask();
        return false;
    }
    // Rearming clears an Abort left by an earlier stop, which would otherwise let Pass through
    // from the start.
    pauseGate_.Rearm();
    if (!threaded) {
        RunConversion();
        // Without a thread the run has finished here, so false means nothing is left running, as
        // on failure.
        return false;
    }
    conversionDone_.Reset(); // before the thread starts, so that a waiting stop sees it
    hasWorker_ = true;
    worker_ = std::thread([this, priority, name = NextWorkerName()] {
        NameThisThread(name);
        ApplyThreadPriority(priority);
        RunConversion();
        conversionDone_.Set();
    });
    return true;
}

void TCustomFFmpeg::RunConversion() {
    // Each step has its own try, so a throw in one still lets the later cleanup steps and
    // FinishTask run; every throw goes through Fail, and the last one's text is the one kept.
    auto guarded = [this](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            Fail(e.what());
        }
    };
    std::vector<TOutputExpectation> expected;
    guarded([this, &expected] {
        completed_ = false;
        verified_ = false;
        writtenLengthUs_ = -1;
        {
            std::lock_guard<std::mutex> lock(errorMutex_);
            verifyProblem_.clear();
        }
        OpenFilesForRun();
        Transcode();
        // A stop request during the run leaves completed_ false, so no output is verified.
        completed_ = !stopRequest_;
        if (completed_)
            expected = ExpectedOutputs(outputs_, writtenLengthUs_);
    });
    guarded([this] { openedEncoders_.CloseAll(); });
    guarded([this] { openedDecoders_.CloseAll(); });
    guarded([this] { ReleaseResources(); });
    guarded([this, &expected] {
        if (completed_ && !failed_)
            VerifyOutputs(expected);
    });
    guarded([this] { FinishTask(); });
}

void TCustomFFmpeg::VerifyOutputs(const std::vector<TOutputExpectation>& expected) {
    // Checking stops at the first problem; its text is kept and verified_ stays false.
    for (const TOutputExpectation& output : expected) {
        const std::string problem = CheckOutput(output);
        if (problem.empty())
            continue;
        Log(this, llError, "Verification failed: " + output.FileName + ": " + problem);
        std::lock_guard<std::mutex> lock(errorMutex_);
        verifyProblem_ = output.FileName + ": " + problem;
        return;
    }
    verified_ = true;
}

std::string TCustomFFmpeg::VerifyProblem() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return verifyProblem_;
}

void TCustomFFmpeg::FinishTask() {
    // OnTerminate runs after the flags mark the task as over, on whichever thread finished the
    // task.
    running_ = false;
    terminated_ = true;
    hasWorker_ = false;
    if (OnTerminate)
        OnTerminate(this);
}

void TCustomFFmpeg::RequestStop(bool wait) {
    {
        std::lock_guard<std::mutex> lock(runMutex_);
        stopRequest_ = true;
    }
    pauseGate_.Abort(); // a paused worker must get to see the request
    // Only a threaded run has conversionDone_ to wait for; a run on the caller's thread is not
    // waited on.
    if (wait && hasWorker_)
        WaitPumping(conversionDone_);
}

void TCustomFFmpeg::StopTask(bool wait) {
    bool startTerminate = false;
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(runMutex_);
        running = running_;
        // A task that never started still gets exactly one terminate: the first stop runs
        // FinishTask on a thread of its own, and terminateStarted_ keeps a later stop or start
        // from doing it again.
        if (!running && !terminated_ && !terminateStarted_) {
            terminateStarted_ = true;
            startTerminate = true;
        }
    }
    if (running) {
        RequestStop(wait);
        return;
    }
    if (!startTerminate)
        return;
    terminationDone_.Reset();
    terminateThread_ = std::thread([this] {
        NameThisThread("eng/term");
        TerminateUnstarted();
        terminationDone_.Set();
    });
    if (wait)
        WaitPumping(terminationDone_);
}

void TCustomFFmpeg::TerminateUnstarted() {
    try {
        FinishTask();
    } catch (const std::exception& e) {
        Log(this, llError, e.what());
    }
}

void TCustomFFmpeg::Pause() {
    // A run on the caller's thread has no worker and cannot be paused.
    if (hasWorker_)
        pauseGate_.Close();
}

void TCustomFFmpeg::Resume() {
    pauseGate_.Open();
}

// ---- resources ----------------------------------------------------------------------------

void TCustomFFmpeg::ReleaseResources() {
    if (!LibrariesReady())
        return;
    FreeOptionContexts(optionContexts_);
    // Transcode resources go before the outputs are closed, and the inputs are cleared last, after
    // BeforeInputsClosed has let the probers go.
    ReleaseTranscodeResources();
    CloseOutputs();
    outputs_.clear();
    BeforeInputsClosed();
    inputs_.clear();
    ResetBitmapConverter(hookConverter_);
    ResetBitmapConverter(previewConverter_);
}

void TCustomFFmpeg::CloseOutputs() {
    std::vector<TOutputFile*> seen; // joined outputs share one file: close it once
    for (const auto& output : outputs_) {
        if (std::find(seen.begin(), seen.end(), output.get()) != seen.end())
            continue;
        seen.push_back(output.get());
        AVFormatContext* oc = output->Context;
        if (oc == nullptr || (oc->oformat->flags & AVFMT_NOFILE) != 0 || oc->pb == nullptr)
            continue;
        const bool failedBefore = failed_;
        // The ending is chosen per file: discard after a failure, stopped after a stop request,
        // else complete. failed_ is read again for each file, so after one file fails to close,
        // the files after it are discarded.
        const TOutputEnd end = failedBefore ? oeDiscard : StopRequested() ? oeStopped : oeComplete;
        const TOutputClosing closing = CloseOutputForWriting(*output, end);
        // A close error is recorded only when nothing had failed before, so the first error text
        // stays.
        if (closing.Error < 0 && !failedBefore)
            Fail(MediaErrorText(output->FileName, closing.Error));
        if (closing.Removed)
            NoteRemovedOutput(output->FileName);
        if (!closing.KeptAs.empty())
            NoteKeptOutput(*output, closing.KeptAs);
    }
}

// A stopped run's partial output went beside the file of its name, which stays.
void TCustomFFmpeg::NoteKeptOutput(TOutputFile& output, const std::string& keptAs) {
    Log(this, llInfo,
        "Stopped: " + output.FileName + " is left as it was, the partial output is " + keptAs);
    // From here on, the record's FileName names the partial file for anything that reads it.
    output.FileName = keptAs;
    std::lock_guard<std::mutex> lock(errorMutex_);
    keptOutput_ = keptAs;
}

std::string TCustomFFmpeg::KeptOutput() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return keptOutput_;
}

void TCustomFFmpeg::NoteRemovedOutput(const std::string& fileName) {
    Log(this, llInfo, "Removed the incomplete output " + fileName);
    std::lock_guard<std::mutex> lock(errorMutex_);
    // The notice is appended to the error text rather than replacing it.
    errorText_ += IncompleteOutputRemoved;
}

// ---- TFFmpeg ----------------------------------------------------------------------------------

TFFmpeg::TFFmpeg(int maxFiles) : TCustomFFmpeg(maxFiles) {
    inputOptions_.resize(maxFiles);
    outputOptions_.resize(maxFiles);
}

TFFmpeg::~TFFmpeg() {
    // The probers look at the input contexts: let them go before the base closes the inputs.
    RequestStop(false);
    JoinThreads();
    probers_.clear();
}

void TFFmpeg::AttachProber(int index) {
    // The list grows on demand; slots in between stay null, and Prober returns nullptr for them as
    // it does for indexes out of range.
    if (static_cast<int>(probers_.size()) <= index)
        probers_.resize(index + 1);
    probers_[index] = std::make_unique<TAVProbe>();
    AttachFormatContext(*probers_[index], Input(index).Context);
}

TAVProbe* TFFmpeg::Prober(int index) const {
    return index >= 0 && index < static_cast<int>(probers_.size()) ? probers_[index].get()
                                                                   : nullptr;
}

void TFFmpeg::BeforeInputsClosed() {
    probers_.clear();
}

void TFFmpeg::StoreInputOptions(int index, const TInputOptions& options) {
    // at throws std::out_of_range for an index at or past maxFiles.
    inputOptions_.at(index) = options;
}

void TFFmpeg::StoreOutputOptions(int index, const TOutputOptions& options) {
    outputOptions_.at(index) = options;
}

void TFFmpeg::ResetOutputOptionsAt(int index) {
    ResetOutputOptions(outputOptions_.at(index));
}

// ---- TFFmpegList --------------------------------------------------------------------------------

TFFmpegList::TFFmpegList() = default;
TFFmpegList::~TFFmpegList() = default;

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> task) {
    tasks_.push_back(std::move(task));
    return Count() - 1;
}

void TFFmpegList::Clear() {
    tasks_.clear();
}

void TFFmpegList::Delete(int index) {
    // Deleting moves each later task down one index.
    tasks_.erase(tasks_.begin() + index);
}

TFFmpeg* TFFmpegList::Get(int index) const {
    return tasks_.at(index).get();
}

// Returns -1 for a task that is not in the list.
int TFFmpegList::IndexOf(const TCustomFFmpeg* task) const {
    for (int i = 0; i < Count(); ++i)
        if (tasks_[i].get() == task)
            return i;
    return -1;
}

void TFFmpegList::PauseAll() {
    for (auto& task : tasks_)
        task->Pause();
}

void TFFmpegList::ResumeAll() {
    for (auto& task : tasks_)
        task->Resume();
}

void TFFmpegList::StopAll(bool wait) {
    for (auto& task : tasks_)
        task->StopTask(wait);
}

void TFFmpegList::SetPreviewFlags(int flags, bool set) {
    std::vector<std::shared_ptr<TPreviewer>> dropped; // freed after the lock is left
    std::lock_guard<std::mutex> lock(PreviewFlagsLock());
    for (auto& task : tasks_) {
        // set adds the bits and otherwise clears them, per task: with flags 2 and a task at 3,
        // setting gives 3 and clearing gives 1.
        const int now = set ? (task->previewFlags_ | flags) : (task->previewFlags_ & ~flags);
        dropped.push_back(task->SetPreviewFlagsLocked(now));
    }
}

} // namespace kx

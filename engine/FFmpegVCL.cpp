// The engine component: properties and building tasks.
#include "engine/FFmpegVCL.h"
#include "engine/detail/EngineEvents.h"
#include "engine/detail/FFmpeg.h"
#include "engine/detail/TaskRunner.h"

#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "probe/AVProbe.h"
#include "probe/detail/ProbeContext.h"

namespace kx {

namespace {

// The facts of the file the prober holds, when it read the file the task is
// about to open as the task would read it, and the file has not changed since.
std::optional<TInputFacts> ProberFacts(const TAVProbe& prober, const std::string& fileName,
                                       const TCustomFFmpeg& task) {
    // Facts are reused only from a prober that owns its context, was opened without a forced
    // format, has an open stamp, holds this same file name and read the file as the task would; on
    // any mismatch the task reads the file itself.
    const AVFormatContext* probed = FormatContextOf(prober);
    if (probed == nullptr || !prober.OwnsContext() || !prober.InputFormatName().empty() ||
        !prober.OpenedStamp() || prober.FileName() != fileName || !task.ReadsLike(probed))
        return std::nullopt;
    // The stamp is taken again, so a file changed since the prober opened it is read anew; a file
    // with no stamp now also differs from the prober's stamp.
    const std::optional<TFileStamp> now = FileStampOf(fileName);
    if (now != prober.OpenedStamp())
        return std::nullopt;
    return InputFactsOf(probed, fileName, now);
}

// What was read of the file already: by an earlier task for the same file
// and options, or by the prober just now.
TFFmpeg::TFactsSource KnownFacts(const TAVProbe& prober, const std::string& fileName,
                                 const TInputOptions* options) {
    // The prober is captured by reference and the name by value, so the returned source must not
    // outlive the prober. Facts kept from an earlier task are tried first, the prober second.
    return [&prober, fileName, options](const TCustomFFmpeg& task) {
        std::optional<TInputFacts> facts = KnownInputFacts(fileName, options);
        if (!facts)
            facts = ProberFacts(prober, fileName, task);
        return facts;
    };
}

} // namespace

TCustomFFmpegVCL::TCustomFFmpegVCL(TFFBaseComponent* owner)
    : TFFBaseComponent(owner), prober_(std::make_unique<TAVProbe>(this)),
      events_(std::make_unique<TEngineEvents>(*this, tasks_)),
      runner_(std::make_unique<TTaskRunner>(*this, tasks_, *events_)) {}

TCustomFFmpegVCL::~TCustomFFmpegVCL() {
    // Handlers are cleared first, so no event reaches the owner while tasks are stopped and
    // destroyed; terminate threads are then waited for.
    events_->ClearHandlers();
    runner_->Stop(true);
    tasks_.Clear();
    events_->ReapTerminateThreads(true);
}

// ---- properties --------------------------------------------------------------------------

void TCustomFFmpegVCL::SetPreview(bool value) {
    preview_ = value;
    tasks_.SetPreviewFlags(pfPreview, value);
}

void TCustomFFmpegVCL::SetPreviewBitmap(bool value) {
    previewBitmap_ = value;
    tasks_.SetPreviewFlags(pfPreviewBitmap, value);
}

void TCustomFFmpegVCL::SetProgressInterval(int milliseconds) {
    // Intervals have a floor of 100 ms: 50 becomes 100, and 250 stays 250.
    progressInterval_ = milliseconds <= 100 ? 100 : milliseconds;
}

bool TCustomFFmpegVCL::TriggerEventInMainThread() const {
    return events_->TriggerInMainThread();
}

void TCustomFFmpegVCL::SetTriggerEventInMainThread(bool value) {
    events_->SetTriggerInMainThread(value);
}

void TCustomFFmpegVCL::SetOnProgress(TProgressEvent handler) {
    events_->SetOnProgress(std::move(handler));
}

void TCustomFFmpegVCL::SetOnTerminate(TTerminateEvent handler) {
    events_->SetOnTerminate(std::move(handler));
}

void TCustomFFmpegVCL::SetOnCustomHook(TCustomHookEvent handler) {
    events_->SetOnCustomHook(std::move(handler));
}

void TCustomFFmpegVCL::SetOnPreviewBitmap(TPreviewBitmapEvent handler) {
    events_->SetOnPreviewBitmap(std::move(handler));
}

// ---- libraries ------------------------------------------------------------------------------

void TCustomFFmpegVCL::AdoptProber(std::unique_ptr<TAVProbe> prober) {
    GuardNotWorking("AdoptProber");
    // A null prober is ignored, and the current one is kept.
    if (prober)
        prober_ = std::move(prober);
}

bool TCustomFFmpegVCL::LibrariesLoaded() const {
    return FFLoader().Loaded(EngineLibraries);
}

bool TCustomFFmpegVCL::LoadLibraries(const std::string& libraryFolder) {
    TFFmpegLoader& loader = FFLoader();
    loader.SetLibraryPath(libraryFolder);
    if (loader.Load(EngineLibraries))
        return true;
    lastErrorText_ = loader.LastErrorMessage();
    return false;
}

bool TCustomFFmpegVCL::Working() const {
    return runner_->Working();
}

void TCustomFFmpegVCL::GuardNotWorking(const char* operation) const {
    if (runner_->Working())
        throw Exception(Format("Cannot %s while working.", operation));
}

// ---- tasks ------------------------------------------------------------------------------------

void TCustomFFmpegVCL::InstallCallbacks(TFFmpeg& task) {
    task.OnProgress = [this](TCustomFFmpeg* t, int input, int frames, int fps, float q, float kbit,
                             int64_t bytes, int64_t positionUs, int64_t lengthUs) {
        HandleProgress(t, input, frames, fps, q, kbit, bytes, positionUs, lengthUs);
    };
    task.OnTerminate = [this](TCustomFFmpeg* t) { HandleTerminate(t); };
}

int TCustomFFmpegVCL::AddTask(const std::string& fileName, const TInputOptions* options) {
    GuardNotWorking("AddTask");
    auto task = std::make_unique<TFFmpeg>(maxFiles_);
    try {
        prober_->CheckLibraries(); // nothing can be opened without them
        task->PrepareTask();
        task->MutableSettings().Verbosity = defaultVerbosity_;
        task->SetPreviewFlags((preview_ ? pfPreview : 0) | (previewBitmap_ ? pfPreviewBitmap : 0));
        task->OnPreviewBitmap = [this](TCustomFFmpeg* t, TBitmap24* bitmap, int frame,
                                       int64_t ptsUs) {
            HandlePreviewBitmap(t, bitmap, frame, ptsUs);
        };
        // On failure, nothing is added, -1 is returned, and the task is destroyed with its
        // unique_ptr.
        if (!task->AddInputRecord(fileName, options, KnownFacts(*prober_, fileName, options))) {
            lastErrorText_ = task->LastErrorText();
            return -1;
        }
        // The facts of the input just added are kept, so a later task for the same file and
        // options can skip reading it (see KnownFacts).
        KeepInputFacts(task->Input(task->InputCount() - 1).Facts, options);
        task->Park(); // a queued task holds no file; its run opens the input
        InstallCallbacks(*task);
        // The value returned is the task's index in the list.
        return tasks_.Add(std::move(task));
    } catch (const Exception& e) {
        lastErrorText_ = e.Message();
        return -1;
    }
}

bool TCustomFFmpegVCL::SetOutputFile(int taskIndex, const std::string& fileName,
                                     const TOutputOptions* options) {
    GuardNotWorking("SetOutputFile");
    TFFmpeg* task = tasks_.Get(taskIndex);
    // The limit is checked before unparking, so a full task is not touched.
    if (task->OutputCount() >= task->MaxFiles()) {
        lastErrorText_ = Format("max output files %d reached", task->MaxFiles());
        return false;
    }
    try {
        // The task is unparked only to add the output; each path below parks it again, the
        // exception path included.
        task->Unpark();
        const bool created = task->AddOutputRecord(fileName, options);
        if (!created)
            lastErrorText_ = task->LastErrorText();
        else if (options != nullptr && options->CustomHook)
            task->OnCustomHook = [this](TCustomFFmpeg* t, TBitmap24* bitmap, int frame,
                                        int64_t ptsUs, bool& writeBack, bool& stopHooking) {
                HandleCustomHook(t, bitmap, frame, ptsUs, writeBack, stopHooking);
            };
        task->Park(); // no output file, context or encoder before the task's turn
        return created;
    } catch (const Exception& e) {
        lastErrorText_ = e.Message();
        task->Park();
        return false;
    }
}

void TCustomFFmpegVCL::RemoveTask(int taskIndex) {
    GuardNotWorking("RemoveTask");
    // Each later task's index moves down one.
    tasks_.Delete(taskIndex);
}

void TCustomFFmpegVCL::ClearTasks() {
    // Clearing is allowed while the runner still counts as working, provided all of its tasks are
    // done.
    if (runner_->Working() && !runner_->AllDone())
        throw Exception("Cannot ClearTasks while working.");
    tasks_.Clear();
    lastErrorText_.clear();
    runner_->Reset();
    events_->ReapTerminateThreads(false);
}

const TInputFile* TCustomFFmpegVCL::InputOf(int taskIndex, int inputIndex) const {
    if (taskIndex < 0 || taskIndex >= TaskCount())
        return nullptr;
    const TFFmpeg* task = tasks_.Get(taskIndex);
    if (inputIndex < 0 || inputIndex >= task->InputCount())
        return nullptr;
    return &task->Input(inputIndex);
}

int64_t TCustomFFmpegVCL::InputDurationUs(int taskIndex, int inputIndex) const {
    const TInputFile* input = InputOf(taskIndex, inputIndex);
    // AV_NOPTS_VALUE marks an unknown duration, which is reported as -1, like a bad index.
    if (input == nullptr || input->Facts.DurationUs == AV_NOPTS_VALUE)
        return -1;
    return input->Facts.DurationUs;
}

} // namespace kx

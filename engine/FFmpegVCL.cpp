// The engine component: properties and building tasks.
#include "engine/FFmpegVCL.h"
#include "engine/detail/FFmpeg.h"

#include <cinttypes>
#include <cmath>
#include <ctime>

#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"
#include "probe/AVProbe.h"

namespace kx {

namespace {

// The names that SetOutputFile takes from the defaults list, not from the option text.
bool IsDefaultsName(const std::string& name) {
    for (const char* candidate : {"acodec", "vcodec", "scodec", "apre", "vpre", "spre", "s",
                                  "vfilters", "vf"})
        if (name == candidate)
            return true;
    return false;
}

std::string DefaultsValue(const TOptionPairs& list, const std::string& name) {
    for (const auto& [key, value] : list)
        if (key == name)
            return value;
    return {};
}

// The value of the first entry named `name`, which is removed; else the
// default entry "def_" + name.
std::string TakeDefault(TOptionPairs& list, const std::string& name) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == name) {
            std::string value = it->second;
            list.erase(it);
            return value;
        }
    }
    return DefaultsValue(list, "def_" + name);
}

// A duration in microseconds as the option parser reads it ("[-]S.ffffff").
std::string DurationText(int64_t us) {
    const char* sign = us < 0 ? "-" : "";
    const uint64_t magnitude = us < 0 ? 0 - static_cast<uint64_t>(us) : static_cast<uint64_t>(us);
    return Format("%s%" PRIu64 ".%06" PRIu64, sign, magnitude / 1000000, magnitude % 1000000);
}

// A local date-time (days since 1899-12-30; 0 = now) as a UTC date text.
std::string LocalDateTimeToUtcText(double localDays) {
    std::time_t utc = 0;
    if (localDays == 0) {
        utc = std::time(nullptr);
    } else {
        // Break the local date-time down and let mktime apply the time-zone bias.
        const double localSeconds = (localDays - 25569.0) * 86400.0;
        const std::time_t asIfUtc = static_cast<std::time_t>(std::llround(localSeconds));
        std::tm fields{};
        gmtime_r(&asIfUtc, &fields);
        fields.tm_isdst = -1;
        utc = mktime(&fields);
    }
    std::tm out{};
    gmtime_r(&utc, &out);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &out);
    return text;
}

} // namespace

TCustomFFmpegVCL::TCustomFFmpegVCL(TFFBaseComponent* owner)
    : TFFBaseComponent(owner), prober_(std::make_unique<TAVProbe>(this)) {}

TCustomFFmpegVCL::~TCustomFFmpegVCL() {
    {
        std::lock_guard<std::mutex> lock(handlersMutex_);
        onProgress_ = nullptr;
        onTerminate_ = nullptr;
        onCustomHook_ = nullptr;
        onPreviewBitmap_ = nullptr;
    }
    remaining_ = 0;
    tasks_.StopAll(true);
    tasks_.Clear();
    ReapTerminateThreads(true);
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
    progressInterval_ = milliseconds <= 100 ? 100 : milliseconds;
}

void TCustomFFmpegVCL::SetOnProgress(TProgressEvent handler) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    onProgress_ = std::move(handler);
}

void TCustomFFmpegVCL::SetOnTerminate(TTerminateEvent handler) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    onTerminate_ = std::move(handler);
}

void TCustomFFmpegVCL::SetOnCustomHook(TCustomHookEvent handler) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    onCustomHook_ = std::move(handler);
}

void TCustomFFmpegVCL::SetOnPreviewBitmap(TPreviewBitmapEvent handler) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    onPreviewBitmap_ = std::move(handler);
}

// ---- libraries ------------------------------------------------------------------------------

bool TCustomFFmpegVCL::LibrariesLoaded() const { return FFLoader().Loaded(EngineLibraries); }

bool TCustomFFmpegVCL::LoadLibraries(const std::string& libraryFolder) {
    TFFmpegLoader& loader = FFLoader();
    loader.SetLibraryPath(libraryFolder);
    if (loader.Load(EngineLibraries))
        return true;
    lastErrorText_ = loader.LastErrorMessage();
    return false;
}

void TCustomFFmpegVCL::GuardNotWorking(const char* operation) const {
    if (working_)
        throw Exception(Format("Cannot %s while working.", operation));
}

// ---- tasks ------------------------------------------------------------------------------------

void TCustomFFmpegVCL::InstallCallbacks(TFFmpeg& task) {
    task.OnProgress = [this](TCustomFFmpeg* t, int input, int frames, int fps, float q,
                             float kbit, int64_t bytes, int64_t positionUs, int64_t lengthUs) {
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
        if (options != nullptr)
            ApplyInputOptions(*task, fileName, *options);
        if (!task->OpenInputFile(fileName)) {
            lastErrorText_ = task->LastErrorText();
            return -1;
        }
        task->AttachProber(task->InputCount() - 1);
        task->ParkInputs(); // a queued task holds no descriptor; its run reopens the input
        InstallCallbacks(*task);
        return tasks_.Add(std::move(task));
    } catch (const Exception& e) {
        lastErrorText_ = e.Message();
        return -1;
    }
}

void TCustomFFmpegVCL::ApplyInputOptions(TFFmpeg& task, const std::string& fileName,
                                         const TInputOptions& options) {
    TInputOptions copy = options;
    if (copy.FileName.empty())
        copy.FileName = fileName;
    task.StoreInputOptions(task.InputCount(), copy);
    task.ApplyOptionLines(copy.ExtraOptions, true);
    task.ParseOption("f", copy.FormatName);
    if (copy.StartTime != NoTimestamp)
        task.ParseOption("ss", DurationText(copy.StartTime));
    if (copy.ProgramId >= 0)
        task.ParseOption("programid", Format("%d", copy.ProgramId));
}

bool TCustomFFmpegVCL::SetOutputFile(int taskIndex, const std::string& fileName,
                                     const TOutputOptions* options) {
    GuardNotWorking("SetOutputFile");
    TFFmpeg* task = tasks_.Get(taskIndex);
    if (task->OutputCount() >= task->MaxFiles()) {
        lastErrorText_ = Format("max output files %d reached", task->MaxFiles());
        return false;
    }
    const int outputIndex = task->OutputCount();
    TOptionPairs defaults;
    try {
        bool join = false;
        if (options != nullptr) {
            ApplyOutputOptions(*task, outputIndex, fileName, *options, defaults);
            join = options->JoinInputs;
        } else {
            task->ResetOutputOptionsAt(outputIndex);
        }
        if (task->OpenOutputFile(fileName, join) < 0) {
            lastErrorText_ = task->LastErrorText();
            task->ResetOutputOptionsAt(outputIndex);
            return false;
        }
        if (options != nullptr)
            CreateExtraStreams(*task, *options, defaults);
        return true;
    } catch (const Exception& e) {
        lastErrorText_ = e.Message();
        return false;
    }
}

void TCustomFFmpegVCL::ApplyOutputOptions(TFFmpeg& task, int outputIndex,
                                          const std::string& fileName,
                                          const TOutputOptions& options, TOptionPairs& defaults) {
    TOutputOptions copy = options;
    if (copy.FileName.empty())
        copy.FileName = fileName;
    task.StoreOutputOptions(outputIndex, copy);

    defaults = {{"def_acodec", options.AudioCodecName},    {"def_vcodec", options.VideoCodecName},
                {"def_scodec", options.SubtitleCodecName}, {"def_apre", options.AudioPresetName},
                {"def_vpre", options.VideoPresetName},     {"def_spre", options.SubtitlePresetName},
                {"def_s", options.FrameSize},              {"def_vf", options.VideoFilters}};
    for (auto [name, value] : SplitOptionLines(options.ExtraOptions)) {
        if (!IsDefaultsName(name) || value.empty())
            continue;
        if (name == "vfilters")
            name = "vf";
        for (auto& entry : defaults)
            if (entry.first == "def_" + name && entry.second.empty())
                entry.second = value;
        defaults.emplace_back(name, value);
    }

    if (options.TargetKind >= 1 && options.TargetKind <= 3) {
        static const char* const Types[] = {"vcd", "svcd", "dvd"};
        const char* norm = options.TargetNorm == 1 ? "pal" : options.TargetNorm == 2 ? "ntsc" : "auto";
        task.ApplyTarget(Types[options.TargetKind - 1], norm,
                         options.TargetFallbackNorm == 1 ? "pal" : "ntsc");
    }
    for (const char* kind : {"acodec", "vcodec", "scodec", "apre", "vpre", "spre"})
        task.ParseOption(kind, DefaultsValue(defaults, std::string("def_") + kind));
    task.ApplyOptionLines(options.ExtraOptions, false);
    ApplyOutputFields(task, options);
    task.ParseOption("s", DefaultsValue(defaults, "def_s"));
    task.ParseOption("vf", DefaultsValue(defaults, "def_vf"));
    if (options.CustomHook)
        task.OnCustomHook = [this](TCustomFFmpeg* t, TBitmap24* bitmap, int frame, int64_t ptsUs,
                                   bool& writeBack, bool& stopHooking) {
            HandleCustomHook(t, bitmap, frame, ptsUs, writeBack, stopHooking);
        };
}

// The record fields in their fixed order, each as the option it stands for.
void TCustomFFmpegVCL::ApplyOutputFields(TFFmpeg& task, const TOutputOptions& o) {
    auto positive = [&task](const char* name, int64_t value) {
        if (value > 0)
            task.ParseOption(name, Format("%" PRId64, value));
    };
    auto positiveFloat = [&task](const char* name, float value) {
        if (value > 0)
            task.ParseOption(name, Format("%g", static_cast<double>(value)));
    };
    auto text = [&task](const char* name, const std::string& value) {
        if (!value.empty())
            task.ParseOption(name, value);
    };
    auto flag = [&task](const char* name, bool value) {
        if (value)
            task.ParseOption(name, "1");
    };
    text("f", o.FormatName);
    positive("packetsize", o.PacketSize);
    positive("muxrate", o.MuxRate);
    positiveFloat("muxdelay", o.MuxDelay);
    positiveFloat("muxpreload", o.MuxPreload);
    flag("an", o.AudioDisabled);
    if (o.AudioVolume >= 0)
        task.ParseOption("vol", Format("%d", o.AudioVolume));
    positive("ac", o.AudioChannels);
    positive("ar", o.AudioSampleRate);
    positive("ab", o.AudioBitRate);
    positive("abt", o.AudioBitRateTolerance);
    text("alang", o.AudioLanguage);
    task.ParseOption("async", Format("%d", o.AudioSyncMethod));
    text("atag", o.AudioTag);
    flag("vn", o.VideoDisabled);
    text("r", o.FrameRate);
    text("aspect", o.AspectRatio);
    positive("croptop", o.CropTop);
    positive("cropbottom", o.CropBottom);
    positive("cropleft", o.CropLeft);
    positive("cropright", o.CropRight);
    positive("g", o.GopSize);
    positive("vb", o.VideoBitRate);
    positive("maxrate", o.MaxRate);
    positive("minrate", o.MinRate);
    positive("bt", o.VideoBitRateTolerance);
    positive("bufsize", o.BufferSize);
    task.ParseOption("vsync", Format("%d", o.VideoSyncMethod));
    text("vtag", o.VideoTag);
    text("vlang", o.VideoLanguage);
    flag("sn", o.SubtitleDisabled);
    text("slang", o.SubtitleLanguage);
    task.ParseOption("isync", o.InputSync ? "1" : "0");
    flag("copyts", o.CopyTimestamps);
    if (o.StartTime != NoTimestamp)
        task.ParseOption("ss", DurationText(o.StartTime));
    if (o.Duration != NoTimestamp)
        task.ParseOption("t", DurationText(o.Duration));
    ApplyMetadata(task, o.Metadata);
}

void TCustomFFmpegVCL::ApplyMetadata(TFFmpeg& task, const TStreamInfo& info) {
    if (info.Timestamp >= 0)
        task.ParseOption("timestamp", LocalDateTimeToUtcText(info.Timestamp));
    if (info.Year > 0)
        task.ParseOption("metadata", Format("year=%d", info.Year));
    if (info.Track > 0)
        task.ParseOption("metadata", Format("track=%d", info.Track));
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &info.Title},     {"author", &info.Author}, {"copyright", &info.Copyright},
        {"comment", &info.Comment}, {"album", &info.Album},   {"genre", &info.Genre}};
    for (const auto& [key, value] : texts)
        if (!value->empty())
            task.ParseOption("metadata", std::string(key) + "=" + *value);
}

void TCustomFFmpegVCL::CreateExtraStreams(TFFmpeg& task, const TOutputOptions& options,
                                          TOptionPairs& defaults) {
    for (const auto& [name, value] : SplitOptionLines(options.ExtraOptions)) {
        std::vector<const char*> first;
        if (name == "newaudio")
            first = {"acodec", "apre"};
        else if (name == "newvideo")
            first = {"vcodec", "vpre", "s", "vf"};
        else if (name == "newsubtitle")
            first = {"scodec", "spre"};
        else
            continue;
        for (const char* option : first)
            task.ParseOption(option, TakeDefault(defaults, option));
        task.ParseOption(name, value);
    }
}

void TCustomFFmpegVCL::RemoveTask(int taskIndex) {
    GuardNotWorking("RemoveTask");
    tasks_.Delete(taskIndex);
}

void TCustomFFmpegVCL::ClearTasks() {
    if (working_ && !allDone_)
        throw Exception("Cannot ClearTasks while working.");
    tasks_.Clear();
    lastErrorText_.clear();
    {
        std::lock_guard<std::mutex> lock(terminateLock_);
        finished_ = 0;
        next_ = -1;
    }
    remaining_ = 0;
    allDone_ = false;
    threaded_ = false;
    working_ = false;
    ReapTerminateThreads(false);
}

int64_t TCustomFFmpegVCL::InputDurationUs(int taskIndex, int inputIndex) const {
    if (taskIndex < 0 || taskIndex >= TaskCount())
        return -1;
    const TFFmpeg* task = tasks_.Get(taskIndex);
    if (inputIndex < 0 || inputIndex >= task->InputCount())
        return -1;
    const AVFormatContext* context = task->Input(inputIndex).Context;
    return context != nullptr && context->duration != AV_NOPTS_VALUE ? context->duration : -1;
}

} // namespace kx

// A task built from the component's option records, and built again from
// them: with the files opened when its turn comes, or from the facts it
// keeps while it waits.
#include <cinttypes>
#include <cmath>
#include <ctime>

#include "engine/detail/FFmpeg.h"
#include "media/FFmpegApi.h"
#include "media/UnicodeProtocol.h"
#include "platform/Exceptions.h"
#include "platform/StrUtils.h"
#include "probe/AVProbe.h"

namespace kx {

namespace {

// The names that an output record takes from its defaults list, not from its option text.
bool IsDefaultsName(const std::string& name) {
    // "vfilters" is listed beside "vf" because ApplyOutputRecord files it under "vf"; every other
    // name here has a "def_" entry of its own.
    for (const char* candidate :
         {"acodec", "vcodec", "scodec", "apre", "vpre", "spre", "s", "vfilters", "vf"})
        if (name == candidate)
            return true;
    return false;
}

// The first entry with exactly this key wins, and an absent key gives an empty string.
std::string DefaultsValue(const TOptionPairs& list, const std::string& name) {
    for (const auto& [key, value] : list)
        if (key == name)
            return value;
    return {};
}

// The value of the first entry named `name`, which is removed; else the
// default entry "def_" + name.
std::string TakeDefault(TOptionPairs& list, const std::string& name) {
    // Erasing the taken entry lets each later new stream of the same kind take the next value.
    // Example: option text "acodec=aac acodec=mp3" with three "newaudio" lines gives aac, then
    // mp3, then the "def_acodec" value, which ApplyOutputRecord filled with aac if the record's
    // own codec name was empty.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == name) {
            std::string value = it->second;
            list.erase(it);
            return value;
        }
    }
    // The "def_" entries never match a plain name in the loop above, so they are never erased and
    // serve every stream after the named ones run out.
    return DefaultsValue(list, "def_" + name);
}

// A duration in microseconds as the option parser reads it ("[-]S.ffffff").
std::string DurationText(int64_t us) {
    const char* sign = us < 0 ? "-" : "";
    // The magnitude is negated in unsigned arithmetic, which stays defined even for the most
    // negative value. Example: -1500000 gives sign "-", 1 and 500000, so "-1.500000".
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
        // With tm_isdst at -1, mktime decides whether daylight saving applies and reads the fields
        // as local time, giving the true UTC instant.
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

// ---- input ---------------------------------------------------------------------------------

bool TFFmpeg::AddInputRecord(const std::string& fileName, const TInputOptions* options,
                             const TFactsSource& known) {
    // An empty record list marks the first record of a build, so the verbosity before any record's
    // option lines is kept for Rebuild to restore.
    if (records_.empty())
        baseVerbosity_ = settings_.Verbosity;
    // Taken before the input is added, the index is this input's position, under which its options
    // and kept facts are looked up later.
    const int index = InputCount();
    // Options go into the settings before the file is opened or its facts are taken.
    if (options != nullptr)
        ApplyInputRecord(fileName, *options);
    // An empty facts source, or one that returns nothing, opens the file; given facts stand for it
    // without opening anything.
    const std::optional<TInputFacts> facts = known ? known(*this) : std::nullopt;
    const bool added = facts ? AddInputFromFacts(fileName, *facts) : OpenInputFile(fileName);
    // Only successful additions are recorded, so Rebuild replays only what worked.
    if (added)
        records_.push_back({true, fileName, options != nullptr, index});
    return added;
}

void TFFmpeg::ApplyInputRecord(const std::string& fileName, const TInputOptions& options) {
    // A copy is stored so the kept options carry the file name even when the record left it empty.
    TInputOptions copy = options;
    if (copy.FileName.empty())
        copy.FileName = fileName;
    StoreInputOptions(InputCount(), copy);
    ApplyOptionLines(copy.ExtraOptions, true);
    ParseOption("f", copy.FormatName);
    // The start time and program are parsed only when the record sets them, and after the free
    // option lines.
    if (copy.StartTime != NoTimestamp)
        ParseOption("ss", DurationText(copy.StartTime));
    if (copy.ProgramId >= 0)
        ParseOption("programid", Format("%d", copy.ProgramId));
}

// ---- output --------------------------------------------------------------------------------

bool TFFmpeg::AddOutputRecord(const std::string& fileName, const TOutputOptions* options) {
    const int outputIndex = OutputCount();
    TOptionPairs defaults;
    bool join = false;
    if (options != nullptr) {
        ApplyOutputRecord(outputIndex, fileName, *options, defaults);
        join = options->JoinInputs;
    } else {
        // Without a record the stored options at this index are reset, as on a failed open.
        ResetOutputOptionsAt(outputIndex);
    }
    if (OpenOutputFile(fileName, join) < 0) {
        ResetOutputOptionsAt(outputIndex);
        return false;
    }
    // Extra streams are made only after the output file is opened, from the defaults list that
    // ApplyOutputRecord filled.
    if (options != nullptr)
        CreateExtraStreams(*options, defaults);
    records_.push_back({false, fileName, options != nullptr, outputIndex});
    return true;
}

void TFFmpeg::ApplyOutputRecord(int outputIndex, const std::string& fileName,
                                const TOutputOptions& options, TOptionPairs& defaults) {
    TOutputOptions copy = options;
    if (copy.FileName.empty())
        copy.FileName = fileName;
    StoreOutputOptions(outputIndex, copy);

    // Each "def_" entry starts from the record's own field; an empty one is filled below by the
    // first non-empty value of that name in the option text.
    defaults = {{"def_acodec", options.AudioCodecName},
                {"def_vcodec", options.VideoCodecName},
                {"def_scodec", options.SubtitleCodecName},
                {"def_apre", options.AudioPresetName},
                {"def_vpre", options.VideoPresetName},
                {"def_spre", options.SubtitlePresetName},
                {"def_s", options.FrameSize},
                {"def_vf", options.VideoFilters}};
    // The structured binding copies each pair, so renaming "vfilters" to "vf" leaves the parsed
    // lines alone. Every non-empty defaults name is also appended as a plain entry, in text order,
    // for CreateExtraStreams to take one per new stream.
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

    // TargetKind 1, 2 and 3 stand for vcd, svcd and dvd; other values apply no target. TargetNorm
    // other than 1 or 2 gives "auto", which matches no norm name, so the norm is detected; the
    // fallback is PAL only for 1.
    if (options.TargetKind >= 1 && options.TargetKind <= 3) {
        static const char* const Types[] = {"vcd", "svcd", "dvd"};
        const char* norm = options.TargetNorm == 1   ? "pal"
                           : options.TargetNorm == 2 ? "ntsc"
                                                     : "auto";
        ApplyTarget(Types[options.TargetKind - 1], norm,
                    options.TargetFallbackNorm == 1 ? "pal" : "ntsc");
    }
    // Codecs and presets are parsed after the target, then the free option lines, then the
    // record's fields, with size and filters last.
    for (const char* kind : {"acodec", "vcodec", "scodec", "apre", "vpre", "spre"})
        ParseOption(kind, DefaultsValue(defaults, std::string("def_") + kind));
    ApplyOptionLines(options.ExtraOptions, false);
    ApplyOutputFields(options);
    ParseOption("s", DefaultsValue(defaults, "def_s"));
    ParseOption("vf", DefaultsValue(defaults, "def_vf"));
}

// The record fields in their fixed order, each as the option it stands for.
void TFFmpeg::ApplyOutputFields(const TOutputOptions& o) {
    // Zero or negative numbers, empty texts and false flags leave an option unset.
    auto positive = [this](const char* name, int64_t value) {
        if (value > 0)
            ParseOption(name, Format("%" PRId64, value));
    };
    auto positiveFloat = [this](const char* name, float value) {
        if (value > 0)
            ParseOption(name, Format("%g", static_cast<double>(value)));
    };
    auto text = [this](const char* name, const std::string& value) {
        if (!value.empty())
            ParseOption(name, value);
    };
    auto flag = [this](const char* name, bool value) {
        if (value)
            ParseOption(name, "1");
    };
    text("f", o.FormatName);
    positive("packetsize", o.PacketSize);
    positive("muxrate", o.MuxRate);
    positiveFloat("muxdelay", o.MuxDelay);
    positiveFloat("muxpreload", o.MuxPreload);
    flag("an", o.AudioDisabled);
    // Volume 0 is a real value here, so only a negative volume is left out.
    if (o.AudioVolume >= 0)
        ParseOption("vol", Format("%d", o.AudioVolume));
    positive("ac", o.AudioChannels);
    positive("ar", o.AudioSampleRate);
    positive("ab", o.AudioBitRate);
    positive("abt", o.AudioBitRateTolerance);
    text("alang", o.AudioLanguage);
    // The sync methods and input sync are always parsed, whatever their value.
    ParseOption("async", Format("%d", o.AudioSyncMethod));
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
    ParseOption("vsync", Format("%d", o.VideoSyncMethod));
    text("vtag", o.VideoTag);
    text("vlang", o.VideoLanguage);
    flag("sn", o.SubtitleDisabled);
    text("slang", o.SubtitleLanguage);
    ParseOption("isync", o.InputSync ? "1" : "0");
    flag("copyts", o.CopyTimestamps);
    if (o.StartTime != NoTimestamp)
        ParseOption("ss", DurationText(o.StartTime));
    if (o.Duration != NoTimestamp)
        ParseOption("t", DurationText(o.Duration));
    ApplyMetadata(o.Metadata);
}

void TFFmpeg::ApplyMetadata(const TStreamInfo& info) {
    if (info.Timestamp >= 0)
        ParseOption("timestamp", LocalDateTimeToUtcText(info.Timestamp));
    if (info.Year > 0)
        ParseOption("metadata", Format("year=%d", info.Year));
    if (info.Track > 0)
        ParseOption("metadata", Format("track=%d", info.Track));
    // The text tags are parsed in this fixed order, each as a "key=value" metadata option, empty
    // ones skipped.
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &info.Title},     {"author", &info.Author}, {"copyright", &info.Copyright},
        {"comment", &info.Comment}, {"album", &info.Album},   {"genre", &info.Genre}};
    for (const auto& [key, value] : texts)
        if (!value->empty())
            ParseOption("metadata", std::string(key) + "=" + *value);
}

void TFFmpeg::CreateExtraStreams(const TOutputOptions& options, TOptionPairs& defaults) {
    // Only the new-stream lines are handled here; each is preceded by the codec and preset of its
    // kind (and for video the size and filters), taken from the defaults list so each stream gets
    // its own.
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
            ParseOption(option, TakeDefault(defaults, option));
        ParseOption(name, value);
    }
}

// ---- waiting and building again -------------------------------------------------------------

void TFFmpeg::Park() {
    // Input contexts are closed, output contexts forgotten, probers and option contexts freed; the
    // facts in inputs_ and the records stay for Rebuild.
    probers_.clear();
    for (auto& input : inputs_)
        if (input->Context != nullptr)
            CloseInputURL(&input->Context);
    for (auto& output : outputs_)
        output->ForgetContext();
    FreeOptionContexts(optionContexts_);
    parked_ = true;
}

// Both entries do nothing unless the task was parked; Unpark rebuilds from kept facts,
// OpenFilesForRun opens the files again.
void TFFmpeg::Unpark() {
    if (parked_)
        Rebuild(false);
}

void TFFmpeg::OpenFilesForRun() {
    if (parked_)
        Rebuild(true);
}

// Builds the task again from its records: the same option records, in the
// same order, on fresh settings. `openFiles` opens the inputs (they must still
// show the streams they showed before); otherwise the kept facts stand in.
void TFFmpeg::Rebuild(bool openFiles) {
    // The facts are copied first, in input order, so facts.at(record.Index) finds the facts of the
    // same input.
    std::vector<TInputFacts> facts;
    for (const auto& input : inputs_)
        facts.push_back(input->Facts);
    // The records are moved out, since each replayed record appends itself again.
    const std::vector<TRecord> records = std::move(records_);
    records_.clear();
    const int threads = settings_.ThreadCount; // given by the component for this run
    ResetBuild();
    settings_.ThreadCount = threads;
    // Verbosity goes back to its value before the first record, as option lines may have changed
    // it.
    settings_.Verbosity = baseVerbosity_;
    parked_ = false;
    for (const TRecord& record : records) {
        const bool built =
            record.Input
                ? RebuildInput(record, facts.at(record.Index), openFiles)
                : AddOutputRecord(record.FileName,
                                  record.HasOptions ? &outputOptions_.at(record.Index) : nullptr);
        if (!built)
            throw FFmpegException(lastErrorText_);
    }
}

bool TFFmpeg::RebuildInput(const TRecord& record, const TInputFacts& facts, bool openFiles) {
    const TInputOptions* options = record.HasOptions ? &inputOptions_.at(record.Index) : nullptr;
    // Without opening, the lambda hands back the kept facts, so the input is added as it was.
    if (!openFiles)
        return AddInputRecord(record.FileName, options,
                              [&facts](const TCustomFFmpeg&) { return facts; });
    if (!AddInputRecord(record.FileName, options, {}))
        return false;
    // An opened file must show the same streams as before; otherwise the error text is set and
    // Rebuild throws it, and the prober is attached only after a match.
    if (!SameStreams(facts, Input(record.Index).Facts)) {
        lastErrorText_ = record.FileName + ": " + InputChangedSinceAdded;
        return false;
    }
    AttachProber(record.Index);
    return true;
}

} // namespace kx

// The accept step of the options window ("确定").
#include <array>

#include "profiles/OptionMapping.h"

namespace kx {
namespace {

// Joined in this array's order, not the order of ticking: horizontal flip plus negative gives
// "hflip,negate".
constexpr std::array<std::pair<TVideoFilter, const char*>, VideoFilterCount> kFilterNames = {{
    {vfHorizontalFlip, "hflip"},
    {vfVerticalFlip, "vflip"},
    {vfNegative, "negate"},
}};

// Accepting needs an entry in every box; a profile index without an option
// set leaves all of them empty.
bool AllBoxesChosen(const TOptionsModel& model) {
    // Stops at the first empty box; any one empty box refuses the whole accept.
    for (int box = 0; box < ChoiceBoxCount; ++box)
        if (model.Box(static_cast<TChoiceBox>(box)).Text().empty())
            return false;
    return true;
}

// Only asked when the clip option is ticked; checks every time field before any of them is mapped.
bool TimeFieldsAreDigits(const TOptionsModel& model) {
    for (int field = 0; field < TimeFieldCount; ++field)
        if (!IsDigitText(model.TimeField(static_cast<TTimeField>(field))))
            return false;
    return true;
}

// Steps 1 to 7: channels, sample rate, bit rates, frame size and rate, aspect.
bool MapAudioAndPicture(const TOptionsModel& model, TChosenOptions& out) {
    // A channel text that ChannelsFor does not know leaves ChosenChannels as it was in the copied
    // record.
    if (auto channels = ChannelsFor(model.Box(cbChannels).Text()))
        out.ChosenChannels = std::string(*channels);
    const std::string& rate = model.Box(cbSampleRate).Text();
    // The one automatic text, as SR6 offers it, becomes "AUTO"; any other text is copied as it
    // stands.
    out.ChosenSampleRate = rate == "自动音频采样率" ? "AUTO" : rate;
    const auto audioBitRate = AudioBitRateFor(model.Box(cbAudioBitRate).Text());
    // An unknown audio bit rate refuses the accept here, before the frame size or video bit rate
    // are read.
    if (!audioBitRate)
        return false;
    out.ChosenAudioBitRate = *audioBitRate;
    const std::string& size = model.Box(cbFrameSize).Text();
    // Both texts mean keep the source size; the empty value lets FitKeptFrameSize fit it to the
    // encoder later.
    out.ChosenFrameSize = (size == "保持原分辨率" || size == "无") ? std::string() : size;
    const std::string& frameRate = model.Box(cbFrameRate).Text();
    out.ChosenFrameRate =
        (frameRate == "保持原帧速率" || frameRate == "无") ? std::string() : frameRate;
    const std::string& aspect = model.Box(cbAspectMode).Text();
    // Any other aspect text leaves ChosenAspect unchanged.
    if (aspect == "普通视频4:3模式")
        out.ChosenAspect = "4:3";
    else if (aspect == "宽屏视频16:9模式")
        out.ChosenAspect = "16:9";
    else if (aspect == "无")
        out.ChosenAspect.clear();
    const auto videoBitRate = VideoBitRateFor(model.Box(cbVideoBitRate).Text());
    if (!videoBitRate)
        return false;
    out.ChosenVideoBitRate = *videoBitRate;
    return true;
}

// The disc rule: the target preset decides the picture and sound values.
void ApplyDiscRule(const TDiscEntry& disc, const std::string& outputFolder, TChosenOptions& out) {
    // Runs after steps 1 to 7, so the preset overrides what they wrote; ChosenFilters is not
    // cleared here.
    out.ChosenTarget = std::string(disc.Target);
    out.ChosenStandard = std::string(disc.Standard);
    for (std::string* field : {&out.ChosenChannels, &out.ChosenSampleRate, &out.ChosenFrameSize,
                               &out.ChosenFrameRate, &out.ChosenAspect, &out.ChosenFormat,
                               &out.ChosenVideoTag, &out.ChosenVideoCodec, &out.ChosenAudioCodec})
        field->clear();
    // Back to unchanged volume; step 13 may still set it again, since MapFiltersAndSound runs
    // after this.
    out.ChosenVolume = "256";
    out.ChosenVideoBitRate = NoVideoBitRate;
    out.ChosenAudioBitRate = AutoAudioBitRate;
    out.OutputFile = DiscOutputFile(outputFolder, out.OutputFile, disc.Standard);
}

// Step 8.
void MapVideoEncoder(const TOptionsModel& model, TChosenOptions& out) {
    const std::string& encoder = model.Box(cbVideoEncoder).Text();
    // The encoder table is searched first, so the disc table is only asked for a text it lacks; a
    // text in neither changes nothing.
    if (const TVideoEncoderEntry* row = FindVideoEncoderEntry(encoder)) {
        out.ChosenVideoCodec = std::string(row->Codec);
        // An empty Tag or Format keeps the value the record already had.
        if (!row->Tag.empty())
            out.ChosenVideoTag = std::string(row->Tag);
        if (!row->Format.empty())
            out.ChosenFormat = std::string(row->Format);
    } else if (const TDiscEntry* disc = FindDiscEntry(encoder)) {
        ApplyDiscRule(*disc, model.OutputFolder(), out);
    }
}

// Steps 9 to 13: filters, audio encoder, disc target, media kind, volume.
void MapFiltersAndSound(const TOptionsModel& model, TChosenOptions& out) {
    std::string filters;
    for (const auto& [filter, name] : kFilterNames)
        if (model.Filter(filter))
            filters += (filters.empty() ? "" : ",") + std::string(name);
    if (!filters.empty())
        out.ChosenFilters = filters;
    if (auto codec = AudioCodecFor(model.Box(cbAudioEncoder).Text()))
        out.ChosenAudioCodec = std::string(*codec);
    const std::string& disc = model.DiscTarget();
    // Any other non-empty disc target leaves ChosenTarget as steps 1 to 8 left it.
    if (disc == "vcd" || disc == "svcd" || disc == "dvd")
        out.ChosenTarget = disc;
    else if (disc.empty())
        out.ChosenTarget.clear();
    // A media kind other than these two leaves ChosenAudioOnly unchanged.
    if (model.MediaKind() == MediaKindAudio)
        out.ChosenAudioOnly = true;
    else if (model.MediaKind() == MediaKindVideo)
        out.ChosenAudioOnly = false;
    if (auto volume = VolumeFor(model.Box(cbVolume).Text()))
        out.ChosenVolume = std::to_string(*volume);
}

// Step 14: the clip range. Empty fields become "00" (also when the range is refused).
std::optional<TUserMessage> MapClipRange(TOptionsModel& model, TChosenOptions& out) {
    // Unticked: ClipLength keeps its previous value; only the start and mode are set.
    if (!model.ClipTicked()) {
        out.ClipStart = 0;
        out.ClipMode = "NoSelect";
        return std::nullopt;
    }
    std::array<std::string, TimeFieldCount> fields;
    for (int i = 0; i < TimeFieldCount; ++i) {
        const auto field = static_cast<TTimeField>(i);
        // Written back into the model before the check, so the window shows "00" even when the
        // range is then refused.
        if (model.TimeField(field).empty())
            model.SetTimeField(field, "00");
        fields[i] = model.TimeField(field);
    }
    const std::string& seconds = model.SourceSeconds();
    // Fewer than 13 digits keep std::stoll from overflowing; "125" gives 125, while "", "12.5" or
    // a 13-digit text give 0.
    const int64_t bound =
        IsDigitText(seconds) && !seconds.empty() && seconds.size() < 13 ? std::stoll(seconds) : 0;
    TClipRange range;
    switch (CheckClipRange(fields, bound, range)) {
    case ccStopAfterEnd:
        return HintMessage(msg::ClipStopAfterEnd);
    case ccStopNotAfterStart:
        return HintMessage(msg::ClipStopNotAfterStart);
    case ccAccepted:
        break;
    }
    // The range's start and length in milliseconds come from CheckClipRange.
    out.ClipStart = range.StartMs;
    out.ClipLength = range.LengthMs;
    out.ClipMode = "Select";
    return std::nullopt;
}

} // namespace

// Maps onto a copy of `chosen` and moves it back only when every step passed, so a refused accept
// leaves `chosen` untouched, though the clip step may already have written "00" into the model.
TAcceptResult AcceptOptions(TOptionsModel& model, TChosenOptions& chosen) {
    TAcceptResult result;
    if (!AllBoxesChosen(model)) {
        result.Message = HintMessage(msg::NoOptionSet);
        return result;
    }
    // The digit check applies only to a ticked clip; unticked, the time fields are never read.
    if (model.ClipTicked() && !TimeFieldsAreDigits(model)) {
        result.Message = HintMessage(msg::DigitsOnly);
        return result;
    }
    TChosenOptions out = chosen;
    if (!MapAudioAndPicture(model, out)) {
        result.Message = HintMessage(msg::NoOptionSet);
        return result;
    }
    MapVideoEncoder(model, out);
    MapFiltersAndSound(model, out);
    // The assignment stores the clip step's message; a non-empty result means the range was
    // refused.
    if ((result.Message = MapClipRange(model, out)))
        return result;
    chosen = std::move(out);
    result.Accepted = true;
    return result;
}

} // namespace kx

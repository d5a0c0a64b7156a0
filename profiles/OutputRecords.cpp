/*
 * Turns the chosen options into the engine's input and output records. Each record starts from its
 * Reset function. A chosen value overwrites the reset default only when it is a real choice: an
 * empty text, "AUTO", a volume of "256", AutoAudioBitRate and NoVideoBitRate all keep the default.
 * MakeOutputOptions sets the file, target, norm and duration, then FillSound and FillPicture add
 * the audio and video fields.
 */
#include "profiles/OutputRecords.h"

#include "platform/FileUtils.h"
#include "platform/StrUtils.h"

namespace kx {
namespace {

// Any text other than these three, including an empty one, gives 0.
int TargetKindOf(const std::string& target) {
    if (target == "vcd")
        return 1;
    if (target == "svcd")
        return 2;
    if (target == "dvd")
        return 3;
    return 0;
}

int TargetNormOf(const std::string& standard) {
    if (standard == "PAL")
        return 1;
    if (standard == "NTSC")
        return 2;
    return 0;
}

void FillSound(const TChosenOptions& chosen, TOutputOptions& out) {
    // StrToIntDef falls back to the value already in the record when the text is not a number, so
    // "abc" keeps the reset channel count.
    if (!chosen.ChosenChannels.empty())
        out.AudioChannels = StrToIntDef(chosen.ChosenChannels, out.AudioChannels);
    if (!chosen.ChosenSampleRate.empty() && chosen.ChosenSampleRate != "AUTO")
        out.AudioSampleRate = StrToIntDef(chosen.ChosenSampleRate, out.AudioSampleRate);
    if (chosen.ChosenVolume != "256")
        out.AudioVolume = StrToIntDef(chosen.ChosenVolume, out.AudioVolume);
    if (chosen.ChosenAudioBitRate != AutoAudioBitRate)
        out.AudioBitRate = chosen.ChosenAudioBitRate;
    if (!chosen.ChosenAudioCodec.empty() && chosen.ChosenAudioCodec != "AUTO")
        out.AudioCodecName = chosen.ChosenAudioCodec;
}

void FillPicture(const TChosenOptions& chosen, TOutputOptions& out) {
    if (!chosen.ChosenFrameSize.empty())
        out.FrameSize = chosen.ChosenFrameSize;
    if (!chosen.ChosenFrameRate.empty())
        out.FrameRate = chosen.ChosenFrameRate;
    // Unlike the other fields, VideoDisabled is always written, so a false ChosenAudioOnly clears
    // whatever the reset set.
    out.VideoDisabled = chosen.ChosenAudioOnly;
    if (!chosen.ChosenAspect.empty())
        out.AspectRatio = chosen.ChosenAspect;
    if (chosen.ChosenVideoBitRate != NoVideoBitRate)
        out.VideoBitRate = chosen.ChosenVideoBitRate;
    if (!chosen.ChosenFilters.empty())
        out.VideoFilters = chosen.ChosenFilters;
    if (!chosen.ChosenVideoTag.empty())
        out.VideoTag = chosen.ChosenVideoTag;
    // This runs after the plain tag copy and replaces it. For example, a tag of "XVID" becomes
    // empty for a ".mp4" output and stays "XVID" for ".avi".
    if (chosen.ChosenVideoCodec == "mpeg4")
        out.VideoTag = Mpeg4VideoTag(chosen.ChosenVideoTag, chosen.OutputFileKind);
    if (!chosen.ChosenVideoCodec.empty())
        out.VideoCodecName = chosen.ChosenVideoCodec;
    if (chosen.ChosenVideoCodec == "libx264")
        out.VideoPresetName = "libx264-default";
}

} // namespace

TInputOptions MakeInputOptions(const std::string& source) {
    TInputOptions input;
    ResetInputOptions(input);
    input.FileName = source;
    // SameText compares without regard to case, so ".DAT" is read as "mpeg" too.
    if (SameText(ExtractFileExt(source), ".dat"))
        input.FormatName = "mpeg";
    return input;
}

std::string Mpeg4VideoTag(const std::string& chosenTag, const std::string& outputFileKind) {
    if (outputFileKind != ".avi")
        return {};
    // Any other tag in an ".avi" output, and every tag in any other kind, becomes empty.
    return chosenTag == "DX50" || chosenTag == "XVID" ? chosenTag : std::string();
}

TOutputOptions MakeOutputOptions(const TChosenOptions& chosen, const std::string& fileName,
                                 bool clipDuration) {
    TOutputOptions out;
    ResetOutputOptions(out);
    out.FileName = fileName;
    if (!chosen.ChosenTarget.empty())
        out.TargetKind = TargetKindOf(chosen.ChosenTarget);
    // TargetNorm is always written, so an empty or unknown standard sets 0, while TargetKind keeps
    // its reset value when ChosenTarget is empty.
    out.TargetNorm = TargetNormOf(chosen.ChosenStandard);
    // ClipLength is multiplied by 1000, so 90 becomes a Duration of 90000. Without clipDuration,
    // or with any other ClipMode, the reset Duration stays.
    if (clipDuration && chosen.ClipMode == "Select")
        out.Duration = chosen.ClipLength * 1000;
    if (!chosen.ChosenFormat.empty())
        out.FormatName = chosen.ChosenFormat;
    FillSound(chosen, out);
    FillPicture(chosen, out);
    return out;
}

} // namespace kx

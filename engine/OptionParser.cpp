// The task's named options: each one checked and stored in the task's
// settings or tables; options of no name here go to the library options.
#include "engine/detail/OptionParser.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/detail/FFmpeg.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"

namespace kx {

// Exact, case-sensitive comparison against each candidate.
bool NameIsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names)
        if (name == candidate)
            return true;
    return false;
}

namespace {

// The rates written as 23.976, 29.97 or 59.94 are 24, 30 and 60 x 1000/1001;
// kept as decimals they drift from such sources by a picture in hours.
AVRational NtscFamilyRate(AVRational rate) {
    // Rates that are already over 1001, or not positive, are returned as given.
    if (rate.den <= 0 || rate.num <= 0 || rate.den == 1001)
        return rate;
    const double value = av_q2d(rate);
    // For example, 29.97 is 0.03 away from a whole number and 29.97×1.001 rounds to 30 within
    // 0.01, so it becomes 30000/1001; 25 is whole and stays 25/1.
    const double whole = std::round(value * 1.001);
    if (std::fabs(value - std::round(value)) > 0.01 && std::fabs(value * 1.001 - whole) < 0.01)
        return AVRational{static_cast<int>(whole) * 1000, 1001};
    return rate;
}

// "0" is false; anything else, also an empty value, is true.
bool BoolArg(const std::string& value) {
    return value != "0";
}

// Gives microseconds; a duration is read as a length, anything else as a date. A value the library
// cannot read throws, naming the option.
int64_t ParseTimeArg(const std::string& name, const std::string& value, bool isDuration) {
    int64_t result = 0;
    if (lav::av_parse_time(&result, value.c_str(), isDuration ? 1 : 0) < 0)
        throw FFmpegException(Format("Invalid %s specification for %s: %s",
                                     isDuration ? "duration" : "date", name.c_str(),
                                     value.c_str()));
    return result;
}

// The first character goes into the lowest byte, so "XVID" gives 'X' | 'V'<<8 | 'I'<<16 | 'D'<<24.
// A value that is not exactly 4 chars throws.
uint32_t TagArg(const std::string& value, const char* kind) {
    if (value.size() != 4)
        throw EAssertionFailed(Format("%s tag parameter must be 4 chars", kind));
    const auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(value[i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// strtol with the base taken from the prefix; `pos` moves past the digits.
long ReadInteger(const std::string& text, size_t& pos) {
    // A "0x" prefix reads hex and a leading "0" reads octal. With no digits, strtol gives 0 and
    // pos stays where it was.
    const char* start = text.c_str() + pos;
    char* end = nullptr;
    const long value = std::strtol(start, &end, 0);
    pos += static_cast<size_t>(end - start);
    return value;
}

// Skips one separator character of any kind; at the end of the text it does nothing.
void SkipOne(const std::string& text, size_t& pos) {
    if (pos < text.size())
        ++pos;
}

void LogDoNothing(const void* sender, const std::string& name) {
    Log(sender, llInfo, "Do nothing: option - " + name);
}

} // namespace

// ---- the field tables ----------------------------------------------------------------------------

namespace {

// Options that only store their value in one setting.
template <class T>
struct TFieldOption {
    const char* Name;
    // Pointer to the setting that SetField writes through.
    T TFFmpegSettings::*Field;
};

using S = TFFmpegSettings;

// "0" is false; anything else, also an empty value, is true.
const TFieldOption<bool> FlagOptions[] = {
    {"dump", &S::PacketDump},      {"hex", &S::HexDump},         {"re", &S::RateEmulation},
    {"loop_input", &S::LoopInput}, {"shortest", &S::Shortest},   {"intra", &S::IntraOnly},
    {"vn", &S::VideoDisabled},     {"sameq", &S::SameQuant},     {"deinterlace", &S::Deinterlace},
    {"psnr", &S::DoPsnr},          {"qphist", &S::QpHistogram},  {"force_fps", &S::ForceFps},
    {"an", &S::AudioDisabled},     {"sn", &S::SubtitleDisabled}, {"isync", &S::InputSync},
};

// Values are converted with StrToInt.
const TFieldOption<int> IntegerOptions[] = {
    {"loop_output", &S::LoopOutput},
    {"v", &S::Verbosity},
    {"vsync", &S::VideoSyncMethod},
    {"async", &S::AudioSyncMethod},
    {"vglobal", &S::VideoGlobalHeader},
    {"programid", &S::ProgramId},
    {"copyinkf", &S::CopyInitialNonKeyframes},
    {"vdt", &S::VideoDiscard},
    {"me_threshold", &S::MeThreshold},
    {"top", &S::TopFieldFirst},
    {"dc", &S::IntraDcPrecision},
    {"vol", &S::AudioVolume},
    {"vc", &S::VideoChannel},
};

const TFieldOption<float> FloatOptions[] = {
    {"adrift_threshold", &S::AudioDriftThreshold},
    {"dts_delta_threshold", &S::DtsDeltaThreshold},
    {"aq", &S::AudioQScale},
    {"muxdelay", &S::MuxMaxDelay},
    {"muxpreload", &S::MuxPreload},
};

// Stored exactly as given, empty values included.
const TFieldOption<std::string> TextOptions[] = {
    {"rc_override", &S::RcOverride},    {"passlogfile", &S::PassLogFileName},
    {"vstats_file", &S::StatsFileName}, {"vlang", &S::VideoLanguage},
    {"alang", &S::AudioLanguage},       {"slang", &S::SubtitleLanguage},
    {"tvstd", &S::TvStandard},
};

// Each name sets the MaxFrames entry of its frame kind.
const std::pair<const char*, TFrameKind> FrameCountOptions[] = {
    {"vframes", fkVideo}, {"aframes", fkAudio}, {"dframes", fkData}};

// The first entry whose name matches gets the converted value. False means the name is not in this
// table, so the caller tries the next table.
template <class T, size_t N, class Convert>
bool SetField(const TFieldOption<T> (&table)[N], TFFmpegSettings& s, const std::string& name,
              const std::string& value, Convert convert) {
    for (const TFieldOption<T>& option : table)
        if (name == option.Name) {
            s.*option.Field = convert(value);
            return true;
        }
    return false;
}

std::string SameText(const std::string& value) {
    return value;
}
int IntegerArg(const std::string& value) {
    return StrToInt(value);
}
float FloatArg(const std::string& value) {
    return static_cast<float>(StrToFloat(value));
}

// True when `name` is an option of the field tables; its value is then stored.
bool SetFieldOption(TFFmpegSettings& s, const std::string& name, const std::string& value) {
    // The frame-count names are tried first, then the flag, integer, float and text tables; no
    // name appears in two tables.
    for (const auto& [frameName, kind] : FrameCountOptions)
        if (name == frameName) {
            s.MaxFrames[kind] = StrToInt(value);
            return true;
        }
    return SetField(FlagOptions, s, name, value, BoolArg) ||
           SetField(IntegerOptions, s, name, value, IntegerArg) ||
           SetField(FloatOptions, s, name, value, FloatArg) ||
           SetField(TextOptions, s, name, value, SameText);
}

// "qscale": above 0 and at most 255.
float QScaleArg(const std::string& value) {
    // The negated test also refuses NaN.
    const double q = StrToFloat(value);
    if (!(q > 0.0 && q <= 255))
        throw FFmpegException("qscale must be > 0.0 and <= 255");
    return static_cast<float>(q);
}

// "vstats": a statistics file in the program's folder named after the time of day.
std::string StatsFileNameNow() {
    // For example, at 14:05:09 the result is the program folder followed by "vstats_140509.log";
    // no separator is added after AppDirectory.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H%M%S", &local);
    return Format("%svstats_%s.log", AppDirectory().c_str(), clock);
}

// "target": an optional "pal-", "ntsc-" or "film-" prefix names the norm.
void ApplyTargetOption(TCustomFFmpeg& task, const std::string& value) {
    // "pal-dvd" gives norm "pal" and type "dvd". Only the first matching prefix is taken off, and
    // without a prefix the norm is "auto".
    std::string type = Trim(value);
    std::string norm = "auto";
    for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
        if (StartsWith(type, prefix)) {
            norm = std::string(prefix, std::strlen(prefix) - 1);
            type = type.substr(std::strlen(prefix));
            break;
        }
    }
    task.ApplyTarget(type, norm, "ntsc");
}

void LogPixelFormats(const void* sender) {
    char line[128];
    // Starting at -1 makes av_get_pix_fmt_string write its header line first; the loop then runs
    // while a descriptor exists for the index.
    for (int i = -1; i < 0 || lav::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(i)); ++i)
        Log(sender, llInfo,
            Trim(lav::av_get_pix_fmt_string(line, sizeof line, static_cast<AVPixelFormat>(i))));
}

void LogSampleFormats(const void* sender) {
    char line[128];
    // The same scheme as for pixel formats: -1 gives the header, then each format below
    // AV_SAMPLE_FMT_NB.
    for (int i = -1; i < AV_SAMPLE_FMT_NB; ++i)
        Log(sender, llInfo,
            Trim(lav::av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(i))));
}

} // namespace

TOptionParser::TOptionParser(TCustomFFmpeg& task) : task_(task), settings_(task.settings_) {}

// Groups are tried in this order and the first that claims the name stores it; false means no
// group knows the name.
bool TOptionParser::Parse(const std::string& name, const std::string& value) {
    return ParseDoNothingOrLogOption(name, value) || SetFieldOption(settings_, name, value) ||
           ParseTimingOption(name, value) || ParseVideoOption(name, value) ||
           ParseAudioOption(name, value) || ParseOtherOption(name, value);
}

bool TOptionParser::ParseDoNothingOrLogOption(const std::string& name, const std::string& value) {
    // These names are accepted and only logged, so "i" and "y" change nothing here. "threads" and
    // the pad options throw.
    if (NameIsOneOf(name, {"L", "h", "version", "formats", "codecs", "bsfs", "protocols", "filters",
                           "i", "y", "benchmark"})) {
        LogDoNothing(&task_, name);
    } else if (name == "loglevel") {
        Logger().SetLogLevelByName(value);
    } else if (name == "f") {
        SetForcedFormat(value);
    } else if (name == "timelimit") {
        Log(&task_, llWarning, "Warning: -timelimit not implemented on Windows");
    } else if (name == "threads") {
        throw FFmpegException("TODO: option - " + name);
    } else if (NameIsOneOf(name, {"padtop", "padbottom", "padleft", "padright", "padcolor"})) {
        throw FFmpegException("Please use vfilters=pad");
    } else {
        return false;
    }
    return true;
}

bool TOptionParser::ParseTimingOption(const std::string& name, const std::string& value) {
    TFFmpegSettings& s = settings_;
    // "t" also sets the task's total length; AppendInput raises it later for longer inputs.
    if (name == "map") {
        AddStreamMap(value);
    } else if (name == "map_meta_data") {
        AddMetaDataMap(value);
    } else if (name == "t") {
        s.RecordingTimeUs = ParseTimeArg(name, value, true);
        task_.totalLengthUs_ = s.RecordingTimeUs;
    } else if (name == "fs") {
        s.FileSizeLimit = StrToInt64(value);
    } else if (name == "ss") {
        s.StartTimeUs = ParseTimeArg(name, value, true);
    } else if (name == "itsoffset") {
        s.InputTimeOffsetUs = ParseTimeArg(name, value, true);
    } else if (name == "itsscale") {
        SetTimeScale(value);
    } else if (name == "timestamp") {
        // av_parse_time gives microseconds; the timestamp is kept in whole seconds.
        s.RecordingTimestamp = ParseTimeArg(name, value, false) / 1000000;
    } else if (name == "metadata") {
        AddMetadata(value);
    } else if (name == "target") {
        ApplyTargetOption(task_, value);
    } else if (name == "copyts") {
        // copyts and xerror are set by their presence alone; their value is ignored.
        s.CopyTimestamps = true;
    } else if (name == "xerror") {
        s.ExitOnError = true;
    } else {
        return false;
    }
    return true;
}

bool TOptionParser::ParseVideoOption(const std::string& name, const std::string& value) {
    return ParseVideoFrameOption(name, value) || ParseVideoCodingOption(name, value);
}

// Bit rate, frame rate, size, shape, pixel format and crop bands.
bool TOptionParser::ParseVideoFrameOption(const std::string& name, const std::string& value) {
    TFFmpegSettings& s = settings_;
    // "b" and "vb" share the bit-rate handling with "ab".
    if (name == "b" || name == "vb") {
        SetBitRateOption(name, value);
    } else if (name == "r") {
        // An empty value keeps the current rate, which still goes through the 1001 rounding.
        if (!value.empty() && lav::av_parse_video_rate(&s.FrameRate, value.c_str()) < 0)
            throw FFmpegException("Incorrect frame rate");
        s.FrameRate = NtscFamilyRate(s.FrameRate);
    } else if (name == "s") {
        SetFrameSize(value);
    } else if (name == "aspect") {
        SetAspect(value);
    } else if (name == "pix_fmt") {
        SetPixelFormat(value);
    } else if (NameIsOneOf(name, {"croptop", "cropbottom", "cropleft", "cropright"})) {
        SetCrop(name, value);
    } else {
        return false;
    }
    return true;
}

// Encoder, quantiser, passes, statistics, filters and the video stream's own settings.
bool TOptionParser::ParseVideoCodingOption(const std::string& name, const std::string& value) {
    TFFmpegSettings& s = settings_;
    if (name == "qscale") {
        s.VideoQScale = QScaleArg(value);
    } else if (name == "vcodec") {
        SetCodecName(AVMEDIA_TYPE_VIDEO, value);
    } else if (name == "pass") {
        // Any pass other than 1 or 2 throws, after the value has already been stored.
        s.Pass = StrToInt(value);
        if (s.Pass != 1 && s.Pass != 2)
            throw FFmpegException("pass number can be only 1 or 2");
    } else if (name == "vstats") {
        s.StatsFileName = StatsFileNameNow();
    } else if (name == "vhook") {
        // Frame hook modules are refused: loading native modules into this
        // threaded process, and changing its working folder to do so, is unsafe.
        throw FFmpegException("Failed to add video hook function: " + value);
    } else if (name == "vfilters" || name == "vf") {
        // An empty value keeps the filters given before.
        if (!value.empty())
            s.VideoFilters = value;
    } else if (name == "intra_matrix" || name == "inter_matrix") {
        SetMatrix(name, value);
    } else if (name == "vtag") {
        s.VideoCodecTag = TagArg(value, "video");
    } else if (name == "newvideo") {
        NewStreamForLastOutput(AVMEDIA_TYPE_VIDEO);
    } else if (name == "streamid") {
        SetStreamId(name, value);
    } else {
        return false;
    }
    return true;
}

bool TOptionParser::ParseAudioOption(const std::string& name, const std::string& value) {
    TFFmpegSettings& s = settings_;
    if (name == "ab") {
        SetBitRateOption(name, value);
    } else if (name == "ar") {
        // A rate or channel count of 0 or below is ignored without an error.
        const int rate = StrToInt(value);
        if (rate > 0)
            s.AudioSampleRate = rate;
    } else if (name == "ac") {
        const int channels = StrToInt(value);
        if (channels > 0)
            s.AudioChannels = channels;
    } else if (name == "acodec") {
        SetCodecName(AVMEDIA_TYPE_AUDIO, value);
    } else if (name == "atag") {
        s.AudioCodecTag = TagArg(value, "audio");
    } else if (name == "newaudio") {
        NewStreamForLastOutput(AVMEDIA_TYPE_AUDIO);
    } else if (name == "sample_fmt") {
        // "list" only logs the formats. An unknown name stores AV_SAMPLE_FMT_NONE without an
        // error.
        if (value == "list")
            LogSampleFormats(&task_);
        else
            s.SampleFormat = lav::av_get_sample_fmt(value.c_str());
    } else {
        return false;
    }
    return true;
}

bool TOptionParser::ParseOtherOption(const std::string& name, const std::string& value) {
    if (name == "scodec") {
        SetCodecName(AVMEDIA_TYPE_SUBTITLE, value);
    } else if (name == "newsubtitle") {
        NewStreamForLastOutput(AVMEDIA_TYPE_SUBTITLE);
    } else if (name == "stag") {
        settings_.SubtitleCodecTag = TagArg(value, "subtitle");
    } else if (NameIsOneOf(name, {"absf", "vbsf", "sbsf"})) {
        AddBitstreamFilter(name, value);
    } else if (NameIsOneOf(name, {"apre", "vpre", "spre", "fpre"})) {
        // The preset kind is the option's first letter: "a", "v", "s" or "f".
        task_.ApplyPreset(name.substr(0, 1), value);
    } else {
        return false;
    }
    return true;
}

// ---- option helpers ----------------------------------------------------------------------------

void TOptionParser::SetForcedFormat(const std::string& value) {
    if (value.empty())
        return;
    settings_.ForcedFormatName = value;
    // "pgmyuv" opens as image2, with the compatibility flag that makes OpenDemuxer force the
    // PGMYUV video decoder.
    if (value == "pgmyuv") {
        settings_.ForcedFormatName = "image2";
        settings_.PgmyuvCompat = true;
        Log(&task_, llInfo, "pgmyuv format is deprecated, use image2");
    }
}

void TOptionParser::SetPixelFormat(const std::string& value) {
    if (value == "list") {
        LogPixelFormats(&task_);
        return;
    }
    // "list" has already returned above; any other unknown name throws.
    settings_.PixelFormat = lav::av_get_pix_fmt(value.c_str());
    if (settings_.PixelFormat == AV_PIX_FMT_NONE)
        throw FFmpegException(Format("Unknown pixel format requested: %s", value.c_str()));
}

// "key=value"; the value may hold further "=".
void TOptionParser::AddMetadata(const std::string& value) {
    // For example, "title=a=b" gives key "title" and value "a=b"; an empty key, as in "=x", is
    // kept.
    const size_t eq = value.find('=');
    if (eq == std::string::npos)
        throw FFmpegException("Missing =");
    settings_.Metadata.emplace_back(value.substr(0, eq), value.substr(eq + 1));
}

// "copy" clears the name and sets stream copy for the kind. A named codec clears nothing but the
// name, so an earlier copy flag stays set; an empty value changes nothing.
void TOptionParser::SetCodecName(int mediaType, const std::string& value) {
    if (value.empty())
        return;
    TFFmpegSettings& s = settings_;
    std::string& slot = mediaType == AVMEDIA_TYPE_VIDEO   ? s.VideoCodecName
                        : mediaType == AVMEDIA_TYPE_AUDIO ? s.AudioCodecName
                                                          : s.SubtitleCodecName;
    slot.clear();
    if (value != "copy") {
        slot = value;
        return;
    }
    if (mediaType == AVMEDIA_TYPE_VIDEO)
        s.VideoStreamCopy = true;
    else if (mediaType == AVMEDIA_TYPE_AUDIO)
        s.AudioStreamCopy = true;
    else
        s.SubtitleStreamCopy = true;
}

void TOptionParser::SetBitRateOption(const std::string& name, const std::string& value) {
    // The warning is checked only after the generic option store has accepted the value.
    if (name.empty() || value.empty() || !task_.SetGenericOption(name, value))
        return;
    // The value is read back as "b" from the audio context for "ab" and from the video context for
    // "b" or "vb". Below 1000 it warns, since "-b 800" was most likely meant as 800 kbit/s.
    AVCodecContext* context =
        task_.optionContexts_.Codec[name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO];
    int64_t bitRate = 0;
    if (context != nullptr && lav::av_opt_get_int(context, "b", 0, &bitRate) >= 0 && bitRate < 1000)
        Log(&task_, llWarning,
            "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not "
            "kbits/s");
}

// Width, one separator character and height; trailing text is ignored
// ("320*240 (PSP...)"). Named sizes ("vga", "hd720") go to the library.
void TOptionParser::SetFrameSize(const std::string& value) {
    if (value.empty())
        return;
    int width = 0;
    int height = 0;
    // The library's own parser, including named sizes, is tried first; the digit scan below runs
    // only when it fails.
    if (lav::av_parse_video_size(&width, &height, value.c_str()) < 0) {
        size_t pos = 0;
        while (pos < value.size() && std::isdigit(static_cast<unsigned char>(value[pos])))
            ++pos;
        const size_t heightAt = pos + 1;
        size_t end = heightAt;
        while (end < value.size() && std::isdigit(static_cast<unsigned char>(value[end])))
            ++end;
        // For example, "320*240 (PSP)" gives pos 3, heightAt 4 and end 7, so 320×240. Each side
        // needs 1 to 9 digits.
        if (pos == 0 || pos > 9 || end == heightAt || end - heightAt > 9)
            throw FFmpegException("Incorrect frame size");
        width = std::atoi(value.substr(0, pos).c_str());
        height = std::atoi(value.substr(heightAt, end - heightAt).c_str());
    }
    if (width <= 0 || height <= 0)
        throw FFmpegException("Incorrect frame size");
    settings_.FrameWidth = width;
    settings_.FrameHeight = height;
}

void TOptionParser::SetAspect(const std::string& value) {
    if (value.empty())
        return;
    double ratio = 0;
    const size_t colon = value.find(':');
    // "16:9" gives 1.778. A part that is not a number counts as 0, and a height of 0 leaves the
    // ratio 0, which is then refused.
    if (colon != std::string::npos) {
        const int x = StrToIntDef(value.substr(0, colon), 0);
        const int y = StrToIntDef(value.substr(colon + 1), 0);
        ratio = y > 0 ? static_cast<double>(x) / y : 0;
    } else {
        try {
            ratio = StrToFloat(value);
        } catch (const EConvertError&) {
            ratio = 0;
        }
    }
    // A negative ratio is as unusable as none.
    if (!(ratio > 0) || std::isinf(ratio))
        throw FFmpegException("Incorrect aspect ratio specification.");
    settings_.FrameAspectRatio = static_cast<float>(ratio);
}

void TOptionParser::SetCrop(const std::string& name, const std::string& value) {
    // A band of 0 or below is ignored.
    const int band = StrToInt(value);
    if (band <= 0)
        return;
    TFFmpegSettings& s = settings_;
    const bool vertical = name == "croptop" || name == "cropbottom";
    // A band must be smaller than the current dimension.
    if (vertical && band >= s.FrameHeight)
        throw FFmpegException("Vertical crop dimensions are outside the range of the original "
                              "image.\nRemember to crop first and scale second.");
    if (!vertical && band >= s.FrameWidth)
        throw FFmpegException("Horizontal crop dimensions are outside the range of the original "
                              "image.\nRemember to crop first and scale second.");
    Log(&task_, llWarning, "CropXXX is deprecated in favor of the crop avfilter");
    if (name == "croptop")
        s.CropTop = band;
    else if (name == "cropbottom")
        s.CropBottom = band;
    else if (name == "cropleft")
        s.CropLeft = band;
    else
        s.CropRight = band;
    (vertical ? s.FrameHeight : s.FrameWidth) -= band;
}

void TOptionParser::SetMatrix(const std::string& name, const std::string& value) {
    std::vector<uint16_t>& matrix =
        name == "intra_matrix" ? settings_.IntraMatrix : settings_.InterMatrix;
    // Exactly 64 comma-separated coefficients are read with atoi and kept in 16 bits each. Fewer
    // throw, naming the coefficient after which the commas ran out; text after the 64th is
    // ignored.
    matrix.assign(64, 0);
    size_t pos = 0;
    for (int i = 0;; ++i) {
        matrix[i] = static_cast<uint16_t>(std::atoi(value.c_str() + pos));
        if (i == 63)
            break;
        const size_t comma = value.find(',', pos);
        if (comma == std::string::npos)
            throw FFmpegException(
                Format("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i));
        pos = comma + 1;
    }
}

void TOptionParser::AddStreamMap(const std::string& value) {
    // At most maxFiles × MaxStreams maps in all.
    const size_t limit = static_cast<size_t>(task_.maxFiles_) * MaxStreams;
    if (task_.streamMaps_.size() >= limit)
        throw FFmpegException(Format("Too many stream maps (at most %zu)", limit));
    TStreamMap map;
    size_t pos = 0;
    // "0:1" maps file 0, stream 1, synced to itself; "0:1:1:0" syncs to file 1, stream 0. Any
    // single character can serve as the separator.
    map.File = static_cast<int>(ReadInteger(value, pos));
    SkipOne(value, pos);
    map.Stream = static_cast<int>(ReadInteger(value, pos));
    if (pos < value.size()) {
        SkipOne(value, pos);
        map.SyncFile = static_cast<int>(ReadInteger(value, pos));
        SkipOne(value, pos);
        map.SyncStream = static_cast<int>(ReadInteger(value, pos));
    } else {
        map.SyncFile = map.File;
        map.SyncStream = map.Stream;
    }
    task_.streamMaps_.push_back(map);
}

void TOptionParser::AddMetaDataMap(const std::string& value) {
    if (task_.metaDataMaps_.size() >= static_cast<size_t>(task_.maxFiles_))
        throw FFmpegException(Format("Too many metadata maps (at most %d)", task_.maxFiles_));
    TMetaDataMap map;
    size_t pos = 0;
    // "1:0" copies the metadata of input 1 into output 0.
    map.Out = static_cast<int>(ReadInteger(value, pos));
    SkipOne(value, pos);
    map.In = static_cast<int>(ReadInteger(value, pos));
    task_.metaDataMaps_.push_back(map);
}

// "1:0.5" scales stream 1 by 0.5. It applies to the next input to be opened, since the index is
// InputCount, and AppendInput picks it up.
void TOptionParser::SetTimeScale(const std::string& value) {
    size_t pos = 0;
    const long stream = ReadInteger(value, pos);
    SkipOne(value, pos);
    const double scale = std::strtod(value.c_str() + pos, nullptr);
    // The range is checked only after both parts have been read.
    if (stream < 0 || stream >= MaxStreams)
        throw FFmpegException(Format("stream index over MAX_STREAMS(%d)", MaxStreams));
    if (task_.InputCount() >= task_.maxFiles_)
        throw FFmpegException(Format("max input files %d reached", task_.maxFiles_));
    task_.inputTimeScales_[task_.InputCount()][stream] = scale;
}

void TOptionParser::SetStreamId(const std::string& name, const std::string& value) {
    const size_t colon = value.find(':');
    // Needs text on both sides of the colon, for example "0:256", which sets stream 0's id to 256.
    if (colon == std::string::npos || colon == 0 || colon + 1 == value.size())
        throw FFmpegException(
            Format("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"",
                   value.c_str(), name.c_str()));
    const int index = StrToInt(value.substr(0, colon));
    const int id = StrToInt(value.substr(colon + 1));
    if (index < 0 || index >= MaxStreams)
        throw FFmpegException(Format("Invalid stream index %d for option \"%s\" (0 to %d)", index,
                                     name.c_str(), MaxStreams - 1));
    settings_.StreamIdMap[index] = id;
}

void TOptionParser::AddBitstreamFilter(const std::string& name, const std::string& value) {
    // An empty value, or one that starts with "=", is ignored. "name=args" splits at the first
    // "="; without one there are no arguments.
    if (value.empty() || value[0] == '=')
        return;
    const size_t eq = value.find('=');
    TBitstreamFilterSpec spec;
    spec.Name = value.substr(0, eq);
    if (eq != std::string::npos)
        spec.Args = value.substr(eq + 1);
    // The filter name is checked with the library before it is added.
    if (lav::av_bsf_get_by_name(spec.Name.c_str()) == nullptr)
        throw FFmpegException(Format("Unknown bitstream filter %s", Trim(value).c_str()));
    TFFmpegSettings& s = settings_;
    TBitstreamFilterChain& chain = name == "vbsf"   ? s.VideoBitstreamFilters
                                   : name == "absf" ? s.AudioBitstreamFilters
                                                    : s.SubtitleBitstreamFilters;
    chain.push_back(spec);
}

void TOptionParser::NewStreamForLastOutput(int mediaType) {
    // The new stream goes to the output named last, so this option must follow at least one
    // output.
    if (task_.outputs_.empty())
        throw FFmpegException("At least one output file must be specified");
    TOutputFile& output = *task_.outputs_.back();
    if (mediaType == AVMEDIA_TYPE_VIDEO)
        task_.NewVideoStream(output);
    else if (mediaType == AVMEDIA_TYPE_AUDIO)
        task_.NewAudioStream(output);
    else
        task_.NewSubtitleStream(output);
}

} // namespace kx

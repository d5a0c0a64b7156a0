// Disc and camcorder targets: VCD, SVCD, DVD, DV (ApplyTarget).
// One table row per target kind and norm says everything the target sets.
#include <cmath>
#include <sstream>

#include "engine/detail/FFmpeg.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "platform/Exceptions.h"

namespace kx {

namespace {

enum TNorm { nmPal, nmNtsc, nmFilm, nmUnknown };

// What happens to the audio channel count.
enum TChannelRule {
    crStereo,       // always 2
    crMonoToStereo, // 1 becomes 2, any other count stays
};

struct TTargetRow {
    const char* Type;
    TNorm Norm;
    const char* Format;
    const char* VideoCodec; // "" leaves the codec names as they are
    const char* AudioCodec;
    const char* Size;
    const char* Rate;
    const char* PixelFormat; // "" leaves the pixel format as it is
    const char* Gop;         // "" leaves the GOP size as it is
    // Library options, "name=value" separated by spaces, set in this order.
    const char* GenericOptions;
    int SampleRate;
    TChannelRule Channels;
    float MuxPreload;          // seconds; 0 leaves the preload as it is
    const char* DefaultAspect; // applied when no aspect is set; "" for none
};

constexpr const char* PalRate = "25";
constexpr const char* NtscRate = "30000/1001";
constexpr const char* FilmRate = "24000/1001";

// The library options of each kind after its GOP size, set in this order.
constexpr const char* VcdOptions = "b=1150000 maxrate=1150000 minrate=1150000 bufsize=327680 "
                                   "ab=224000 packetsize=2324 muxrate=1411200";
// The scan offset flag is a private option of the MPEG-2 encoder today.
constexpr const char* SvcdOptions = "b=2040000 maxrate=2516000 minrate=0 bufsize=1835008 "
                                    "scan_offset=1 ab=224000 packetsize=2324";
constexpr const char* DvdOptions = "b=6000000 maxrate=9000000 minrate=0 bufsize=1835008 "
                                   "packetsize=2048 muxrate=10080000 ab=448000";

// clang-format off
const TTargetRow TargetRows[] = {
    {"vcd", nmPal, "vcd", "mpeg1video", "mp2", "352x288", PalRate, "", "15", VcdOptions, 44100, crStereo, 0.44f, "4:3"},
    {"vcd", nmNtsc, "vcd", "mpeg1video", "mp2", "352x240", NtscRate, "", "18", VcdOptions, 44100, crStereo, 0.44f, "4:3"},
    {"vcd", nmFilm, "vcd", "mpeg1video", "mp2", "352x240", FilmRate, "", "18", VcdOptions, 44100, crStereo, 0.44f, "4:3"},
    {"svcd", nmPal, "svcd", "mpeg2video", "mp2", "480x576", PalRate, "", "15", SvcdOptions, 44100, crMonoToStereo, 0, "4:3"},
    {"svcd", nmNtsc, "svcd", "mpeg2video", "mp2", "480x480", NtscRate, "", "18", SvcdOptions, 44100, crMonoToStereo, 0, "4:3"},
    {"svcd", nmFilm, "svcd", "mpeg2video", "mp2", "480x480", FilmRate, "", "18", SvcdOptions, 44100, crMonoToStereo, 0, "4:3"},
    {"dvd", nmPal, "dvd", "mpeg2video", "ac3", "720x576", PalRate, "", "15", DvdOptions, 48000, crMonoToStereo, 0, "16:9"},
    {"dvd", nmNtsc, "dvd", "mpeg2video", "ac3", "720x480", NtscRate, "", "18", DvdOptions, 48000, crMonoToStereo, 0, "16:9"},
    {"dvd", nmFilm, "dvd", "mpeg2video", "ac3", "720x480", FilmRate, "", "18", DvdOptions, 48000, crMonoToStereo, 0, "16:9"},
    {"dv", nmPal, "dv", "", "", "720x576", PalRate, "yuv420p", "", "", 48000, crStereo, 0, ""},
    {"dv", nmNtsc, "dv", "", "", "720x480", NtscRate, "yuv411p", "", "", 48000, crStereo, 0, ""},
    {"dv", nmFilm, "dv", "", "", "720x480", FilmRate, "yuv411p", "", "", 48000, crStereo, 0, ""},
    {"dv50", nmPal, "dv", "", "", "720x576", PalRate, "yuv422p", "", "", 48000, crStereo, 0, ""},
    {"dv50", nmNtsc, "dv", "", "", "720x480", NtscRate, "yuv422p", "", "", 48000, crStereo, 0, ""},
    {"dv50", nmFilm, "dv", "", "", "720x480", FilmRate, "yuv422p", "", "", 48000, crStereo, 0, ""},
};
// clang-format on

TNorm NormByName(const std::string& name) {
    return name == "pal" ? nmPal : name == "ntsc" ? nmNtsc : name == "film" ? nmFilm : nmUnknown;
}

// PAL for 25 frames per second, NTSC for 23.976 and 29.97, else unknown.
TNorm NormOfRate(int num, int den) {
    const long rate = std::lround(static_cast<double>(num) * 1000 / den);
    return rate == 25000 ? nmPal : rate == 23976 || rate == 29970 ? nmNtsc : nmUnknown;
}

// The first video stream of the task's inputs whose rate names a norm.
TNorm NormOfInputs(const TCustomFFmpeg& task) {
    for (int i = 0; i < task.InputCount(); ++i) {
        for (const TStreamFacts& stream : task.Input(i).Facts.Streams) {
            const AVRational real = stream.RealFrameRate;
            if (stream.CodecType != AVMEDIA_TYPE_VIDEO || real.den == 0)
                continue;
            const TNorm norm = NormOfRate(real.num, real.den);
            if (norm != nmUnknown)
                return norm;
        }
    }
    return nmUnknown;
}

// The norm from the task's frame rate, else its inputs, else the fallback.
TNorm DetectNorm(const TCustomFFmpeg& task, const std::string& fallback) {
    const AVRational rate = task.Settings().FrameRate;
    if (rate.den == 0)
        throw FFmpegException("frame_rate is invalid.");
    TNorm norm = NormOfRate(rate.num, rate.den);
    if (norm == nmUnknown)
        norm = NormOfInputs(task);
    if (norm == nmUnknown)
        norm = fallback == "film" ? nmFilm : fallback == "ntsc" ? nmNtsc : nmPal;
    if (task.Settings().Verbosity > 0)
        LogFmt(&task, llVerbose, "Assuming %s for target.", norm == nmPal ? "PAL" : "NTSC");
    return norm;
}

const TTargetRow& FindTargetRow(const std::string& type, TNorm norm) {
    for (const TTargetRow& row : TargetRows)
        if (type == row.Type && norm == row.Norm)
            return row;
    throw FFmpegException("Unknown target type");
}

void SetGenericOptions(TCustomFFmpeg& task, const std::string& options) {
    std::istringstream words(options);
    std::string pair;
    while (words >> pair) {
        const size_t eq = pair.find('=');
        task.SetGenericOption(pair.substr(0, eq), pair.substr(eq + 1));
    }
}

void ApplyTargetAudio(TCustomFFmpeg& task, const TTargetRow& row) {
    TFFmpegSettings& s = task.MutableSettings();
    s.AudioSampleRate = row.SampleRate;
    if (row.Channels == crStereo || s.AudioChannels == 1)
        s.AudioChannels = 2;
    if (row.MuxPreload != 0)
        s.MuxPreload = row.MuxPreload;
}

void ApplyTargetRow(TCustomFFmpeg& task, const TTargetRow& row) {
    if (*row.VideoCodec != '\0') {
        task.ParseOption("vcodec", row.VideoCodec);
        task.ParseOption("acodec", row.AudioCodec);
    }
    task.ParseOption("f", row.Format);
    task.ParseOption("s", row.Size);
    if (*row.PixelFormat != '\0')
        task.ParseOption("pix_fmt", row.PixelFormat);
    task.ParseOption("r", row.Rate);
    if (*row.Gop != '\0')
        task.SetGenericOption("g", row.Gop);
    SetGenericOptions(task, row.GenericOptions);
    ApplyTargetAudio(task, row);
    if (*row.DefaultAspect != '\0' && task.Settings().FrameAspectRatio == 0) {
        LogFmt(&task, llInfo, "Assuming %s for aspect ratio", row.DefaultAspect);
        task.ParseOption("aspect", row.DefaultAspect);
    }
}

} // namespace

void TCustomFFmpeg::ApplyTarget(const std::string& type, const std::string& normName,
                                const std::string& fallbackNorm) {
    TNorm norm = NormByName(normName);
    if (norm == nmUnknown)
        norm = DetectNorm(*this, fallbackNorm);
    ApplyTargetRow(*this, FindTargetRow(type, norm));
}

} // namespace kx

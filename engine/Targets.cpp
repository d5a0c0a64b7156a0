// Disc and camcorder targets: VCD, SVCD, DVD, DV (ApplyTarget).
#include <cmath>

#include "engine/FFmpeg.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"

namespace kx {

namespace {

enum TNorm { nmPal, nmNtsc, nmFilm, nmUnknown };

bool IsNtscRate(long fr) { return fr == 23976 || fr == 29970; }

} // namespace

void TCustomFFmpeg::ApplyTarget(const std::string& type, const std::string& normName,
                                const std::string& fallbackNorm) {
    TFFmpegSettings& s = settings_;
    TNorm norm = normName == "pal" ? nmPal : normName == "ntsc" ? nmNtsc : normName == "film" ? nmFilm : nmUnknown;
    if (norm == nmUnknown) {
        if (s.FrameRate.den == 0)
            throw FFmpegException("frame_rate is invalid.");
        const long fr = std::lround(static_cast<double>(s.FrameRate.num) * 1000 / s.FrameRate.den);
        if (fr == 25000)
            norm = nmPal;
        else if (IsNtscRate(fr))
            norm = nmNtsc;
        for (int i = 0; norm == nmUnknown && i < InputCount(); ++i) {
            AVFormatContext* ic = inputs_[i]->Context;
            for (unsigned j = 0; norm == nmUnknown && j < ic->nb_streams; ++j) {
                const AVStream* st = ic->streams[j];
                if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || st->r_frame_rate.den == 0)
                    continue;
                const long rate =
                    std::lround(static_cast<double>(st->r_frame_rate.num) * 1000 / st->r_frame_rate.den);
                if (rate == 25000)
                    norm = nmPal;
                else if (IsNtscRate(rate))
                    norm = nmNtsc;
            }
        }
        if (norm == nmUnknown)
            norm = fallbackNorm == "film" ? nmFilm : fallbackNorm == "ntsc" ? nmNtsc : nmPal;
        if (s.Verbosity > 0)
            LogFmt(this, llVerbose, "Assuming %s for target.", norm == nmPal ? "PAL" : "NTSC");
    }
    const bool pal = norm == nmPal;
    const char* rate = pal ? "25" : norm == nmNtsc ? "30000/1001" : "24000/1001";

    if (type == "vcd") {
        SetCodecName(AVMEDIA_TYPE_VIDEO, "mpeg1video");
        SetCodecName(AVMEDIA_TYPE_AUDIO, "mp2");
        ParseOption("f", "vcd");
        ParseOption("s", pal ? "352x288" : "352x240");
        ParseOption("r", rate);
        SetGenericOption("g", pal ? "15" : "18");
        SetGenericOption("b", "1150000");
        SetGenericOption("maxrate", "1150000");
        SetGenericOption("minrate", "1150000");
        SetGenericOption("bufsize", "327680");
        SetGenericOption("ab", "224000");
        s.AudioSampleRate = 44100;
        s.AudioChannels = 2;
        SetGenericOption("packetsize", "2324");
        SetGenericOption("muxrate", "1411200");
        s.MuxPreload = 0.44f;
        if (s.FrameAspectRatio == 0) {
            Log(this, llInfo, "Assuming 4:3 for aspect ratio");
            ParseOption("aspect", "4:3");
        }
    } else if (type == "svcd") {
        SetCodecName(AVMEDIA_TYPE_VIDEO, "mpeg2video");
        SetCodecName(AVMEDIA_TYPE_AUDIO, "mp2");
        ParseOption("f", "svcd");
        ParseOption("s", pal ? "480x576" : "480x480");
        ParseOption("r", rate);
        SetGenericOption("g", pal ? "15" : "18");
        SetGenericOption("b", "2040000");
        SetGenericOption("maxrate", "2516000");
        SetGenericOption("minrate", "0");
        SetGenericOption("bufsize", "1835008");
        // The scan offset flag is a private option of the MPEG-2 encoder today.
        SetGenericOption("scan_offset", "1");
        SetGenericOption("ab", "224000");
        s.AudioSampleRate = 44100;
        SetGenericOption("packetsize", "2324");
        if (s.AudioChannels == 1)
            s.AudioChannels = 2;
        if (s.FrameAspectRatio == 0) {
            Log(this, llInfo, "Assuming 4:3 for aspect ratio");
            ParseOption("aspect", "4:3");
        }
    } else if (type == "dvd") {
        SetCodecName(AVMEDIA_TYPE_VIDEO, "mpeg2video");
        SetCodecName(AVMEDIA_TYPE_AUDIO, "ac3");
        ParseOption("f", "dvd");
        ParseOption("s", pal ? "720x576" : "720x480");
        ParseOption("r", rate);
        SetGenericOption("g", pal ? "15" : "18");
        SetGenericOption("b", "6000000");
        SetGenericOption("maxrate", "9000000");
        SetGenericOption("minrate", "0");
        SetGenericOption("bufsize", "1835008");
        SetGenericOption("packetsize", "2048");
        SetGenericOption("muxrate", "10080000");
        SetGenericOption("ab", "448000");
        s.AudioSampleRate = 48000;
        if (s.AudioChannels == 1)
            s.AudioChannels = 2;
        if (s.FrameAspectRatio == 0) {
            Log(this, llInfo, "Assuming 16:9 for aspect ratio");
            ParseOption("aspect", "16:9");
        }
    } else if (type == "dv" || type == "dv50") {
        ParseOption("f", "dv");
        ParseOption("s", pal ? "720x576" : "720x480");
        ParseOption("pix_fmt", type == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        ParseOption("r", rate);
        s.AudioSampleRate = 48000;
        s.AudioChannels = 2;
    } else {
        throw FFmpegException("Unknown target type");
    }
}

} // namespace kx

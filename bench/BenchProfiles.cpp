#include "bench/BenchProfiles.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace kx::bench {
namespace {

// The engine's "libx264-default" option set, which profiles encoding with
// libx264 name as their preset.
const TCodecOptions X264Default = {
    // The engine sets "+loop" on the generic defaults and copies the flags to
    // the encoder, which so loses its own closed-GOP default: "loop" alone
    // gives the encoder the flags the engine gives it.
    {"coder", "1"},
    {"flags", "loop"},
    {"cmp", "+chroma"},
    {"me_range", "16"},
    {"g", "250"},
    {"keyint_min", "25"},
    {"sc_threshold", "40"},
    {"i_qfactor", "0.71"},
    {"b_strategy", "1"},
    {"qcomp", "0.6"},
    {"qmin", "10"},
    {"qmax", "51"},
    {"qdiff", "4"},
    {"partitions", "i8x8,i4x4,p8x8,b8x8"},
    {"motion-est", "hex"},
    {"subq", "7"},
    {"bf", "3"},
    {"refs", "3"},
    {"direct-pred", "1"},
    {"trellis", "1"},
    {"mixed-refs", "1"},
    {"weightb", "1"},
    {"8x8dct", "1"},
    {"fast-pskip", "1"},
    {"weightp", "2"},
};

TBareSettings Settings(const char* video, int videoBitRate, int width, int height, int rateNum,
                       int rateDen, const char* audio, int audioBitRate, int sampleRate) {
    TBareSettings s;
    s.VideoEncoder = video;
    s.VideoBitRate = videoBitRate;
    s.Width = width;
    s.Height = height;
    s.FrameRateNum = rateNum;
    s.FrameRateDen = rateDen;
    s.AudioEncoder = audio;
    s.AudioBitRate = audioBitRate;
    s.SampleRate = sampleRate;
    s.Channels = 2;
    return s;
}

std::vector<TBenchProfile> MakeProfiles() {
    TBenchProfile psp{300, "profile 300 (MP4, MPEG-4 320x240 + AAC)", ".mp4",
                      Settings("mpeg4", 512000, 320, 240, 2997, 100, "aac", 128000, 24000)};
    TBenchProfile avi{1, "profile 1 (AVI, MPEG-4 320x240 + MP3)", ".avi",
                      Settings("mpeg4", 528000, 320, 240, 25, 1, "libmp3lame", 128000, 44100)};
    avi.Bare.VideoTag = "DX50";
    TBenchProfile hd{317, "profile 317 (AVI, H.264 1280x720 + MP3)", ".avi",
                     Settings("libx264", 1200000, 1280, 720, 25, 1, "libmp3lame", 128000, 44100)};
    // 4:3 pictures in a 16:9 frame, stretched: the pixels are narrower.
    hd.Bare.SampleAspectNum = 3;
    hd.Bare.SampleAspectDen = 4;
    hd.Bare.VideoOptions = X264Default;
    // An SD source in an HD frame: BT.601 pixels converted to the BT.709 matrix.
    hd.Bare.SourceMatrix = SWS_CS_ITU601;
    hd.Bare.OutputMatrix = SWS_CS_ITU709;
    return {psp, avi, hd};
}

// The same settings for the 1920x1080 25 fps clip of the memory comparison.
std::vector<TBenchProfile> MakeHdSourceProfiles() {
    TBenchProfile psp{300, "profile 300 (MP4, MPEG-4 320x240 + AAC)", ".mp4",
                      Settings("mpeg4", 512000, 320, 240, 2997, 100, "aac", 128000, 24000)};
    // An HD source in an SD frame: BT.709 pixels converted to the BT.601 matrix.
    psp.Bare.SourceMatrix = SWS_CS_ITU709;
    psp.Bare.OutputMatrix = SWS_CS_ITU601;
    TBenchProfile tv{113, "profile 113 (MP4, H.264 1920x1080 + AAC)", ".mp4",
                     Settings("libx264", 1800000, 1920, 1080, 30, 1, "aac", 128000, 44100)};
    tv.Bare.VideoOptions = X264Default;
    return {psp, tv};
}

} // namespace

const std::vector<TBenchProfile>& BenchProfiles() {
    static const std::vector<TBenchProfile> profiles = MakeProfiles();
    return profiles;
}

const std::vector<TBenchProfile>& HdSourceBenchProfiles() {
    static const std::vector<TBenchProfile> profiles = MakeHdSourceProfiles();
    return profiles;
}

const TBenchProfile* FindBenchProfile(int profile, bool hdSource) {
    for (const TBenchProfile& p : hdSource ? HdSourceBenchProfiles() : BenchProfiles())
        if (p.Profile == profile)
            return &p;
    return nullptr;
}

} // namespace kx::bench

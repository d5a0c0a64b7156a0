// What a user sees and hears in converted files: a 5.1 source mixed down to
// stereo keeps its peaks below full scale; HD outputs name their colours and
// show them right; pictures keep their shape inside the chosen frame; clips
// start with the picture and sound of their start. The conversions go through
// the same logic as kestrix-cli; the outputs are decoded with the libraries directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/BatchRun.h"
#include "media/FFmpegApi.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "support/TestMediaFacts.h"
#include "ReadBack.h"

namespace kx::cli {
namespace {

// The largest magnitude of any decoded sample of the first audio stream, in
// parts of full scale.
double AudioPeak(const std::string& path) {
    OpenStream s = OpenFirst(path, AVMEDIA_TYPE_AUDIO);
    if (s.index < 0)
        return -1;
    double peak = 0;
    DecodeFrames(s, [&](const AVFrame* f) {
        for (int p = 0; p < PlaneCount(f); ++p)
            for (int i = 0; i < SamplesPerPlane(f); ++i)
                peak = std::max(peak, std::fabs(SampleAt(f, p, i)));
        return true;
    });
    return peak;
}

class Fidelity : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadLibrariesOrDie();
        std::filesystem::create_directories(out);
    }

    std::string Make(const std::string& name, const test::TestMediaSpec& spec) {
        const std::string path = dir.File(name);
        test::MakeTestMedia(path, spec);
        return path;
    }

    test::TempDir dir;
    std::string out = dir.File("out");
};

// ---- channel mix-down ----------------------------------------------------------------------

// A tone at 0.75 of full scale in all six channels: the plain mix adds the
// centre and a surround to each side at 0.707 (2.4 times the level) and clips.
TEST_F(Fidelity, SurroundMixedDownToStereoAacStaysBelowFullScale) {
    test::TestMediaSpec spec = test::H264AacMkv(1.0);
    spec.audioCodec = "pcm_s16le";
    spec.channels = 6;
    spec.sampleRate = 48000;
    spec.toneGain = 6; // 6/8 of full scale
    spec.toneInEveryChannel = true;
    const std::string source = Make("surround.mkv", spec);
    ASSERT_GT(AudioPeak(source), 0.6);
    for (const int profile : {300, 203, 1}) {
        const std::string output = ConvertWith(profile, source, out);
        const double peak = AudioPeak(output);
        EXPECT_GT(peak, 0.3) << "profile " << profile;
        EXPECT_LT(peak, 1.0) << "profile " << profile;
    }
}

// ---- pictures ------------------------------------------------------------------------------

// The first decoded picture of the first video stream as a player shows it:
// RGB by the matrix and range the file names, untagged HD read as BT.709 and
// untagged SD as BT.601.
struct ShownPicture {
    int width = 0, height = 0;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED; // as tagged in the stream
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    std::vector<uint8_t> rgb; // width x height x 3

    std::array<int, 3> At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

ShownPicture FirstPicture(const std::string& path) {
    ShownPicture shown;
    OpenStream s = OpenFirst(path, AVMEDIA_TYPE_VIDEO);
    if (s.index < 0)
        return shown;
    const AVCodecParameters* par = s.input->streams[s.index]->codecpar;
    shown.matrix = par->color_space;
    shown.range = par->color_range;
    shown.primaries = par->color_primaries;
    DecodeFrames(s, [&](const AVFrame* f) {
        shown.width = f->width;
        shown.height = f->height;
        const bool hd = f->width >= 1280 || f->height > 576;
        const AVColorSpace matrix = f->colorspace != AVCOL_SPC_UNSPECIFIED
                                        ? f->colorspace
                                        : (hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M);
        SwsContext* sws = lav::sws_getContext(
            f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
            AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        const int* coefficients = lav::sws_getCoefficients(matrix);
        lav::sws_setColorspaceDetails(sws, coefficients, f->color_range == AVCOL_RANGE_JPEG,
                                      coefficients, 1, 0, 1 << 16, 1 << 16);
        shown.rgb.assign(static_cast<size_t>(f->width) * f->height * 3, 0);
        uint8_t* planes[4] = {shown.rgb.data()};
        int linesizes[4] = {f->width * 3};
        lav::sws_scale(sws, f->data, f->linesize, 0, f->height, planes, linesizes);
        lav::sws_freeContext(sws);
        return false;
    });
    return shown;
}

// Colour bars at 100 %: white, yellow, cyan, green, magenta, red, blue, black.
test::TestMediaSpec Bars(int width, int height, int sampleAspectNum = 1, int sampleAspectDen = 1) {
    test::TestMediaSpec spec = test::H264AacMp4(1.0);
    spec.videoPattern = "pal100bars";
    spec.width = width;
    spec.height = height;
    spec.sampleAspectNum = sampleAspectNum;
    spec.sampleAspectDen = sampleAspectDen;
    spec.pixelFormat = "yuv420p";
    return spec;
}

// The centre of bar `bar` (0 white .. 7 black) in a picture `width` wide.
int BarCentre(int bar, int width) {
    return (2 * bar + 1) * width / 16;
}

// ---- colours -------------------------------------------------------------------------------

// An SD source scaled to HD: the file names its matrix, range and primaries,
// and the green and red bars come out green and red.
TEST_F(Fidelity, HdOutputsCarryTheirColourMatrixAndShowTheRightColours) {
    // 16:9, so that no profile puts bars beside it: the bar positions hold.
    const std::string source = Make("bars.mp4", Bars(640, 360));
    struct Case {
        int profile;
        bool flipped; // through the filter chain; the bars are upright, so they stay where they are
    };
    for (const Case c : {Case{317, false}, Case{113, false}, Case{113, true}}) {
        SCOPED_TRACE("profile " + std::to_string(c.profile) + (c.flipped ? " flipped" : ""));
        TConvertRequest request = RequestFor(c.profile, source, out);
        request.Filters[vfVerticalFlip] = c.flipped;
        const ShownPicture shown = FirstPicture(Converted(request));
        ASSERT_GE(shown.height, 720);
        EXPECT_EQ(shown.matrix, AVCOL_SPC_BT709);
        EXPECT_EQ(shown.range, AVCOL_RANGE_MPEG);
        EXPECT_NE(shown.primaries, AVCOL_PRI_UNSPECIFIED);
        const int y = shown.height / 2;
        const std::array<int, 3> green = shown.At(BarCentre(3, shown.width), y);
        const std::array<int, 3> red = shown.At(BarCentre(5, shown.width), y);
        EXPECT_LE(green[0], 12);
        EXPECT_GE(green[1], 243);
        EXPECT_LE(green[2], 12);
        EXPECT_GE(red[0], 243);
        EXPECT_LE(red[1], 12);
        EXPECT_LE(red[2], 12);
    }
}

// ---- shapes --------------------------------------------------------------------------------

// The first and last row (or column) along a line where the white bar shows.
std::pair<int, int> LitSpan(const ShownPicture& p, bool alongColumn, int at) {
    const int length = alongColumn ? p.height : p.width;
    int first = -1, last = -1;
    for (int i = 0; i < length; ++i) {
        const std::array<int, 3> px = alongColumn ? p.At(at, i) : p.At(i, at);
        if (std::min({px[0], px[1], px[2]}) > 160) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

// Profile 300 makes 320x240 pictures shown at 4:3 (or 16:9 with the wide
// mode): a source of another shape keeps it, with black bars around it.
TEST_F(Fidelity, PicturesKeepTheirShapeInsideTheChosenFrame) {
    struct Case {
        const char* name;
        int width, height, sarNum, sarDen;
        const char* aspectMode; // nullptr: the profile's default (4:3)
        bool flipped;           // upside down through the filter chain: upright bars stay put
        int barTop, barLeft;    // expected bar thickness in the 320x240 output
    };
    const Case cases[] = {
        {"wide.mp4", 640, 360, 1, 1, nullptr, false, 30, 0}, // 16:9: 320x180 letterboxed
        {"wide-flipped.mp4", 640, 360, 1, 1, nullptr, true, 30, 0},
        {"anamorphic.mp4", 720, 576, 64, 45, nullptr, false, 30, 0}, // 16:9 on 720x576 pixels
        {"four-three.mp4", 640, 480, 1, 1, nullptr, false, 0, 0},    // same shape: fills the frame
        {"itu-four-three.mp4", 720, 576, 12, 11, nullptr, false, 0, 0}, // 4:3 as cameras store it
        {"four-three-wide.mp4", 640, 480, 1, 1, "宽屏视频16:9模式", false, 0,
         40}, // 240x240 pillarboxed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Make(c.name, Bars(c.width, c.height, c.sarNum, c.sarDen));
        TConvertRequest request = RequestFor(300, source, out);
        if (c.aspectMode != nullptr)
            request.Choices.push_back({"am", c.aspectMode});
        request.Filters[vfVerticalFlip] = c.flipped;
        const ShownPicture shown = FirstPicture(Converted(request));
        ASSERT_EQ(shown.width, 320);
        ASSERT_EQ(shown.height, 240);
        // The white bar runs from the top to the bottom of the content, and
        // from its left edge over an eighth of the content's width.
        const auto [top, bottom] = LitSpan(shown, true, c.barLeft + 8);
        EXPECT_NEAR(top, c.barTop, 2);
        EXPECT_NEAR(bottom, 239 - c.barTop, 2);
        const auto [left, right] = LitSpan(shown, false, 120);
        EXPECT_NEAR(left, c.barLeft, 2);
        EXPECT_NEAR(right - left + 1, (320 - 2 * c.barLeft) / 8, 3);
    }
}

// ---- clips ---------------------------------------------------------------------------------

// Event times read back from a file that fall in [fromSec, toSec), moved by -fromSec.
std::vector<double> Within(const std::vector<double>& timesSec, double fromSec, double toSec) {
    std::vector<double> inside;
    for (const double t : timesSec)
        if (t >= fromSec - 0.001 && t < toSec)
            inside.push_back(t - fromSec);
    return inside;
}

// A clip from 10 s to 13 s of a 14 s flash-and-beep source whose key frames
// are 2.4 s apart (none at the clip start): the output starts with the
// picture and the sound of the clip start and shows and sounds the events
// inside the clip, and only those, where the source has them.
TEST_F(Fidelity, ClipsStartAtTheClipStartInEveryContainer) {
    constexpr double FrameSec = 1001.0 / 30000;
    test::TestMediaSpec wmv = test::H264AacMp4();
    wmv.container = "asf";
    wmv.videoCodec = "wmv2";
    wmv.audioCodec = "wmav2";
    const auto startingAt = [](test::TestMediaSpec spec, double startSec) {
        spec.startTimeSec = startSec;
        return spec;
    };
    const std::pair<const char*, test::TestMediaSpec> cases[] = {
        {"clip.mp4", test::H264AacMp4()},
        {"clip.ts", startingAt(test::H264AacTs(), 0)},
        {"clip-offset.ts", startingAt(test::H264AacTs(), 1.5)},
        {"clip-hour.ts", startingAt(test::H264AacTs(), 3600)},
        {"clip.wmv", wmv},
    };
    for (auto [name, spec] : cases) {
        SCOPED_TRACE(name);
        spec.durationSec = 14;
        spec.frameRateNum = 30000; // the profile's rate: no pictures repeated or left out
        spec.frameRateDen = 1001;
        spec.gopSize = 72;
        spec.videoPattern = "color";
        // On frame times: one before the clip, one on its first picture, two inside.
        spec.eventTimesSec = {285 * FrameSec, 300 * FrameSec, 339 * FrameSec, 375 * FrameSec};
        const std::string source = Make(name, spec);
        // As the source plays: clip times count from the file's start, the
        // earliest of its streams (the sound's, where its priming comes first).
        const double sourceStartSec = test::ReadMediaFacts(source).startSec;
        const std::vector<double> flashesInClip =
            Within(FlashOnsets(source), sourceStartSec + 10, sourceStartSec + 13);
        const std::vector<double> beepsInClip =
            Within(BeepOnsets(source), sourceStartSec + 10, sourceStartSec + 13);
        ASSERT_EQ(flashesInClip.size(), 3u);
        ASSERT_EQ(beepsInClip.size(), 3u);

        TConvertRequest request = RequestFor(300, source, out);
        request.HasClip = true;
        request.ClipFields = {"00", "00", "10", "00", "00", "13"};
        const std::string output = Converted(request);
        const std::vector<double> flashes = FlashOnsets(output);
        const std::vector<double> beeps = BeepOnsets(output);
        EXPECT_NEAR(FirstFrameSec(output, AVMEDIA_TYPE_VIDEO), 0, FrameSec);
        EXPECT_NEAR(FirstFrameSec(output, AVMEDIA_TYPE_AUDIO), 0, 0.001);
        ASSERT_EQ(flashes.size(), 3u);
        ASSERT_EQ(beeps.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(flashes[i], flashesInClip[i], FrameSec) << "event " << i;
            EXPECT_NEAR(beeps[i], beepsInClip[i], 0.002) << "event " << i;
        }
    }
}

} // namespace
} // namespace kx::cli

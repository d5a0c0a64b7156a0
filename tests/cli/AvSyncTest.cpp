// Sound in step with the picture: a source whose top half flashes white
// exactly when a 1 kHz beep starts, at irregular times, is converted with one
// profile of each container and audio encoder family; in the decoded output
// every beep must start within 40 ms of its flash, with no drift over time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ReadBack.h"
#include "media/FFmpegApi.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

namespace kx::cli {
namespace {

constexpr double ToleranceSec = 0.040;
constexpr double SourceSec = 20;
const std::vector<double> EventTimesSec = {0.52,  1.76,  3.04,  4.60,  5.84,  7.48,  8.92,
                                           10.20, 11.96, 13.04, 14.68, 16.12, 17.60, 18.92};

enum class Source { Mp4At25, Mp4At2997, TsAt25WithOffset };

struct SyncCase {
    const char* name;
    int profile;
    Source source;
    AVRational outputRate; // as the output stores it; {0, 1}: not checked
};

void PrintTo(const SyncCase& c, std::ostream* os) {
    *os << c.name;
}

test::TestMediaSpec SourceSpec(Source source) {
    test::TestMediaSpec spec = source == Source::TsAt25WithOffset ? test::H264AacTs(SourceSec)
                                                                  : test::H264AacMp4(SourceSec);
    spec.videoPattern = "color";
    spec.width = 192;
    spec.height = 144;
    spec.eventTimesSec = EventTimesSec;
    if (source == Source::Mp4At2997) {
        spec.frameRateNum = 30000;
        spec.frameRateDen = 1001;
    }
    return spec;
}

std::string Listed(const std::vector<double>& times) {
    std::ostringstream text;
    for (const double t : times)
        text << ' ' << t;
    return text.str();
}

class AvSyncFixture : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadLibrariesOrDie();
        std::filesystem::create_directories(out);
    }

    test::TempDir dir;
    std::string out = dir.File("out");
};

class AvSync : public AvSyncFixture, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(AvSync, EveryBeepStartsWithItsFlash) {
    const SyncCase& c = GetParam();
    const test::TestMediaSpec spec = SourceSpec(c.source);
    const std::string source =
        dir.File(c.source == Source::TsAt25WithOffset ? "events.ts" : "events.mp4");
    test::MakeTestMedia(source, spec);
    const std::string output = ConvertWith(c.profile, source, out);
    ASSERT_FALSE(output.empty());

    const std::vector<double> events = test::EventTimesAsWritten(spec);
    const std::vector<double> flashes = FlashOnsets(output);
    const std::vector<double> beeps = BeepOnsets(output);
    ASSERT_EQ(flashes.size(), events.size()) << "flashes at" << Listed(flashes);
    ASSERT_EQ(beeps.size(), events.size()) << "beeps at" << Listed(beeps);

    const AVRational rate = OpenFirst(output, AVMEDIA_TYPE_VIDEO).Stream()->r_frame_rate;
    if (c.outputRate.num != 0) {
        EXPECT_EQ(rate.num, c.outputRate.num);
        EXPECT_EQ(rate.den, c.outputRate.den);
    }
    const double pictureSec = rate.num > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
    for (size_t k = 0; k < events.size(); ++k) {
        SCOPED_TRACE("event at " + std::to_string(events[k]) + " s");
        EXPECT_NEAR(beeps[k] - flashes[k], 0, ToleranceSec)
            << "beep " << beeps[k] << " s, flash " << flashes[k] << " s";
        // Each stream keeps the source's pace: the audio to the sample, the
        // pictures to the nearest output picture.
        EXPECT_NEAR(beeps[k] - beeps[0], events[k] - events[0], 0.002);
        EXPECT_NEAR(flashes[k] - flashes[0], events[k] - events[0], pictureSec + 0.001);
    }
}

constexpr AVRational Pal{25, 1};
constexpr AVRational Ntsc{30000, 1001};
constexpr AVRational Unchecked{0, 1};

// One profile of each container and audio encoder family, each from a 25 and
// a 29.97 fps source; the frame rate is the profile's, or the source's where
// the profile keeps it.
const SyncCase Cases[] = {
    {"Avi_Mp3_from25", 1, Source::Mp4At25, Pal},
    {"Avi_Mp3_from2997", 1, Source::Mp4At2997, Pal},
    {"Avi_Mp3_fromTsWithOffset", 1, Source::TsAt25WithOffset, Pal},
    {"Mp4_Aac_from25", 300, Source::Mp4At25, Ntsc},
    {"Mp4_Aac_from2997", 300, Source::Mp4At2997, Ntsc},
    {"Mp4_Aac_fromTsWithOffset", 300, Source::TsAt25WithOffset, Ntsc},
    {"Flv_Mp3_22k_from25", 324, Source::Mp4At25, Pal},
    {"Flv_Mp3_22k_from2997", 324, Source::Mp4At2997, Pal},
    {"Asf_Wma2_from25", 313, Source::Mp4At25, Pal},
    {"Asf_Wma2_from2997", 313, Source::Mp4At2997, Pal},
    {"MpegPs_Dvd_from25", 319, Source::Mp4At25, Pal},
    {"MpegPs_Dvd_from2997", 319, Source::Mp4At2997, Pal},
    {"Rm_Ac3_from25", 15, Source::Mp4At25, Unchecked},
    {"Rm_Ac3_from2997", 15, Source::Mp4At2997, Unchecked},
    {"Mkv_Aac_22k_from25", 107, Source::Mp4At25, Pal},
    {"Mkv_Aac_22k_from2997", 107, Source::Mp4At2997, Ntsc},
    {"Avi_H264_from25", 317, Source::Mp4At25, Pal},
};

INSTANTIATE_TEST_SUITE_P(Profiles, AvSync, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the start of the sound ---------------------------------------------------------------

// Where the container cannot start the sound before the pictures, the sound
// is not cut to make up for the encoder's priming: a beep at the very start
// is as long as a later one.
class SoundStart : public AvSyncFixture, public ::testing::WithParamInterface<int> {};

TEST_P(SoundStart, FirstBeepIsWhole) {
    test::TestMediaSpec spec = test::H264AacMp4(2.0);
    spec.eventTimesSec = {0.0, 1.0};
    const std::string source = dir.File("start.mp4");
    test::MakeTestMedia(source, spec);
    const std::vector<Beep> beeps = Beeps(ConvertWith(GetParam(), source, out));
    ASSERT_EQ(beeps.size(), 2u);
    EXPECT_NEAR(beeps[0].endSec - beeps[0].startSec, beeps[1].endSec - beeps[1].startSec, 0.005);
}

// AVI + MP3, SWF + MP3 at 22.05 kHz, ASF + WMA2.
INSTANTIATE_TEST_SUITE_P(Profiles, SoundStart, ::testing::Values(1, 325, 313));

// ---- picture counts ------------------------------------------------------------------------

struct PictureCountCase {
    const char* name;
    int rateNum, rateDen; // of the 4 s source
    int profile;
    int pictures; // in the output: 4 s at the profile's rate
};

void PrintTo(const PictureCountCase& c, std::ostream* os) {
    *os << c.name;
}

int CountPictures(const std::string& path) {
    OpenStream s = OpenFirst(path, AVMEDIA_TYPE_VIDEO);
    int count = 0;
    if (s.index >= 0)
        DecodeFrames(s, [&](const AVFrame*) { return ++count > 0; });
    return count;
}

class PictureCount : public AvSyncFixture,
                     public ::testing::WithParamInterface<PictureCountCase> {};

// Every source picture lasts its whole time in the output, the last one too.
TEST_P(PictureCount, OutputHoldsTheSourcesWholeLength) {
    const PictureCountCase& c = GetParam();
    test::TestMediaSpec spec = test::H264AacMp4(4.0);
    spec.frameRateNum = c.rateNum;
    spec.frameRateDen = c.rateDen;
    const std::string source = dir.File("source.mp4");
    test::MakeTestMedia(source, spec);
    EXPECT_EQ(CountPictures(ConvertWith(c.profile, source, out)), c.pictures);
}

const PictureCountCase PictureCounts[] = {
    {"From15To25", 15, 1, 319, 100},
    {"From10To25", 10, 1, 319, 100},
    {"From50To25", 50, 1, 319, 100},
    {"From25To2997", 25, 1, 300, 120},
};

INSTANTIATE_TEST_SUITE_P(Rates, PictureCount, ::testing::ValuesIn(PictureCounts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kx::cli

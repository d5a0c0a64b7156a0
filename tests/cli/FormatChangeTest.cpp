// Inputs whose format changes in the middle: two recordings joined end to end
// (as recorders and broadcast captures make them) whose sound or picture
// differ, and an MP3 whose frames alternate between mono and stereo. Each
// converts whole, with its sound in step with the picture after the join.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ReadBack.h"
#include "media/FFmpegApi.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

namespace kx::cli {
namespace {

constexpr double PartSec = 3.0;
constexpr double SyncToleranceSec = 0.040;
constexpr double LengthToleranceSec = 0.3;

enum class Join {
    SoundChanges,              // rate and channels; the second recording's clock goes on
    SoundChangesClockRestarts, // the same, with the second recording's clock starting again
    PictureChanges,
    Mp3ChannelsAlternate,
};

struct JoinCase {
    const char* name;
    Join join;
    int profile;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << c.name;
}

// A transport-stream recording with a flash and a beep at 1 s and 2 s.
test::TestMediaSpec Recording(double startSec) {
    test::TestMediaSpec spec = test::H264AacTs(PartSec);
    spec.videoPattern = "color";
    spec.width = 192;
    spec.height = 144;
    spec.startTimeSec = startSec;
    spec.eventTimesSec = {1.0, 2.0};
    return spec;
}

// Frame k of the target is frame k of the first file when k is even, of the
// second when it is odd (an MP3 packet is one frame).
void InterleaveMp3Frames(const std::string& first, const std::string& second,
                         const std::string& target) {
    std::ofstream out(target, std::ios::binary);
    InputPtr inputs[2];
    for (int i = 0; i < 2; ++i) {
        AVFormatContext* raw = nullptr;
        ASSERT_GE(
            lav::avformat_open_input(&raw, (i == 0 ? first : second).c_str(), nullptr, nullptr), 0);
        inputs[i].reset(raw);
    }
    TPacketPtr packets[2] = {TPacketPtr(lav::av_packet_alloc()),
                             TPacketPtr(lav::av_packet_alloc())};
    for (int frame = 0; lav::av_read_frame(inputs[0].get(), packets[0].get()) >= 0 &&
                        lav::av_read_frame(inputs[1].get(), packets[1].get()) >= 0;
         ++frame) {
        const AVPacket* kept = packets[frame % 2].get();
        out.write(reinterpret_cast<const char*>(kept->data), kept->size);
        lav::av_packet_unref(packets[0].get());
        lav::av_packet_unref(packets[1].get());
    }
}

class FormatChange : public ::testing::TestWithParam<JoinCase> {
protected:
    void SetUp() override {
        test::LoadLibrariesOrDie();
        std::filesystem::create_directories(out);
    }

    // The source whose format changes on the way.
    std::string MakeSource(Join join) {
        if (join == Join::Mp3ChannelsAlternate)
            return MakeAlternatingMp3();
        test::TestMediaSpec first = Recording(1.4);
        test::TestMediaSpec second =
            Recording(join == Join::SoundChangesClockRestarts ? 1.4 : 1.4 + PartSec);
        if (join != Join::PictureChanges) {
            first.sampleRate = 48000;
            second.sampleRate = 22050;
            second.channels = 1;
        } else {
            second.width = 320;
            second.height = 240;
        }
        test::MakeTestMedia(dir.File("a.ts"), first);
        test::MakeTestMedia(dir.File("b.ts"), second);
        const std::string joined = dir.File("joined.ts");
        test::JoinFiles({dir.File("a.ts"), dir.File("b.ts")}, joined);
        return joined;
    }

    std::string MakeAlternatingMp3() {
        test::TestMediaSpec spec = test::Mp3Tagged(2 * PartSec);
        spec.metadata.clear();
        // Every frame on its own, so that frames of the two files can be mixed.
        spec.audioOptions = {{"reservoir", "0"}};
        test::MakeTestMedia(dir.File("stereo.mp3"), spec);
        spec.channels = 1;
        test::MakeTestMedia(dir.File("mono.mp3"), spec);
        const std::string joined = dir.File("alternating.mp3");
        InterleaveMp3Frames(dir.File("mono.mp3"), dir.File("stereo.mp3"), joined);
        return joined;
    }

    test::TempDir dir;
    std::string out = dir.File("out");
};

double LengthSec(const std::string& path, AVMediaType type) {
    return DecodedEndSec(path, type) - FirstFrameSec(path, type);
}

TEST_P(FormatChange, ConvertsWholeAndInStep) {
    const JoinCase& c = GetParam();
    const std::string source = MakeSource(c.join);
    const std::string output = ConvertWith(c.profile, source, out);
    ASSERT_FALSE(output.empty());
    const double contentSec = 2 * PartSec;
    EXPECT_NEAR(LengthSec(output, AVMEDIA_TYPE_AUDIO), contentSec, LengthToleranceSec);
    if (c.join == Join::Mp3ChannelsAlternate || c.profile == 200)
        return;
    EXPECT_NEAR(LengthSec(output, AVMEDIA_TYPE_VIDEO), contentSec, LengthToleranceSec);
    // Two events in each recording, both after the join in the second.
    const std::vector<double> flashes = FlashOnsets(output);
    const std::vector<double> beeps = BeepOnsets(output);
    ASSERT_EQ(flashes.size(), 4u);
    ASSERT_EQ(beeps.size(), 4u);
    for (size_t k = 0; k < flashes.size(); ++k)
        EXPECT_NEAR(beeps[k] - flashes[k], 0, SyncToleranceSec)
            << "event " << k << ": beep " << beeps[k] << " s, flash " << flashes[k] << " s";
}

// PSP MP4 + AAC, AVI + MP3, MP3 alone, AVI + H.264.
const JoinCase Cases[] = {
    {"SoundChanges_Psp", Join::SoundChanges, 300},
    {"SoundChanges_Avi", Join::SoundChanges, 1},
    {"SoundChanges_Mp3", Join::SoundChanges, 200},
    {"SoundChanges_AviH264", Join::SoundChanges, 317},
    {"SoundChangesClockRestarts_Psp", Join::SoundChangesClockRestarts, 300},
    {"SoundChangesClockRestarts_Avi", Join::SoundChangesClockRestarts, 1},
    {"PictureChanges_Psp", Join::PictureChanges, 300},
    {"PictureChanges_Avi", Join::PictureChanges, 1},
    {"PictureChanges_Mp3", Join::PictureChanges, 200},
    {"PictureChanges_AviH264", Join::PictureChanges, 317},
    {"Mp3ChannelsAlternate_Psp", Join::Mp3ChannelsAlternate, 300},
    {"Mp3ChannelsAlternate_Avi", Join::Mp3ChannelsAlternate, 1},
    {"Mp3ChannelsAlternate_Mp3", Join::Mp3ChannelsAlternate, 200},
    {"Mp3ChannelsAlternate_AviH264", Join::Mp3ChannelsAlternate, 317},
};

INSTANTIATE_TEST_SUITE_P(Joins, FormatChange, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kx::cli

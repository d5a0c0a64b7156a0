// Damaged and lying inputs on real conversions: files with headers but no
// media, files cut short or shortened while they are read, a timestamp that
// jumps far ahead, and a header that claims an impossible sample rate. The
// test media are generated and then cut or patched byte by byte here.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/FFmpegVCL.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "support/TestMediaFacts.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/engine/TranscodeTestSupport.h"

using namespace kx;
using namespace kx::test;

namespace {

namespace fs = std::filesystem;

TestMediaSpec SmallClip(TestMediaSpec spec) {
    spec.width = 160;
    spec.height = 120;
    return spec;
}

// H.264 and AAC with the index before the media.
TestMediaSpec IndexFirstMp4(double seconds) {
    TestMediaSpec spec = SmallClip(H264AacMp4(seconds));
    spec.muxerOptions = {{"movflags", "+faststart"}};
    return spec;
}

class DamagedInputTest : public ::testing::Test {
protected:
    void SetUp() override { LoadLibrariesOrDie(); }
    std::string Clip(const std::string& name, const TestMediaSpec& spec) {
        const std::string path = dir_.File(name);
        MakeTestMedia(path, spec);
        return path;
    }
    TempDir dir_;
};

} // namespace

TEST_F(DamagedInputTest, AnInputWithHeadersButNoMediaFails) {
    struct Case {
        const char* name;
        TestMediaSpec spec;
        void (*damage)(const std::string&);
        const char* extra; // output options
    };
    const Case cases[] = {
        {"cut-after-index.mp4", IndexFirstMp4(2.0), CutAfterHeader, "vcodec=mpeg4"},
        // Without samples the stream has no frame rate to take over.
        {"empty-index.mp4", IndexFirstMp4(2.0), EmptyMp4Index, "vcodec=mpeg4\nr=25"},
        {"cut-after-header.wav", PcmWav(2.0), CutAfterHeader, "acodec=pcm_s16le"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = Clip(c.name, c.spec);
        c.damage(input);
        const std::string output = dir_.File(std::string("out-") + c.name + ".avi");
        const Conversion run = Convert(input, output, OutputOptions(c.extra));
        ASSERT_EQ(run.SetupError, "");
        EXPECT_TRUE(run.Result.Failed);
        EXPECT_FALSE(run.Result.Completed);
        EXPECT_EQ(run.Result.ErrorMessage,
                  "no audio or video could be decoded (the incomplete output was removed)");
        EXPECT_FALSE(std::filesystem::exists(output)) << output;
    }
}

TEST_F(DamagedInputTest, ACutInputConvertsAsFarAsItGoesAndSaysWhereItEnded) {
    struct Case {
        const char* name;
        TestMediaSpec spec;
        double keep; // fraction of the bytes kept; 1: intact
        const char* extra;
    };
    const Case cases[] = {
        {"intact.mp4", IndexFirstMp4(3.0), 1.0, "vcodec=mpeg4"},
        {"cut.mp4", IndexFirstMp4(3.0), 0.5, "vcodec=mpeg4"},
        {"cut.mkv", SmallClip(H264AacMkv(3.0)), 0.5, "vcodec=mpeg4"},
        {"cut.flv", SmallClip(Flv1Mp3Flv(3.0)), 0.5, "vcodec=mpeg4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = Clip(std::string("whole-") + c.name, c.spec);
        const std::string input = dir_.File(c.name);
        MakeTruncatedCopy(whole, input, c.keep);
        const std::string output = dir_.File(std::string("out-") + c.name + ".avi");
        const Conversion run = Convert(input, output, OutputOptions(c.extra));
        ASSERT_EQ(run.SetupError, "");
        ASSERT_TRUE(run.Result.Completed) << run.Result.ErrorMessage;
        EXPECT_EQ(run.Result.InputEndedEarly, c.keep < 1);
        if (c.keep == 1) {
            EXPECT_EQ(run.Result.InputEndUs, -1);
            EXPECT_EQ(run.Result.WarningMessage, "");
            continue;
        }
        // Half the bytes hold about half the time; the header's length is named too.
        EXPECT_GT(run.Result.InputEndUs, 800000);
        EXPECT_LT(run.Result.InputEndUs, 2300000);
        EXPECT_NE(run.Result.WarningMessage.find("the input ended early at 00:00:0"),
                  std::string::npos)
            << run.Result.WarningMessage;
        EXPECT_NE(run.Result.WarningMessage.find(" of 00:00:03"), std::string::npos)
            << run.Result.WarningMessage;
        EXPECT_EQ(MediaOpenFailure(output), "");
        EXPECT_NEAR(ReadMediaFacts(output).durationSec, run.Result.InputEndUs / 1e6, 0.5);
    }
}

// The file is cut to a third at the first picture, which holds the run there
// whatever the machine's speed: only the opening's look-ahead has been read.
TEST_F(DamagedInputTest, AnInputShortenedWhileItIsReadIsFlagged) {
    const std::string input = Clip("shrinking.ts", SmallClip(H264AacTs(60.0)));
    const uintmax_t size = fs::file_size(input);
    auto engine = std::make_unique<TFFmpegVCL>();
    bool cut = false;
    engine->SetOnCustomHook([&](TCustomFFmpegVCL*, PHookInfo info) {
        if (!cut)
            fs::resize_file(input, size / 3);
        cut = true;
        info->WriteBack = false;
        info->StopHooking = true;
    });
    TTerminateInfo result;
    engine->SetOnTerminate([&](TCustomFFmpegVCL*, const TTerminateInfo& info) {
        if (info.Task == 0)
            result = info;
    });
    TOutputOptions options = OutputOptions("vcodec=mpeg4");
    options.CustomHook = true;
    ASSERT_EQ(engine->AddTask(input, nullptr), 0);
    ASSERT_TRUE(engine->SetOutputFile(0, dir_.File("shrinking.avi"), &options));
    engine->StartTask(0);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(result.Completed);
    EXPECT_TRUE(result.InputEndedEarly) << result.WarningMessage;
    EXPECT_GT(result.InputEndUs, 5000000);
    EXPECT_LT(result.InputEndUs, 40000000);
}

TEST_F(DamagedInputTest, ATimestampJumpIsNotFilled) {
    struct Case {
        const char* name;
        bool video;
        bool withDts;
        double jumpSec;
        bool copyTimestamps; // the demuxer's times reach the sync unchanged
        int audioSync;
    };
    const Case cases[] = {
        // The decoding time stays: the demuxer's own rule for jumps does not see it.
        {"video-pts-11-hours", true, false, 40000.0, false, 0},
        {"video-10-minutes-copyts", true, true, 600.0, true, 0},
        // Sync would fill the gap with silence.
        {"audio-10-minutes-copyts-sync", false, false, 600.0, true, 1},
    };
    TestMediaSpec spec = SmallClip(H264AacTs(5.0)); // starts at 1.4 s
    spec.videoOptions = {{"preset", "medium"}};     // B-frames: pictures carry both times
    const std::string clean = Clip("clean.ts", spec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir_.File(std::string(c.name) + ".ts");
        fs::copy_file(clean, input);
        ShiftPesTimes(input, c.video, 40, c.jumpSec, c.withDts); // about 1.6 s in
        TOutputOptions options = OutputOptions("vcodec=mpeg4");
        options.CopyTimestamps = c.copyTimestamps;
        options.AudioSyncMethod = c.audioSync;
        const std::string output = dir_.File(std::string(c.name) + ".mp4");
        LogLines log;
        const Conversion run = Convert(input, output, options);
        ASSERT_EQ(run.SetupError, "");
        ASSERT_TRUE(run.Result.Completed) << run.Result.ErrorMessage;
        EXPECT_TRUE(log.Contains("timestamp discontinuity"));
        EXPECT_NEAR(ReadMediaFacts(output).durationSec, 5.0, 0.5);
        EXPECT_LT(fs::file_size(output), 2u << 20);
    }
}

// Times re-stamped by hours make the container claim hours: the output still
// lasts as long as the content, and progress ends at the whole length.
TEST_F(DamagedInputTest, TimesThatJumpByHoursFollowOn) {
    struct Case {
        const char* name;
        bool video;
        int nth; // PES packet moved
    };
    const Case cases[] = {
        // The streams then start three hours apart.
        {"first-audio-packet", false, 1},
        {"video-packet-in-the-middle", true, 40},
        {"audio-packet-in-the-middle", false, 40},
    };
    const std::string clean = Clip("clean.ts", SmallClip(H264AacTs(5.0)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir_.File(std::string(c.name) + ".ts");
        fs::copy_file(clean, input);
        ShiftPesTimes(input, c.video, c.nth, 3 * 3600.0, true);
        const std::string output = dir_.File(std::string(c.name) + ".mp4");
        LogLines log;
        const Conversion run = Convert(input, output, OutputOptions("vcodec=mpeg4"), nullptr, 20);
        ASSERT_EQ(run.SetupError, "");
        ASSERT_TRUE(run.Result.Completed) << run.Result.ErrorMessage;
        EXPECT_TRUE(log.Contains("timestamp discontinuity"));
        const TestMediaFacts facts = ReadMediaFacts(output);
        EXPECT_NEAR(facts.durationSec, 5.0, 0.5);
        EXPECT_LT(fs::file_size(output), 2u << 20);
        ASSERT_FALSE(run.Progress.empty());
        const TProgressInfo& last = run.Progress.back();
        EXPECT_GE(last.Position, last.Length - 100000) << last.Position << " of " << last.Length;
        EXPECT_LT(last.Length, 6000000);
    }
}

// Sound that starts 11 s after the pictures starts where they are: a late
// start, not a jump. With audio sync the output's sound keeps its place
// (silence before it), so it lasts as long as the pictures.
TEST_F(DamagedInputTest, SoundThatStartsLateIsNoJump) {
    TestMediaSpec spec = SmallClip(H264AacMkv(16.0));
    spec.audioDelaySec = 11.0;
    const std::string input = Clip("late.mkv", spec);
    TOutputOptions options = OutputOptions("vcodec=mpeg4");
    options.AudioSyncMethod = 1;
    const std::string output = dir_.File("late.mp4");
    LogLines log;
    const Conversion run = Convert(input, output, options);
    ASSERT_TRUE(run.Result.Completed) << run.SetupError << run.Result.ErrorMessage;
    EXPECT_FALSE(log.Contains("timestamp discontinuity"));
    const TestMediaFacts facts = ReadMediaFacts(output);
    const TestStreamFacts* audio = facts.First("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(audio->durationSec, 16.0, 0.5);
}

TEST_F(DamagedInputTest, AnImpossibleSampleRateIsRefusedAtOnce) {
    const std::string clean = Clip("clean.wav", PcmWav(1.0));
    const struct {
        uint32_t rate;
        const char* refusal; // empty: converts
    } cases[] = {
        {1, "claims an audio sample rate of 1 Hz, outside 1000 to 768000 Hz"},
        {999, "claims an audio sample rate of 999 Hz"},
        {800000, "claims an audio sample rate of 800000 Hz"},
        {8000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string input = dir_.File("rate" + std::to_string(c.rate) + ".wav");
        fs::copy_file(clean, input);
        SetWavSampleRate(input, c.rate);
        const std::string output = dir_.File("rate" + std::to_string(c.rate) + ".mp3");
        const Conversion run = Convert(input, output, OutputOptions());
        if (*c.refusal == '\0') {
            EXPECT_EQ(run.SetupError, "");
            EXPECT_TRUE(run.Result.Completed) << run.Result.ErrorMessage;
            continue;
        }
        EXPECT_NE(run.SetupError.find(c.refusal), std::string::npos) << run.SetupError;
        EXPECT_NE(run.SetupError.find(input), std::string::npos) << run.SetupError;
        EXPECT_FALSE(fs::exists(output));
    }
}

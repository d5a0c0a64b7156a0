// Behaviours of the transcode loop and the audio path on real conversions:
// frame-rate sync, recording time, start time, stream copy from a key frame,
// joining inputs, audio sync at the start, the last audio frame, two passes.
#include <gtest/gtest.h>

#include <regex>

#include "platform/FileUtils.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "support/TestMediaFacts.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/engine/TranscodeTestSupport.h"

using namespace kx;
using namespace kx::test;

namespace {

constexpr double Black = 64;  // marker luma below this: an even second of the pattern
constexpr double White = 192; // above this: an odd second

TestMediaSpec SmallClip(double seconds) {
    TestMediaSpec spec = H264AacMp4(seconds);
    spec.width = 160;
    spec.height = 120;
    return spec;
}

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override { LoadLibrariesOrDie(); }
    std::string Clip(const std::string& name, const TestMediaSpec& spec) {
        const std::string path = dir_.File(name);
        MakeTestMedia(path, spec);
        return path;
    }
    // Converts and fails the test unless the run completed.
    void ConvertOk(const std::string& input, const std::string& output,
                   const TOutputOptions& options, const TInputOptions* inputOptions = nullptr) {
        const Conversion run = Convert(input, output, options, inputOptions);
        ASSERT_EQ(run.SetupError, "");
        ASSERT_FALSE(run.Result.Failed) << run.Result.ErrorMessage;
        ASSERT_TRUE(run.Result.Completed);
    }
    TempDir dir_;
};

// The duplicate count of the last status line that reports one.
int LoggedDuplicates(const LogLines& log) {
    int duplicates = -1;
    for (const std::string& line : log.Lines()) {
        std::smatch match;
        if (std::regex_search(line, match, std::regex(R"( dup=(\d+) drop=(\d+))")) &&
            match[2] == "0")
            duplicates = std::stoi(match[1]);
    }
    return duplicates;
}

TEST_F(LoopTest, ConstantRateSyncRepeatsAboutEveryFifthPictureAndNoSyncRepeatsNone) {
    const std::string clip = Clip("clip.mp4", SmallClip(2.0)); // 50 pictures at 25 fps
    struct Case {
        int vsync;
        int minPictures, maxPictures;
    };
    for (const Case c : {Case{1, 58, 60}, Case{0, 50, 50}}) {
        SCOPED_TRACE(c.vsync);
        LogLines log;
        TOutputOptions options = OutputOptions("vcodec=mpeg4\nr=30");
        options.AudioDisabled = true;
        options.VideoSyncMethod = c.vsync;
        const std::string output = dir_.File("r30-" + std::to_string(c.vsync) + ".mp4");
        ConvertOk(clip, output, options);
        const int pictures =
            static_cast<int>(StreamOfType(ScanMedia(output, false), "video").packets);
        EXPECT_GE(pictures, c.minPictures);
        EXPECT_LE(pictures, c.maxPictures);
        if (c.vsync == 0) {
            EXPECT_EQ(LoggedDuplicates(log), -1) << "nothing was repeated or dropped";
            // Unsynchronised: the pictures keep the input's 2 s.
            EXPECT_NEAR(ReadMediaFacts(output).First("video")->durationSec, 2.0, 1.0 / 30 + 1e-6);
        } else {
            EXPECT_EQ(LoggedDuplicates(log), pictures - 50);
        }
    }
}

TEST_F(LoopTest, RecordingTimeCutsEveryStream) {
    const std::string clip = Clip("ten.mp4", SmallClip(10.0));
    TOutputOptions options = OutputOptions("vcodec=mpeg4\nacodec=pcm_s16le");
    options.Duration = 5000000;
    const std::string output = dir_.File("five.avi");
    ConvertOk(clip, output, options);
    const std::vector<ScannedStream> scan = ScanMedia(output, true);
    EXPECT_EQ(StreamOfType(scan, "video").markerLuma.size(), 125u);
    const double audioSec = StreamOfType(scan, "audio").decodedSamples / 44100.0;
    EXPECT_NEAR(audioSec, 5.0, 1024.0 / 44100 + 1e-3); // the AAC packet that starts before 5 s
}

TEST_F(LoopTest, StartTimeBeginsAtTheRightPicture) {
    const std::string clip = Clip("four.mp4", SmallClip(4.0));
    for (const bool onInput : {false, true}) {
        SCOPED_TRACE(onInput ? "input ss" : "output ss");
        TOutputOptions options = OutputOptions("vcodec=mpeg4");
        options.AudioDisabled = true;
        TInputOptions input;
        ResetInputOptions(input);
        (onInput ? input.StartTime : options.StartTime) = 2000000;
        const std::string output = dir_.File(onInput ? "in-ss.mp4" : "out-ss.mp4");
        ConvertOk(clip, output, options, &input);
        const std::vector<double> luma = StreamOfType(ScanMedia(output, true), "video").markerLuma;
        ASSERT_EQ(luma.size(), 50u); // 2.0 s to 4.0 s
        EXPECT_LT(luma[0], Black);   // pattern second 2: black
        EXPECT_LT(luma[24], Black);
        EXPECT_GT(luma[25], White); // pattern second 3 begins with the 26th picture
        EXPECT_GT(luma[49], White);
    }
}

TEST_F(LoopTest, StreamCopyStartsAtAKeyFrameUnlessCopyinkf) {
    TestMediaSpec spec = SmallClip(2.0); // key frames every 12 pictures: 0, 0.48 s, 0.96 s, ...
    spec.audioCodec.clear();
    const std::string clip = Clip("gop.mp4", spec);
    struct Case {
        const char* extra;
        bool firstKey;
        int packets;
    };
    for (const Case c :
         {Case{"vcodec=copy", true, 38}, Case{"vcodec=copy\ncopyinkf=1", false, 45}}) {
        SCOPED_TRACE(c.extra);
        TOutputOptions options = OutputOptions(c.extra);
        options.StartTime = 200000; // picture 5
        const std::string output =
            dir_.File(std::string("copy-") + (c.firstKey ? "key" : "any") + ".mkv");
        ConvertOk(clip, output, options);
        const ScannedStream video = StreamOfType(ScanMedia(output, false), "video");
        EXPECT_EQ(video.firstPacketKey, c.firstKey);
        EXPECT_EQ(video.packets, c.packets);
        EXPECT_EQ(ReadMediaFacts(output).First("video")->codec, "h264");
    }
}

TEST_F(LoopTest, JoiningThreeInputsGivesOneFileOfTheSummedLength) {
    // Each input: a black second, then a white one.
    const std::string clip = Clip("part.mp4", SmallClip(2.0));
    auto task = PreparedTask();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(task->OpenInputFile(clip)) << task->LastErrorText();
    task->ParseOption("vcodec", "mpeg4");
    task->ParseOption("acodec", "pcm_s16le");
    const std::string output = dir_.File("joined.avi");
    ASSERT_EQ(task->OpenOutputFile(output, true), 3) << task->LastErrorText();
    EXPECT_EQ(task->TotalLengthUs(), 6000000);
    task->BeginConversion(false, tpNormal);
    ASSERT_FALSE(task->Failed()) << task->ErrorText();
    EXPECT_TRUE(task->Completed());

    const std::vector<ScannedStream> scan = ScanMedia(output, true);
    const std::vector<double> luma = StreamOfType(scan, "video").markerLuma;
    // Each input's sound runs a little over 2 s (its AAC padding), so the next
    // input starts that much later and a picture may be repeated to stay with it.
    ASSERT_NEAR(static_cast<double>(luma.size()), 150, 1);
    for (int part = 0; part < 3; ++part) {
        SCOPED_TRACE(part);
        EXPECT_LT(luma[part * 50 + 1], Black);
        EXPECT_LT(luma[part * 50 + 23], Black);
        EXPECT_GT(luma[part * 50 + 26], White);
        EXPECT_GT(luma[part * 50 + 48], White);
    }
    // The sound of all three inputs (each a little over 2 s with its AAC padding).
    const double audioSec = StreamOfType(scan, "audio").decodedSamples / 44100.0;
    EXPECT_NEAR(audioSec, 6.0, 3 * 1024.0 / 44100 + 1e-3);
}

TEST_F(LoopTest, AudioSyncInsertsSilenceForLateAudio) {
    TestMediaSpec spec = SmallClip(2.0);
    spec.audioDelaySec = 0.5; // the sound starts 0.5 s after the pictures
    const std::string clip = Clip("late.mp4", spec);
    // The sound's first timestamp: 0.5 s less the AAC priming kept before it.
    const double audioStartSec = ReadMediaFacts(clip).First("audio")->startSec;
    ASSERT_NEAR(audioStartSec, 0.5, 1024.0 / 44100 + 1e-3);
    int64_t samples[3] = {};
    const int methods[3] = {0, 1, 1000}; // 1000: the resampler may also stretch time
    for (int m = 0; m < 3; ++m) {
        const int async = methods[m];
        TOutputOptions options = OutputOptions("acodec=pcm_s16le");
        options.VideoDisabled = true;
        options.AudioSyncMethod = async;
        const std::string output = dir_.File("late" + std::to_string(async) + ".wav");
        ConvertOk(clip, output, options);
        samples[m] = StreamOfType(ScanMedia(output, true), "audio").decodedSamples;
    }
    // "async" fills the gap before the first timestamp with silence.
    EXPECT_NEAR(static_cast<double>(samples[1] - samples[0]), audioStartSec * 44100, 50.0);
    EXPECT_NEAR(static_cast<double>(samples[2] - samples[0]), audioStartSec * 44100, 50.0);
}

TEST_F(LoopTest, LastPartialAudioFrameIsFlushed) {
    TestMediaSpec spec = PcmWav(1.0); // 44100 samples: 38 frames of 1152 and 324 more
    const std::string clip = Clip("second.wav", spec);
    // LAME takes a smaller last frame and records its delay, so decoding gives
    // back exactly the input; MP2 pads the last frame with silence.
    struct Case {
        const char* file;
        const char* codec;
        int64_t minSamples, maxSamples;
    };
    for (const Case c : {Case{"second.mp3", "libmp3lame", 44100, 44100},
                         Case{"second.mp2", "mp2", 44100, 39 * 1152}}) {
        SCOPED_TRACE(c.codec);
        const std::string output = dir_.File(c.file);
        ConvertOk(clip, output, OutputOptions(std::string("acodec=") + c.codec));
        const int64_t decoded = StreamOfType(ScanMedia(output, true), "audio").decodedSamples;
        EXPECT_GE(decoded, c.minSamples);
        EXPECT_LE(decoded, c.maxSamples);
    }
}

TEST_F(LoopTest, TwoPassWritesThenReadsTheLogFile) {
    const std::string clip = Clip("clip.mp4", SmallClip(2.0));
    const std::string prefix = dir_.File("stats");
    for (const int pass : {1, 2}) {
        SCOPED_TRACE(pass);
        TOutputOptions options = OutputOptions(
            "vcodec=mpeg4\nvb=200000\npass=" + std::to_string(pass) + "\npasslogfile=" + prefix);
        options.AudioDisabled = true;
        const std::string output = dir_.File("pass" + std::to_string(pass) + ".avi");
        ConvertOk(clip, output, options);
        EXPECT_EQ(MediaOpenFailure(output), "");
        EXPECT_GT(WideFileSize(prefix + "-0.log"), 0);
    }
    // Without the log the second pass cannot start.
    TOutputOptions options =
        OutputOptions("vcodec=mpeg4\npass=2\npasslogfile=" + dir_.File("none"));
    const Conversion run = Convert(clip, dir_.File("nolog.avi"), options);
    EXPECT_TRUE(run.Result.Failed);
    EXPECT_EQ(run.Result.ErrorMessage, "Cannot read file: Error reading log file \"" +
                                           dir_.File("none") + "-0.log\" for pass-2 encoding");
}

} // namespace

// Input opening through AddTask, and codec lookup by name.
#include <gtest/gtest.h>

#include "engine/FFmpegVCL.h"
#include "engine/detail/FFmpeg.h"
#include "media/FFmpegApi.h"
#include "support/TestMedia.h"
#include "tests/engine/EngineTestUtil.h"

using namespace kx;
using namespace kx::test;

// Loads the libraries before each test; every test gets its own temporary folder and engine.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { LoadLibrariesOrDie(); }

    // Writes a generated media file into the test's folder and returns its full path.
    std::string Make(const std::string& name, const TestMediaSpec& spec) {
        const std::string path = dir_.File(name);
        MakeTestMedia(path, spec);
        return path;
    }

    TempDir dir_;
    TFFmpegVCL engine_;
};

TEST_F(InputTest, InputLeavesItsVideoAndAudioSettings) {
    TestMediaSpec square = H264AacMp4(1.0);
    square.width = 640;
    square.height = 480;
    struct Case {
        std::string file;
        int width, height;
        float aspect;
        AVRational rate;
    };
    // The wave file has no video, so its picture fields stay zero, but its sound still gives 44100
    // Hz stereo; the 720x576 anamorphic input has the same 4:3 aspect as 640x480 square pixels.
    const Case cases[] = {
        {Make("square.mp4", square), 640, 480, 1.3333334f, {25, 1}},
        {Make("pal.mp4", PalAnamorphicMp4(1.0)), 720, 576, 1.3333334f, {25, 1}},
        {Make("tone.wav", PcmWav(1.0)), 0, 0, 0.0f, {0, 0}},
    };
    for (const Case& c : cases) {
        const int index = engine_.AddTask(c.file);
        ASSERT_GE(index, 0) << engine_.LastErrorText();
        // A reference held across OpenFilesForRun, so the checks after opening read the same
        // settings object again.
        const TFFmpegSettings& s = engine_.Task(index)->Settings();
        EXPECT_EQ(s.FrameWidth, c.width) << c.file;
        EXPECT_EQ(s.FrameHeight, c.height) << c.file;
        EXPECT_FLOAT_EQ(s.FrameAspectRatio, c.aspect) << c.file;
        EXPECT_EQ(s.FrameRate.num, c.rate.num) << c.file;
        EXPECT_EQ(s.FrameRate.den, c.rate.den) << c.file;
        EXPECT_EQ(s.AudioSampleRate, 44100) << c.file;
        EXPECT_EQ(s.AudioChannels, 2) << c.file;
        // Duration is in microseconds, and within 0.1 s of the clip's 1 s.
        EXPECT_NEAR(engine_.InputDurationUs(index, 0), 1000000, 100000) << c.file;
        // Queued, the task holds no opened input; its run opens it and
        // describes it with a prober.
        EXPECT_EQ(engine_.Task(index)->Input(0).Context, nullptr);
        EXPECT_EQ(engine_.Task(index)->Prober(0), nullptr);
        engine_.Task(index)->OpenFilesForRun();
        EXPECT_NE(engine_.Task(index)->Input(0).Context, nullptr);
        EXPECT_NE(engine_.Task(index)->Prober(0), nullptr);
        EXPECT_EQ(s.FrameWidth, c.width) << c.file; // the same settings from the opened file
        EXPECT_FLOAT_EQ(s.FrameAspectRatio, c.aspect) << c.file;
    }
    // An input index past the task's only input, or a task index past the queue, gives -1.
    EXPECT_EQ(engine_.InputDurationUs(0, 1), -1);
    EXPECT_EQ(engine_.InputDurationUs(9, 0), -1);
}

TEST_F(InputTest, StartTimeSeeksAndShiftsTheTimeOffset) {
    const std::string file = Make("late.ts", H264AacTs(12.0)); // starts at 1.4 s
    TInputOptions options;
    // Ten seconds, in microseconds.
    options.StartTime = 10000000;
    const int index = engine_.AddTask(file, &options);
    ASSERT_GE(index, 0) << engine_.LastErrorText();
    TFFmpeg& task = *engine_.Task(index);
    EXPECT_NEAR(task.Input(0).Facts.StartTimeUs, 1400000, 50000);
    // The offset subtracts both the requested start and the file's own first timestamp: -(10000000
    // + 1400000) = -11400000.
    EXPECT_EQ(task.Input(0).TimeOffsetUs, -(10000000 + task.Input(0).Facts.StartTimeUs));
    // Opening uses the start time up and resets it, so it is not applied a second time.
    EXPECT_EQ(task.Settings().StartTimeUs, 0); // consumed
    EXPECT_EQ(task.InputOptions(0).FileName, file);
    // The run opens the file, seeks and takes the same offset.
    task.OpenFilesForRun();
    const TInputFile& input = task.Input(0);
    EXPECT_NEAR(input.Context->start_time, 1400000, 50000);
    EXPECT_EQ(input.TimeOffsetUs, -(10000000 + input.Context->start_time));
    EXPECT_NEAR(input.TimeOffsetUs, -11400000, 50000);
    EXPECT_EQ(task.Settings().StartTimeUs, 0);
}

TEST_F(InputTest, FailuresReturnMinusOneWithTheirMessage) {
    const std::string file = Make("clip.mp4", H264AacMp4(1.0));
    struct Case {
        std::string name;
        TInputOptions options;
        std::string message;
    };
    // Each case is assigned first and its option set afterwards, because the brace assignment
    // resets options to its defaults.
    std::vector<Case> cases(5);
    cases[0] = {file, {}, "Specified program id not found"};
    cases[0].options.ProgramId = 77;
    cases[1] = {file, {}, "Unknown decoder 'libmp3lame'"};
    // The name of an encoder, not a decoder.
    cases[1].options.ExtraOptions = "acodec=libmp3lame";
    cases[2] = {file, {}, "Invalid decoder type 'h264'"};
    // A video decoder named for audio.
    cases[2].options.ExtraOptions = "acodec=h264";
    cases[3] = {
        dir_.File("missing.mp4"), {}, dir_.File("missing.mp4") + ": No such file or directory"};
    cases[4] = {file, {}, "Unknown input format: \"nosuchformat\""};
    cases[4].options.FormatName = "nosuchformat";
    for (const Case& c : cases) {
        EXPECT_EQ(engine_.AddTask(c.name, &c.options), -1) << c.message;
        EXPECT_EQ(engine_.LastErrorText(), c.message);
    }
    // No failed AddTask leaves a task behind.
    EXPECT_EQ(engine_.TaskCount(), 0);
}

TEST_F(InputTest, TextFileIsNoMedia) {
    const std::string text = dir_.File("notes.avi");
    // A text file with a media extension: probing finds no valid data, and the message starts with
    // the path.
    MakeTextFile(text);
    EXPECT_EQ(engine_.AddTask(text), -1);
    EXPECT_EQ(engine_.LastErrorText(), text + ": Invalid data found when processing input");
}

TEST_F(InputTest, OpeningConsumesThePerInputOptions) {
    const std::string file = Make("clip.mp4", H264AacMp4(1.0));
    auto task = PreparedTask();
    task->ApplyOptionLines("acodec=aac\nvcodec=h264\nf=mov\nss=0.5\nvc=3", true);
    // Opening uses up each per-input option in the settings, which the checks below then see
    // cleared.
    ASSERT_TRUE(task->OpenInputFile(file)) << task->LastErrorText();
    const TFFmpegSettings& s = task->Settings();
    EXPECT_TRUE(s.AudioCodecName.empty());
    EXPECT_TRUE(s.VideoCodecName.empty());
    EXPECT_TRUE(s.ForcedFormatName.empty());
    EXPECT_EQ(s.StartTimeUs, 0);
    EXPECT_EQ(s.VideoChannel, 0);
    const TInputFile& input = task->Input(0);
    int forced = 0;
    // Counts the streams whose decoder was forced by name; streams with no forced decoder hold
    // null.
    for (const AVCodec* decoder : input.Decoders)
        forced += decoder != nullptr;
    EXPECT_EQ(forced, 2); // the named decoders fill the codec slots of their streams
    EXPECT_GT(task->TotalLengthUs(), 900000);
    // A second input takes none of them.
    ASSERT_TRUE(task->OpenInputFile(file)) << task->LastErrorText();
    for (const AVCodec* decoder : task->Input(1).Decoders)
        EXPECT_EQ(decoder, nullptr);
}

TEST_F(InputTest, FindCodecByNameMessages) {
    LogCapture log;
    auto task = PreparedTask();
    int id = -1;
    const AVCodec* codec = nullptr;
    // An empty name succeeds, with no codec id.
    EXPECT_TRUE(task->FindCodecByName("", AVMEDIA_TYPE_AUDIO, true, 0, id, &codec));
    EXPECT_EQ(id, AV_CODEC_ID_NONE);
    EXPECT_FALSE(task->FindCodecByName("nosuch", AVMEDIA_TYPE_AUDIO, true, 0, id));
    EXPECT_EQ(task->LastErrorText(), "Unknown encoder 'nosuch'");
    EXPECT_FALSE(task->FindCodecByName("mp2", AVMEDIA_TYPE_VIDEO, true, 0, id));
    EXPECT_EQ(task->LastErrorText(), "Invalid encoder type 'mp2'");
    // The native Vorbis encoder is experimental; libvorbis is not.
    EXPECT_FALSE(task->FindCodecByName("vorbis", AVMEDIA_TYPE_AUDIO, true, 0, id));
    EXPECT_EQ(task->LastErrorText(),
              "encoder 'vorbis' is experimental and might produce bad results.\r\n"
              "Add '-strict experimental' if you want to use it.\r\n"
              "Or use the non experimental encoder 'libvorbis'.");
    // Strictness -2, FFmpeg's experimental level, lets the experimental encoder through.
    EXPECT_TRUE(task->FindCodecByName("vorbis", AVMEDIA_TYPE_AUDIO, true, -2, id));
    // The old AAC encoder name reaches its successor.
    EXPECT_TRUE(task->FindCodecByName("libfaac", AVMEDIA_TYPE_AUDIO, true, 0, id, &codec));
    EXPECT_EQ(id, AV_CODEC_ID_AAC);
    ASSERT_NE(codec, nullptr);
    EXPECT_STREQ(codec->name, "aac");
    // Mapping the old name is reported at info level.
    EXPECT_TRUE(log.Contains("libfaac", llInfo));
}

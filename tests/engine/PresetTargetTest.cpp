// Presets (built-in and files) and targets.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/FFmpeg.h"
#include "engine/FFmpegVCL.h"
#include "engine/Presets.h"
#include "media/FFmpegApi.h"
#include "support/TestMedia.h"
#include "tests/engine/EngineTestUtil.h"

using namespace kx;
using namespace kx::test;

namespace {

bool HasPair(const TOptionPairs& pairs, const std::string& name, const std::string& value) {
    return std::find(pairs.begin(), pairs.end(), std::make_pair(name, value)) != pairs.end();
}

int64_t TemplateInt(const TCustomFFmpeg& task, int mediaType, const char* name) {
    int64_t value = 0;
    EXPECT_GE(lav::av_opt_get_int(task.OptionContexts().Codec[mediaType], name, 0, &value), 0);
    return value;
}

} // namespace

TEST(Presets, EveryBuiltInPresetApplies) {
    ASSERT_EQ(BuiltInPresetCount(), 36);
    for (int i = 0; i < BuiltInPresetCount(); ++i) {
        auto task = PreparedTask();
        const std::string name = BuiltInPresetName(i);
        EXPECT_EQ(name.rfind("libx264-", 0), 0u);
        EXPECT_EQ(MessageOf([&] { task->ApplyPreset("v", name); }), "") << name;
    }
}

TEST(Presets, DefaultPresetIsFoundThroughTheVideoCodecName) {
    auto task = PreparedTask();
    task->ParseOption("vcodec", "libx264");
    task->ParseOption("vpre", "default");
    const TOptionPairs& priv = task->Settings().EncoderPrivateOptions[AVMEDIA_TYPE_VIDEO];
    EXPECT_TRUE(HasPair(priv, "motion-est", "hex"));
    EXPECT_TRUE(HasPair(priv, "direct-pred", "1"));
    EXPECT_TRUE(HasPair(priv, "weightp", "2"));
    EXPECT_TRUE(HasPair(priv, "8x8dct", "1"));
    EXPECT_EQ(TemplateInt(*task, AVMEDIA_TYPE_VIDEO, "g"), 250);
    EXPECT_EQ(TemplateInt(*task, AVMEDIA_TYPE_VIDEO, "bf"), 3);
    EXPECT_EQ(TemplateInt(*task, AVMEDIA_TYPE_VIDEO, "refs"), 3);

    task->ParseOption("vpre", "LIBX264-BASELINE"); // names compare without case
    EXPECT_EQ(TemplateInt(*task, AVMEDIA_TYPE_VIDEO, "bf"), 0);
    EXPECT_TRUE(HasPair(priv, "weightp", "0"));
}

TEST(Presets, PresetFilesAndTheirFaults) {
    TempDir dir;
    auto task = PreparedTask();
    const std::string good = dir.File("good.ffpreset");
    WriteFile(good, "  bf=2\r\n\r\nacodec=mp2\nqmin=3\n");
    task->ParseOption("fpre", good);
    EXPECT_EQ(TemplateInt(*task, AVMEDIA_TYPE_VIDEO, "bf"), 2);
    EXPECT_EQ(task->Settings().AudioCodecName, "mp2");

    struct Case {
        const char* content;
        const char* message; // %s = the preset's name
    };
    const Case cases[] = {
        {"bf=", "%s: Invalid syntax: \"bf=\""},
        {"=2", "%s: Invalid syntax: \"=2\""},
        {"bf", "%s: Invalid syntax: \"bf\""},
        {"nosuchoption=1",
         "%s: Invalid option or argument: \"nosuchoption=1\", parsed as \"nosuchoption\" = \"1\""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("bad.ffpreset");
        WriteFile(path, c.content);
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, path);
        EXPECT_EQ(MessageOf([&] { task->ApplyPreset("f", path); }), expected);
    }
    EXPECT_EQ(MessageOf([&] { task->ParseOption("vpre", "nosuchpreset"); }),
              "Preset \"nosuchpreset\" not found");
    // With a codec name "libx264-nosuchpreset" is tried first; the message names the value.
    task->ParseOption("vcodec", "libx264");
    EXPECT_EQ(MessageOf([&] { task->ParseOption("vpre", "nosuchpreset"); }),
              "Preset \"nosuchpreset\" not found");
}

TEST(Targets, ExplicitNormSetsSizeRateAndCodecs) {
    auto task = PreparedTask();
    task->ParseOption("target", "pal-dvd");
    const TFFmpegSettings& s = task->Settings();
    EXPECT_EQ(s.FrameWidth, 720);
    EXPECT_EQ(s.FrameHeight, 576);
    EXPECT_EQ(s.FrameRate.num, 25);
    EXPECT_EQ(s.FrameRate.den, 1);
    EXPECT_EQ(TemplateInt(*task, AVMEDIA_TYPE_VIDEO, "g"), 15);
    EXPECT_EQ(TemplateInt(*task, AVMEDIA_TYPE_VIDEO, "maxrate"), 9000000);
    EXPECT_EQ(s.VideoCodecName, "mpeg2video");
    EXPECT_EQ(s.AudioCodecName, "ac3");
    EXPECT_EQ(s.ForcedFormatName, "dvd");
    EXPECT_EQ(s.AudioSampleRate, 48000);
    EXPECT_FLOAT_EQ(s.FrameAspectRatio, 16.0f / 9.0f);
    EXPECT_TRUE(HasPair(s.MuxerPrivateOptions, "muxrate", "10080000"));

    auto ntsc = PreparedTask();
    ntsc->ParseOption("target", "ntsc-vcd");
    EXPECT_EQ(ntsc->Settings().FrameHeight, 240);
    EXPECT_EQ(ntsc->Settings().FrameRate.num, 30000);
    EXPECT_EQ(TemplateInt(*ntsc, AVMEDIA_TYPE_VIDEO, "g"), 18);
    EXPECT_FLOAT_EQ(ntsc->Settings().MuxPreload, 0.44f);

    auto dv = PreparedTask();
    dv->ParseOption("target", "film-dv");
    EXPECT_EQ(dv->Settings().PixelFormat, AV_PIX_FMT_YUV411P);
    EXPECT_EQ(dv->Settings().FrameRate.num, 24000);
}

TEST(Targets, NormIsDetectedFromTheInput) {
    TempDir dir;
    LoadLibrariesOrDie();
    const std::string ntscFile = dir.File("ntsc.mp4");
    MakeTestMedia(ntscFile, NtscMp4(1.0));
    const std::string wavFile = dir.File("tone.wav");
    MakeTestMedia(wavFile, PcmWav(1.0));

    LogCapture log;
    TFFmpegVCL engine;
    const int video = engine.AddTask(ntscFile);
    ASSERT_GE(video, 0) << engine.LastErrorText();
    engine.Task(video)->ParseOption("target", "dvd");
    EXPECT_EQ(engine.Task(video)->Settings().FrameHeight, 480);
    EXPECT_EQ(engine.Task(video)->Settings().FrameRate.num, 30000);
    EXPECT_TRUE(log.Contains("Assuming NTSC for target.", llVerbose));

    const int audio = engine.AddTask(wavFile);
    ASSERT_GE(audio, 0) << engine.LastErrorText();
    EXPECT_EQ(MessageOf([&] { engine.Task(audio)->ParseOption("target", "dvd"); }),
              "frame_rate is invalid.");
}

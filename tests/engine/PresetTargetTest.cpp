// Presets (built-in and files) and targets.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/detail/FFmpeg.h"
#include "engine/FFmpegVCL.h"
#include "engine/detail/Presets.h"
#include "media/FFmpegApi.h"
#include "support/TestMedia.h"
#include "tests/engine/EngineTestUtil.h"

using namespace kx;
using namespace kx::test;

namespace {

// True only when one element equals the name and the value together; a pair with the same name but
// another value doesn't count.
bool HasPair(const TOptionPairs& pairs, const std::string& name, const std::string& value) {
    return std::find(pairs.begin(), pairs.end(), std::make_pair(name, value)) != pairs.end();
}

// Reads an integer option from the task's codec option context for mediaType. A failed read is
// recorded as a test failure, and value then stays 0.
int64_t TemplateInt(const TCustomFFmpeg& task, int mediaType, const char* name) {
    int64_t value = 0;
    EXPECT_GE(lav::av_opt_get_int(task.OptionContexts().Codec[mediaType], name, 0, &value), 0);
    return value;
}

} // namespace

TEST(Presets, EveryBuiltInPresetApplies) {
    // The count is pinned at 36. Each name must start with "libx264-" (rfind at position 0 is a
    // prefix test) and must apply as a "v" preset without raising a message.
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
    // The codec name is set first because the "default" preset is found through it. Its lines land
    // in two places: encoder private options, read with HasPair, and generic codec options in the
    // template context, read with TemplateInt.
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

    // priv is a reference into Settings(), so it already shows the options after this second
    // preset; bf drops from 3 to 0.
    task->ParseOption("vpre", "LIBX264-BASELINE"); // names compare without case
    EXPECT_EQ(TemplateInt(*task, AVMEDIA_TYPE_VIDEO, "bf"), 0);
    EXPECT_TRUE(HasPair(priv, "weightp", "0"));
}

TEST(Presets, PresetFilesAndTheirFaults) {
    TempDir dir;
    auto task = PreparedTask();
    const std::string good = dir.File("good.ffpreset");
    // Leading spaces, CRLF endings and an empty line must all be accepted. The acodec line shows
    // that a preset line can set a settings field such as AudioCodecName, not only a codec option.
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
        // Every case rewrites the same file, and its full path replaces %s because the messages
        // name the preset file as it was given.
        const std::string path = dir.File("bad.ffpreset");
        WriteFile(path, c.content);
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, path);
        EXPECT_EQ(MessageOf([&] { task->ApplyPreset("f", path); }), expected);
    }
    // Before any codec name is set, an unknown preset fails with a message that names the value.
    EXPECT_EQ(MessageOf([&] { task->ParseOption("vpre", "nosuchpreset"); }),
              "Preset \"nosuchpreset\" not found");
    // With a codec name "libx264-nosuchpreset" is tried first; the message names the value.
    task->ParseOption("vcodec", "libx264");
    EXPECT_EQ(MessageOf([&] { task->ParseOption("vpre", "nosuchpreset"); }),
              "Preset \"nosuchpreset\" not found");
}

TEST(Targets, ExplicitNormSetsSizeRateAndCodecs) {
    auto task = PreparedTask();
    // pal-dvd names its norm, so nothing is read from an input. The target fills frame size, rate,
    // codecs, format, sample rate and the 16:9 aspect, and puts the GOP and max rate in the codec
    // template.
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
    // The mux rate is a muxer private option, kept as a string pair rather than a number.
    EXPECT_TRUE(HasPair(s.MuxerPrivateOptions, "muxrate", "10080000"));

    auto ntsc = PreparedTask();
    // The NTSC VCD row differs from PAL: 240 lines, rate numerator 30000, GOP 18 instead of 15,
    // and a mux preload of 0.44.
    ntsc->ParseOption("target", "ntsc-vcd");
    EXPECT_EQ(ntsc->Settings().FrameHeight, 240);
    EXPECT_EQ(ntsc->Settings().FrameRate.num, 30000);
    EXPECT_EQ(TemplateInt(*ntsc, AVMEDIA_TYPE_VIDEO, "g"), 18);
    EXPECT_FLOAT_EQ(ntsc->Settings().MuxPreload, 0.44f);

    auto dv = PreparedTask();
    // film-dv picks the 4:1:1 planar pixel format and a 24000 rate numerator.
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
    // "dvd" carries no norm, so it is taken from the input. With this clip the NTSC row is chosen,
    // giving 480 lines and rate numerator 30000, and a verbose log line says so.
    engine.Task(video)->ParseOption("target", "dvd");
    EXPECT_EQ(engine.Task(video)->Settings().FrameHeight, 480);
    EXPECT_EQ(engine.Task(video)->Settings().FrameRate.num, 30000);
    EXPECT_TRUE(log.Contains("Assuming NTSC for target.", llVerbose));

    const int audio = engine.AddTask(wavFile);
    ASSERT_GE(audio, 0) << engine.LastErrorText();
    // With the sound-only input the same target fails instead, with the frame_rate message.
    EXPECT_EQ(MessageOf([&] { engine.Task(audio)->ParseOption("target", "dvd"); }),
              "frame_rate is invalid.");
}

namespace {

// Like TemplateInt, but reads the format option context, where packetsize lives.
int64_t FormatTemplateInt(const TCustomFFmpeg& task, const char* name) {
    int64_t value = 0;
    EXPECT_GE(lav::av_opt_get_int(task.OptionContexts().Format, name, 0, &value), 0);
    return value;
}

// What one target sets. Numbers of 0 (and a null pixel format or mux rate)
// mean "left as a fresh task has it".
struct TargetCase {
    const char* target;
    const char* before; // "name=value" applied first, or ""
    const char* format;
    const char* videoCodec;
    const char* audioCodec;
    int width, height, rateNum, rateDen;
    // A null entry expects AV_PIX_FMT_NONE, not the fresh task's value.
    const char* pixelFormat;
    int gop;
    int64_t bitRate, maxRate, minRate, bufSize, audioBitRate, packetSize;
    // A null entry requires MuxerPrivateOptions to be empty.
    const char* muxRate;
    bool scanOffset;
    int sampleRate, channels;
    // Checked literally, so an aspect of 0 expects FrameAspectRatio 0. Only the codec template
    // integers and packetsize fall back to a fresh task.
    float aspect, preload;
};

// A case's "before" option, split at its "=".
void ApplyBefore(TCustomFFmpeg& task, const std::string& before) {
    if (before.empty())
        return;
    // The text before the first '=' is the option name and the rest is its value, so "ac=1" gives
    // ParseOption("ac", "1").
    const size_t eq = before.find('=');
    task.ParseOption(before.substr(0, eq), before.substr(eq + 1));
}

void ExpectTemplateInt(const TCustomFFmpeg& task, const TCustomFFmpeg& fresh, int mediaType,
                       const char* name, int64_t expected) {
    // An expected 0 is replaced by the same option read from a fresh task. A target that leaves an
    // option alone, such as the GOP in the DV rows, is therefore checked to keep the default.
    EXPECT_EQ(TemplateInt(task, mediaType, name),
              expected != 0 ? expected : TemplateInt(fresh, mediaType, name))
        << name;
}

} // namespace

// The before options show whether a target overrides an earlier choice. ac=1 ends as 2 channels
// while film-svcd keeps ac=6, and an aspect given first survives: ntsc-vcd ends 16:9 and ntsc-dvd
// ends 4:3.
TEST(Targets, EveryTargetAndNormSetsItsWholeRow) {
    constexpr float a43 = 4.0f / 3.0f;
    constexpr float a169 = 16.0f / 9.0f;
    // clang-format off
    const TargetCase cases[] = {
        {"pal-vcd", "ac=1", "vcd", "mpeg1video", "mp2", 352, 288, 25, 1, nullptr, 15,
         1150000, 1150000, 1150000, 327680, 224000, 2324, "1411200", false, 44100, 2, a43, 0.44f},
        {"ntsc-vcd", "aspect=16:9", "vcd", "mpeg1video", "mp2", 352, 240, 30000, 1001, nullptr, 18,
         1150000, 1150000, 1150000, 327680, 224000, 2324, "1411200", false, 44100, 2, a169, 0.44f},
        {"pal-svcd", "ac=1", "svcd", "mpeg2video", "mp2", 480, 576, 25, 1, nullptr, 15,
         2040000, 2516000, 0, 1835008, 224000, 2324, nullptr, true, 44100, 2, a43, 0.5f},
        {"film-svcd", "ac=6", "svcd", "mpeg2video", "mp2", 480, 480, 24000, 1001, nullptr, 18,
         2040000, 2516000, 0, 1835008, 224000, 2324, nullptr, true, 44100, 6, a43, 0.5f},
        {"pal-dvd", "ac=1", "dvd", "mpeg2video", "ac3", 720, 576, 25, 1, nullptr, 15,
         6000000, 9000000, 0, 1835008, 448000, 2048, "10080000", false, 48000, 2, a169, 0.5f},
        {"ntsc-dvd", "aspect=4:3", "dvd", "mpeg2video", "ac3", 720, 480, 30000, 1001, nullptr, 18,
         6000000, 9000000, 0, 1835008, 448000, 2048, "10080000", false, 48000, 2, a43, 0.5f},
        {"pal-dv", "ac=1", "dv", "", "", 720, 576, 25, 1, "yuv420p", 0,
         0, 0, 0, 0, 0, 0, nullptr, false, 48000, 2, 0, 0.5f},
        {"ntsc-dv", "", "dv", "", "", 720, 480, 30000, 1001, "yuv411p", 0,
         0, 0, 0, 0, 0, 0, nullptr, false, 48000, 2, 0, 0.5f},
        {"pal-dv50", "", "dv", "", "", 720, 576, 25, 1, "yuv422p", 0,
         0, 0, 0, 0, 0, 0, nullptr, false, 48000, 2, 0, 0.5f},
    };
    // clang-format on
    const auto fresh = PreparedTask();
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.target);
        // Each row gets its own task, so values set by one target never reach the next, and fresh
        // stays untouched as the baseline.
        auto task = PreparedTask();
        ApplyBefore(*task, c.before);
        task->ParseOption("target", c.target);
        const TFFmpegSettings& s = task->Settings();
        EXPECT_EQ(s.VideoCodecName, c.videoCodec);
        EXPECT_EQ(s.AudioCodecName, c.audioCodec);
        EXPECT_EQ(s.ForcedFormatName, c.format);
        EXPECT_EQ(s.FrameWidth, c.width);
        EXPECT_EQ(s.FrameHeight, c.height);
        EXPECT_EQ(s.FrameRate.num, c.rateNum);
        EXPECT_EQ(s.FrameRate.den, c.rateDen);
        EXPECT_EQ(s.PixelFormat,
                  c.pixelFormat != nullptr ? lav::av_get_pix_fmt(c.pixelFormat) : AV_PIX_FMT_NONE);
        ExpectTemplateInt(*task, *fresh, AVMEDIA_TYPE_VIDEO, "g", c.gop);
        ExpectTemplateInt(*task, *fresh, AVMEDIA_TYPE_VIDEO, "b", c.bitRate);
        ExpectTemplateInt(*task, *fresh, AVMEDIA_TYPE_VIDEO, "maxrate", c.maxRate);
        ExpectTemplateInt(*task, *fresh, AVMEDIA_TYPE_VIDEO, "minrate", c.minRate);
        ExpectTemplateInt(*task, *fresh, AVMEDIA_TYPE_VIDEO, "bufsize", c.bufSize);
        ExpectTemplateInt(*task, *fresh, AVMEDIA_TYPE_AUDIO, "b", c.audioBitRate);
        // packetsize uses the same fallback to the fresh task, read through the format context.
        EXPECT_EQ(FormatTemplateInt(*task, "packetsize"),
                  c.packetSize != 0 ? c.packetSize : FormatTemplateInt(*fresh, "packetsize"));
        if (c.muxRate != nullptr)
            EXPECT_TRUE(HasPair(s.MuxerPrivateOptions, "muxrate", c.muxRate));
        else
            EXPECT_TRUE(s.MuxerPrivateOptions.empty());
        // Only the SVCD rows expect scan_offset=1.
        EXPECT_EQ(HasPair(s.EncoderPrivateOptions[AVMEDIA_TYPE_VIDEO], "scan_offset", "1"),
                  c.scanOffset);
        EXPECT_EQ(s.AudioSampleRate, c.sampleRate);
        EXPECT_EQ(s.AudioChannels, c.channels);
        EXPECT_FLOAT_EQ(s.FrameAspectRatio, c.aspect);
        EXPECT_FLOAT_EQ(s.MuxPreload, c.preload);
    }
    auto task = PreparedTask();
    // pal-bluray starts with a norm used by other rows but names an unknown type, which raises
    // this message.
    EXPECT_EQ(MessageOf([&] { task->ParseOption("target", "pal-bluray"); }), "Unknown target type");
}

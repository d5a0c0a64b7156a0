// The information window's texts: built from the prober's records for an
// audio-only file, a video without sound, a 5.1 file, an hour-long duration,
// and no window at all for a file that is no media.
#include <gtest/gtest.h>

#include <optional>

#include "probe/MediaInfo.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

namespace kx {
namespace {

// This is the base record that each case changes. Duration is 3723456000 µs, or 3723.456 s, which
// is shown as " 01:02:03". FileSize 3×1048576 shows as " 3.00 MB". BitRate 12345678 becomes 12345
// kb/s and 512999 becomes 512 kbps, both truncated.
TMediaInfoFacts VideoFacts() {
    TMediaInfoFacts facts;
    facts.FileName = "/videos/holiday.mp4";
    facts.FormatName = "mov,mp4,m4a,3gp,3g2,mj2";
    facts.FormatLongName = "QuickTime / MOV";
    facts.FileSize = 3 * 1048576;
    facts.File.Duration = 3723456000;
    facts.File.StartTime = 0;
    facts.File.BitRate = 12345678;
    facts.HasVideo = true;
    facts.Video.Width = 320;
    facts.Video.Height = 240;
    facts.Video.FrameRateNum = 30000;
    facts.Video.FrameRateDen = 1001;
    facts.Video.BitRate = 512999;
    // The expected VideoStream is this line from "Video:" up to the ", StartTime" part. The frame
    // rate text "29.97" comes from FrameRateNum/FrameRateDen, not from "25 fps".
    facts.VideoLine = "Stream #0(und), 1/12800: Video: h264 (High), yuv420p, 320x240, 25 fps, "
                      "StartTime: 0.000000, Duration: 01:02:03.456\r\n  Metadata:\r\n";
    facts.HasAudio = true;
    facts.Audio.SampleRate = 44100;
    facts.Audio.Channels = 2;
    facts.Audio.BitRate = 128000;
    // The trailing ", Duration: N/A" and the CRLF are cut from AudioStream.
    facts.AudioLine = "Stream #1, 1/44100: Audio: aac, 44100 Hz, stereo, Duration: N/A\r\n";
    return facts;
}

TEST(MediaInfoTexts, EveryValueComesFromTheRecords) {
    struct Case {
        const char* name;
        std::function<void(TMediaInfoFacts&)> change;
        std::function<void(const TMediaInfoTexts&)> check;
    };
    const Case cases[] = {
        {"an hour-long film", [](TMediaInfoFacts&) {},
         [](const TMediaInfoTexts& t) {
             EXPECT_EQ(t.FileName, "holiday.mp4");
             EXPECT_EQ(t.Extension, ".mp4");
             EXPECT_EQ(t.FormatLongName, "QuickTime / MOV");
             EXPECT_EQ(t.Duration, " 01:02:03");
             EXPECT_EQ(t.FileSize, " 3.00 MB");
             EXPECT_EQ(t.BitRate, " 12345 kb/s");
             EXPECT_EQ(t.VideoSize, "320*240");
             EXPECT_EQ(t.FrameRate, "29.97");
             EXPECT_EQ(t.VideoBitRate, "512  kbps");
             EXPECT_EQ(t.VideoStream, "Video: h264 (High), yuv420p, 320x240, 25 fps");
             EXPECT_EQ(t.SampleRate, "44100");
             EXPECT_EQ(t.Channels, "立体声");
             EXPECT_EQ(t.AudioBitRate, "128  kbps");
             EXPECT_EQ(t.AudioStream, "Audio: aac, 44100 Hz, stereo");
         }},
        {"audio only, no duration, no bit rate",
         [](TMediaInfoFacts& f) {
             f.HasVideo = false;
             f.Video = {};
             f.VideoLine.clear();
             // A duration of -1 and a bit rate of 0 both show as " N/A".
             f.File.Duration = -1;
             f.File.BitRate = 0;
             f.Audio.Channels = 1;
         },
         [](const TMediaInfoTexts& t) {
             // The fields of an absent stream show "无".
             for (const std::string* text :
                  {&t.VideoSize, &t.FrameRate, &t.VideoBitRate, &t.VideoStream})
                 EXPECT_EQ(*text, "无");
             EXPECT_EQ(t.Duration, " N/A");
             EXPECT_EQ(t.BitRate, " N/A");
             EXPECT_EQ(t.Channels, "单声道");
         }},
        {"video without sound",
         [](TMediaInfoFacts& f) {
             f.HasAudio = false;
             f.Audio = {};
         },
         [](const TMediaInfoTexts& t) {
             for (const std::string* text :
                  {&t.SampleRate, &t.Channels, &t.AudioBitRate, &t.AudioStream})
                 EXPECT_EQ(*text, "无");
             EXPECT_EQ(t.VideoSize, "320*240");
         }},
        {"5.1 sound", [](TMediaInfoFacts& f) { f.Audio.Channels = 6; },
         [](const TMediaInfoTexts& t) { EXPECT_EQ(t.Channels, "6声道"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so one case's changes never leak into the next.
        TMediaInfoFacts facts = VideoFacts();
        c.change(facts);
        c.check(MediaInfoTexts(facts));
    }
}

class MediaInfoFiles : public ::testing::Test {
protected:
    MediaInfoFiles() { test::LoadLibrariesOrDie(); }
    std::optional<TMediaInfoTexts> Texts(const std::string& name, const test::TestMediaSpec& spec) {
        const std::string path = dir.File(name);
        test::MakeTestMedia(path, spec);
        TAVProbe probe;
        // ReadMediaInfoFacts returns no value when the file is not media; otherwise the probe must
        // be closed again afterwards.
        const auto facts = ReadMediaInfoFacts(probe, path);
        if (!facts)
            return std::nullopt;
        EXPECT_FALSE(probe.HasFile()); // closed again
        return MediaInfoTexts(*facts);
    }
    test::TempDir dir;
};

TEST_F(MediaInfoFiles, GeneratedFilesReadBackThroughTheProber) {
    test::TestMediaSpec noSound = test::H264AacMkv(1.0);
    // With the audio codec cleared, the generated file has no audio stream.
    noSound.audioCodec.clear();
    const auto video = Texts("silent.mkv", noSound);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->VideoSize, "320*240");
    // A whole frame rate still gets two decimals.
    EXPECT_EQ(video->FrameRate, "25.00");
    EXPECT_EQ(video->VideoStream.rfind("Video: h264", 0), 0u) << video->VideoStream;
    EXPECT_EQ(video->AudioStream, "无");
    EXPECT_EQ(video->Extension, ".mkv");
    EXPECT_EQ(video->Duration, " 00:00:01");

    const auto audio = Texts("tone.wav", test::PcmWav(1.0));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->VideoStream, "无");
    EXPECT_EQ(audio->SampleRate, "44100");
    EXPECT_EQ(audio->Channels, "立体声");
    EXPECT_EQ(audio->AudioStream.rfind("Audio: pcm_s16le", 0), 0u) << audio->AudioStream;

    test::TestMediaSpec surround = test::PcmWav(1.0);
    surround.channels = 6;
    const auto six = Texts("surround.wav", surround);
    ASSERT_TRUE(six);
    EXPECT_EQ(six->Channels, "6声道");

    const std::string text = dir.File("notes.avi");
    test::MakeTextFile(text);
    TAVProbe probe;
    // A text file with a media extension yields no facts.
    EXPECT_FALSE(ReadMediaInfoFacts(probe, text));
}

} // namespace
} // namespace kx

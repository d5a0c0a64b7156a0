// Real conversions of generated media into the formats the profiles use:
// each output must open and carry the codec, size, rate, channels and
// duration that were asked for.
#include <gtest/gtest.h>

#include <cmath>

#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "support/TestMediaFacts.h"
#include "tests/engine/TranscodeTestSupport.h"

using namespace kx;
using namespace kx::test;

namespace {

struct ConversionCase {
    const char* name;
    const char* file;    // output file name; its extension picks the format
    const char* options; // output option lines
    bool video;          // the output keeps a video stream
    const char* videoCodec;
    int width, height;
    double frameRate;
    const char* audioCodec;
    int sampleRate, channels;
    double audioFrameSec; // tolerance for the audio duration: one audio frame
    double primingSec;    // encoder delay that the container cannot record
};

std::ostream& operator<<(std::ostream& os, const ConversionCase& c) {
    return os << c.name;
}

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {
protected:
    static void SetUpTestSuite() {
        LoadLibrariesOrDie();
        dir_ = new TempDir;
        source_ = dir_->File("source.mp4");
        MakeTestMedia(source_, H264AacMp4(2.0));
        // The decoded source: AAC leaves its last frame's padding, so the
        // sound lasts a little over 2 s.
        const ScannedStream audio = StreamOfType(ScanMedia(source_, true), "audio");
        sourceAudioSec_ = static_cast<double>(audio.decodedSamples) / 44100;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
    static std::string source_;
    static double sourceAudioSec_;
};

TempDir* ConversionTest::dir_ = nullptr;
std::string ConversionTest::source_;
double ConversionTest::sourceAudioSec_ = 0;

TEST_P(ConversionTest, OutputHasTheAskedProperties) {
    const ConversionCase& c = GetParam();
    const std::string output = dir_->File(c.file);
    TOutputOptions options = OutputOptions(c.options);
    options.VideoDisabled = !c.video;
    const Conversion run = Convert(source_, output, options);
    ASSERT_EQ(run.SetupError, "");
    ASSERT_FALSE(run.Result.Failed) << run.Result.ErrorMessage;
    ASSERT_TRUE(run.Result.Completed);
    ASSERT_EQ(MediaOpenFailure(output), "");

    const TestMediaFacts facts = ReadMediaFacts(output);
    const TestStreamFacts* video = facts.First("video");
    const TestStreamFacts* audio = facts.First("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codec, c.audioCodec);
    EXPECT_EQ(audio->sampleRate, c.sampleRate);
    EXPECT_EQ(audio->channels, c.channels);
    const std::vector<ScannedStream> scan = ScanMedia(output, true);
    const double audioSec =
        static_cast<double>(StreamOfType(scan, "audio").decodedSamples) / c.sampleRate;
    EXPECT_GE(audioSec, sourceAudioSec_ - 1e-3) << "no sound may be lost";
    EXPECT_LE(audioSec, sourceAudioSec_ + c.audioFrameSec + c.primingSec + 1e-3);
    if (!c.video) {
        EXPECT_EQ(video, nullptr);
        return;
    }
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, c.videoCodec);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_NEAR(static_cast<double>(video->frameRateNum) / video->frameRateDen, c.frameRate, 0.01);
    const double pictures = static_cast<double>(StreamOfType(scan, "video").markerLuma.size());
    EXPECT_NEAR(pictures / c.frameRate, 2.0, 1.0 / c.frameRate + 1e-6) << "decoded video length";
    EXPECT_NEAR(video->durationSec, 2.0, 1.0 / c.frameRate + 1e-6);
}

// Audio tolerances: one frame of the encoder (MP3 1152, AAC 1024, AC-3 1536,
// FLAC 4608, Vorbis 2048, AMR 160 samples). MP3 in AVI keeps LAME's delay of
// 1105 samples, which only the MP3 file's own header can record.
const ConversionCase Cases[] = {
    {"AviMpeg4Mp3", "out.avi", "vcodec=mpeg4\nacodec=libmp3lame\ns=320x240\nr=25", true, "mpeg4",
     320, 240, 25, "mp3", 44100, 2, 1152.0 / 44100, 1105.0 / 44100},
    {"AviMjpeg", "mjpeg.avi", "vcodec=mjpeg\nacodec=libmp3lame", true, "mjpeg", 320, 240, 25, "mp3",
     44100, 2, 1152.0 / 44100, 1105.0 / 44100},
    // The last FLAC frame and the encoder's closing packet fall on one AVI tick.
    {"AviFlac", "flac.avi", "vcodec=mpeg4\nacodec=flac", true, "mpeg4", 320, 240, 25, "flac", 44100,
     2, 4608.0 / 44100, 0},
    {"Mp4AacAt24000", "out.mp4", "vcodec=mpeg4\nacodec=aac\nar=24000\ns=160x120\nr=25", true,
     "mpeg4", 160, 120, 25, "aac", 24000, 2, 1024.0 / 24000, 0},
    {"DvdTarget", "out.mpg", "target=dvd", true, "mpeg2video", 720, 576, 25, "ac3", 48000, 2,
     1536.0 / 48000, 0},
    {"Mp3", "out.mp3", "acodec=libmp3lame\nab=128000", false, "", 0, 0, 0, "mp3", 44100, 2,
     1152.0 / 44100, 0},
    {"Wav", "out.wav", "acodec=pcm_s16le", false, "", 0, 0, 0, "pcm_s16le", 44100, 2, 0, 0},
    {"Flac", "out.flac", "acodec=flac", false, "", 0, 0, 0, "flac", 44100, 2, 4608.0 / 44100, 0},
    {"Ac3", "out.ac3", "acodec=ac3\nab=192000", false, "", 0, 0, 0, "ac3", 44100, 2, 1536.0 / 44100,
     0},
    {"OggVorbis", "out.ogg", "acodec=libvorbis", false, "", 0, 0, 0, "vorbis", 44100, 2,
     2048.0 / 44100, 0},
    {"Amr", "out.amr", "acodec=libopencore_amrnb\nar=8000\nac=1\nab=12200", false, "", 0, 0, 0,
     "amr_nb", 8000, 1, 160.0 / 8000, 0},
};

INSTANTIATE_TEST_SUITE_P(Formats, ConversionTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

const char* const Cues = "1\n00:00:00,500 --> 00:00:01,500\nHello\n\n"
                         "2\n00:00:02,000 --> 00:00:03,000\nWorld\n\n";

TEST(SubtitleConversion, TextCuesKeepTheirTextAndTimes) {
    LoadLibrariesOrDie();
    TempDir dir;
    const std::string input = dir.File("cues.srt");
    WriteFile(input, Cues);
    struct Case {
        const char* file;
        const char* options;
        std::vector<std::string> expected; // parts of the output text
    };
    const Case cases[] = {
        {"encoded.srt", "scodec=srt", {Cues}},
        {"copied.srt", "scodec=copy", {Cues}},
        {"styled.ass",
         "scodec=ass",
         {"Dialogue: 0,0:00:00.50,0:00:01.50,Default,,0,0,0,,Hello",
          "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,World"}},
        // From 1 s on: the first cue began before and is left out.
        {"later.srt", "scodec=srt\nss=1", {"1\n00:00:01,000 --> 00:00:02,000\nWorld\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string output = dir.File(c.file);
        const Conversion run = Convert(input, output, OutputOptions(c.options));
        ASSERT_EQ(run.SetupError, "");
        ASSERT_TRUE(run.Result.Completed) << run.Result.ErrorMessage;
        const std::string text = ReadFile(output);
        for (const std::string& part : c.expected)
            EXPECT_NE(text.find(part), std::string::npos) << text;
    }
}

} // namespace

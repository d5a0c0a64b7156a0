// The test media generator: each kind of file is read back by the libraries.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "media/FFmpegApi.h"
#include "media/LibHandles.h"
#include "media/FFmpegLoader.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "support/TestMediaFacts.h"

using namespace kx::test;

namespace {

// Each test loads the libraries and gets its own temporary directory for the files it makes.
class TestMediaBase : public ::testing::Test {
protected:
    void SetUp() override { LoadLibrariesOrDie(); }
    TempDir dir_;
};

// Describes one kind of test file: how to make its spec and the values expected when the file is
// read back.
struct KindCase {
    const char* name;
    const char* fileName;
    std::function<TestMediaSpec()> make;
    const char* format;     // contained in the demuxer's name
    const char* videoCodec; // "" for none
    const char* audioCodec; // "" for none
    int width, height, sarNum, sarDen, rateNum, rateDen;
    int sampleRate, channels;
    double startSec; // kNoStart: the container stores no start time
};

// A NaN start means the container stores none. Since NaN never compares equal, it is checked with
// isnan.
const double kNoStart = std::nan("");

std::ostream& operator<<(std::ostream& os, const KindCase& c) {
    return os << c.name;
}

// Takes the spec by value, changes the copy and returns it, so the preset functions stay
// untouched.
TestMediaSpec Modified(TestMediaSpec spec, const std::function<void(TestMediaSpec&)>& change) {
    change(spec);
    return spec;
}

// The rows whose lambda clears the container leave the choice to the file's extension. That is why
// the .m4a row reads back as mp4 and the Chinese-named row as mp4.
const KindCase kKinds[] = {
    {"Mp4", "a.mp4", [] { return H264AacMp4(); }, "mp4", "h264", "aac", 320, 240, 1, 1, 25, 1,
     44100, 2, 0},
    {"Avi", "a.avi", [] { return Mpeg4Mp3Avi(); }, "avi", "mpeg4", "mp3", 320, 240, 1, 1, 25, 1,
     44100, 2, 0},
    {"Mkv", "a.mkv", [] { return H264AacMkv(); }, "matroska", "h264", "aac", 320, 240, 1, 1, 25, 1,
     44100, 2, 0},
    {"TsStartsAt1_4", "a.ts", [] { return H264AacTs(); }, "mpegts", "h264", "aac", 320, 240, 1, 1,
     25, 1, 44100, 2, 1.4},
    // FLV stores no sample aspect: unknown (0/1) on reading.
    {"Flv", "a.flv", [] { return Flv1Mp3Flv(); }, "flv", "flv1", "mp3", 320, 240, 0, 1, 25, 1,
     44100, 2, 0},
    {"Wav", "a.wav", [] { return PcmWav(); }, "wav", "", "pcm_s16le", 0, 0, 0, 0, 0, 0, 44100, 2,
     kNoStart},
    {"Mp3Mono", "a.mp3",
     [] { return Modified(Mp3Tagged(), [](TestMediaSpec& s) { s.channels = 1; }); }, "mp3", "",
     "mp3", 0, 0, 0, 0, 0, 0, 44100, 1, 0},
    {"AudioOnlyM4a", "a.m4a",
     [] {
         return Modified(H264AacMp4(), [](TestMediaSpec& s) {
             s.container.clear();
             s.videoCodec.clear();
             s.sampleRate = 22050;
         });
     },
     "mp4", "", "aac", 0, 0, 0, 0, 0, 0, 22050, 2, 0},
    {"VideoOnlyMp4", "a.mp4",
     [] { return Modified(H264AacMp4(), [](TestMediaSpec& s) { s.audioCodec.clear(); }); }, "mp4",
     "h264", "", 320, 240, 1, 1, 25, 1, 0, 0, 0},
    {"Pal16x15", "a.mp4", [] { return PalAnamorphicMp4(); }, "mp4", "h264", "aac", 720, 576, 16, 15,
     25, 1, 44100, 2, 0},
    {"Ntsc2997", "a.mp4", [] { return NtscMp4(); }, "mp4", "h264", "aac", 320, 240, 1, 1, 30000,
     1001, 48000, 2, 0},
    {"SmpteBarsPalMkv", "a.mkv",
     [] {
         return Modified(PalAnamorphicMp4(), [](TestMediaSpec& s) {
             s.container = "matroska";
             s.videoPattern = "smptebars";
         });
     },
     "matroska", "h264", "aac", 720, 576, 16, 15, 25, 1, 44100, 2, 0},
    {"ChineseNameWithSpaces", "测试 视频 1.mp4",
     [] { return Modified(H264AacMp4(), [](TestMediaSpec& s) { s.container.clear(); }); }, "mp4",
     "h264", "aac", 320, 240, 1, 1, 25, 1, 44100, 2, 0},
};

// Runs ReadsBackAsMade once for each row of kKinds.
class TestMediaKinds : public TestMediaBase, public ::testing::WithParamInterface<KindCase> {};

// An empty codec means the file must have no stream of that type at all.
void ExpectStream(const TestMediaFacts& facts, const std::string& type, const std::string& codec) {
    const TestStreamFacts* s = facts.First(type);
    if (codec.empty()) {
        EXPECT_EQ(s, nullptr) << "unexpected " << type << " stream";
        return;
    }
    ASSERT_NE(s, nullptr) << "no " << type << " stream";
    EXPECT_EQ(s->codec, codec);
}

TEST_P(TestMediaKinds, ReadsBackAsMade) {
    const KindCase& c = GetParam();
    const TestMediaSpec spec = c.make();
    const std::string path = dir_.File(c.fileName);
    MakeTestMedia(path, spec);
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(path)));

    const TestMediaFacts facts = ReadMediaFacts(path);
    EXPECT_NE(facts.format.find(c.format), std::string::npos) << facts.format;
    ExpectStream(facts, "video", c.videoCodec);
    ExpectStream(facts, "audio", c.audioCodec);
    // Files without video get a 10 ms allowance in place of one frame's duration.
    double frameSec = 0.01; // files without video
    if (const TestStreamFacts* v = facts.First("video")) {
        EXPECT_EQ(v->width, c.width);
        EXPECT_EQ(v->height, c.height);
        EXPECT_EQ(v->sampleAspectNum, c.sarNum);
        EXPECT_EQ(v->sampleAspectDen, c.sarDen);
        EXPECT_EQ(v->frameRateNum, c.rateNum);
        EXPECT_EQ(v->frameRateDen, c.rateDen);
        // Video slack is one frame: at 30000/1001 that is about 0.0334 s, at 25/1 it is 0.04 s.
        frameSec = static_cast<double>(c.rateDen) / c.rateNum;
    }
    double audioFrameSec = 0;
    if (const TestStreamFacts* a = facts.First("audio")) {
        EXPECT_EQ(a->sampleRate, c.sampleRate);
        EXPECT_EQ(a->channels, c.channels);
        // 1152 samples is one MP3 frame, 0.0261 s at 44100 Hz. The same allowance covers the AAC
        // files, whose frames are 1024 samples.
        audioFrameSec = 1152.0 / c.sampleRate;
    }
    // Audio is coded in whole frames after a priming frame; containers without
    // edit lists (TS) count both, the MP3 reader starts after the priming.
    const double slackSec = frameSec + audioFrameSec;
    EXPECT_NEAR(facts.durationSec, spec.durationSec, slackSec);
    // NaN marks a container without a start time; every other kind must start within the slack of
    // the expected second.
    if (std::isnan(c.startSec))
        EXPECT_TRUE(std::isnan(facts.startSec)) << facts.startSec;
    else
        EXPECT_NEAR(facts.startSec, c.startSec, slackSec);
}

// Each instance is named after the row's name field, so names may only contain letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, TestMediaKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TestMediaBase, Mp3CarriesId3Tags) {
    const std::string path = dir_.File("tagged.mp3");
    MakeTestMedia(path, Mp3Tagged(1.0));
    const TestMediaFacts facts = ReadMediaFacts(path);
    EXPECT_EQ(facts.metadata.at("title"), "Test Title");
    EXPECT_EQ(facts.metadata.at("artist"), "Test Artist");
    EXPECT_EQ(facts.metadata.at("album"), "Test Album");
    EXPECT_EQ(facts.metadata.at("date"), "2024");
    EXPECT_EQ(facts.metadata.at("track"), "3");
}

TEST_F(TestMediaBase, ChaptersInMatroskaAndMp4) {
    for (const char* name : {"chapters.mkv", "chapters.mp4"}) {
        SCOPED_TRACE(name);
        // The chaptered preset is reused with its container cleared, so the .mkv and .mp4
        // extensions pick each container in turn.
        TestMediaSpec spec = ChapteredMkv(3.0);
        spec.container.clear();
        const std::string path = dir_.File(name);
        MakeTestMedia(path, spec);
        const TestMediaFacts facts = ReadMediaFacts(path);
        ASSERT_EQ(facts.chapters.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(facts.chapters[i].title, "Chapter " + std::to_string(i + 1));
            EXPECT_NEAR(facts.chapters[i].startSec, i * 1.0, 0.01);
        }
    }
}

TEST_F(TestMediaBase, AudioDelayAndStartTimeShiftTheStreams) {
    TestMediaSpec spec = H264AacMkv(3.0);
    // The video starts at 2.0 s and the audio half a second later, at 2.5 s.
    spec.startTimeSec = 2.0;
    spec.audioDelaySec = 0.5;
    const std::string path = dir_.File("delayed.mkv");
    MakeTestMedia(path, spec);
    const TestMediaFacts facts = ReadMediaFacts(path);
    ASSERT_NE(facts.First("video"), nullptr);
    ASSERT_NE(facts.First("audio"), nullptr);
    EXPECT_NEAR(facts.First("video")->startSec, 2.0, 0.04);
    // The AAC encoder's priming delay moves the first packet up to one frame earlier.
    EXPECT_NEAR(facts.First("audio")->startSec, 2.5, 0.03);
    EXPECT_NEAR(facts.startSec, 2.0, 0.04);
}

TEST_F(TestMediaBase, StreamMetadataIsWritten) {
    TestMediaSpec spec = H264AacMkv(1.0);
    spec.audioStreamMetadata = {{"language", "ger"}};
    spec.metadata = {{"title", "标题 Title"}};
    const std::string path = dir_.File("tags.mkv");
    MakeTestMedia(path, spec);
    const TestMediaFacts facts = ReadMediaFacts(path);
    EXPECT_EQ(facts.metadata.at("title"), "标题 Title");
    ASSERT_NE(facts.First("audio"), nullptr);
    EXPECT_EQ(facts.First("audio")->metadata.at("language"), "ger");
}

TEST_F(TestMediaBase, MakesAThreeSecondClip) {
    const std::string path = dir_.File("clip.mp4");
    const auto start = std::chrono::steady_clock::now();
    MakeTestMedia(path, H264AacMp4(3.0));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // The printed time is only for information. The test itself only asserts a nonempty file that
    // opens, where an empty failure text means the open succeeded.
    std::printf("3 s 320x240 H.264/AAC clip made in %.3f s\n", took.count());
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    EXPECT_EQ(MediaOpenFailure(path), "");
}

TEST_F(TestMediaBase, BadSpecsThrowNamingTheStepAndLeaveNoFile) {
    // Each case breaks one field of a good spec. The error text must name the failing step, and no
    // file may be left at the path.
    struct Bad {
        const char* expected;
        std::function<void(TestMediaSpec&)> change;
    } cases[] = {
        {"find encoder no_such_encoder",
         [](TestMediaSpec& s) { s.videoCodec = "no_such_encoder"; }},
        {"does not take 12345 Hz",
         [](TestMediaSpec& s) {
             s.audioCodec = "libmp3lame";
             s.sampleRate = 12345;
         }},
        {"choose container", [](TestMediaSpec& s) { s.container = "no_such_muxer"; }},
        {"no stream",
         [](TestMediaSpec& s) {
             s.videoCodec.clear();
             s.audioCodec.clear();
         }},
        {"does not know the options bogus",
         [](TestMediaSpec& s) {
             s.videoOptions = {{"bogus", "1"}};
         }},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.expected);
        TestMediaSpec spec = H264AacMp4(1.0);
        bad.change(spec);
        // Every case writes to the same path, so the exists check also shows that no earlier
        // failure left a file behind.
        const std::string path = dir_.File("bad.mp4");
        try {
            MakeTestMedia(path, spec);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(bad.expected), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(TestMediaBase, BrokenInputsDoNotOpenAsMedia) {
    const std::string good = dir_.File("good.mp4");
    MakeTestMedia(good, H264AacMp4(2.0));
    ASSERT_EQ(MediaOpenFailure(good), "");

    const std::string truncated = dir_.File("truncated.mp4");
    MakeTruncatedCopy(good, truncated, 0.5);
    // Half the size comes from the 0.5 fraction, and integer division fixes the exact expected
    // size.
    EXPECT_EQ(std::filesystem::file_size(truncated), std::filesystem::file_size(good) / 2);
    const std::string empty = dir_.File("empty.mp4");
    MakeZeroByteFile(empty);
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    const std::string text = dir_.File("text.mp4");
    MakeTextFile(text);

    for (const std::string& path : {truncated, empty, text})
        EXPECT_NE(MediaOpenFailure(path), "") << path;
}

// Decodes every picture of the file's first video stream.
struct DecoderFree {
    // The context is freed under the same CodecLockGuard that DecodePictures holds while opening
    // the decoder.
    void operator()(AVCodecContext* c) const {
        kx::CodecLockGuard lock;
        lav::avcodec_free_context(&c);
    }
};

struct Picture {
    double timeSec;
    double markerLuma;            // mean luma inside the marker box
    std::vector<uint8_t> pattern; // luma on a coarse grid above the marker
};

// Samples luma at every fourth row and column, from the top down to toRow exclusive, which is the
// area above the marker box.
std::vector<uint8_t> PatternSamples(const AVFrame* f, int toRow) {
    std::vector<uint8_t> samples;
    for (int y = 0; y < toRow; y += 4)
        for (int x = 0; x < f->width; x += 4)
            samples.push_back(f->data[0][y * f->linesize[0] + x]);
    return samples;
}

// The mean absolute difference is taken over the shorter of the two vectors but divided by a's
// size, and an empty a gives 0.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return a.empty() ? 0 : sum / a.size();
}

// Averages luma over a w×h rectangle. The caller insets the marker box by two pixels on each side.
double MeanLuma(const AVFrame* f, int x0, int y0, int w, int h) {
    double sum = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            sum += f->data[0][y * f->linesize[0] + x];
    return sum / (w * h);
}

// Picks the best video stream, decodes it fully and records each picture's time in seconds as
// best_effort_timestamp × time_base. Returns an empty list when the file has no video stream.
std::vector<Picture> DecodePictures(const std::string& path) {
    AVFormatContext* raw = nullptr;
    EXPECT_EQ(lav::avformat_open_input(&raw, path.c_str(), nullptr, nullptr), 0);
    kx::TInputPtr ic(raw);
    const int index = lav::av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    EXPECT_GE(index, 0);
    if (index < 0)
        return {};
    const AVStream* st = ic->streams[index];
    std::unique_ptr<AVCodecContext, DecoderFree> dec(lav::avcodec_alloc_context3(nullptr));
    lav::avcodec_parameters_to_context(dec.get(), st->codecpar);
    {
        kx::CodecLockGuard lock;
        EXPECT_EQ(lav::avcodec_open2(dec.get(), lav::avcodec_find_decoder(dec->codec_id), nullptr),
                  0);
    }
    kx::TFramePtr frame(lav::av_frame_alloc());
    kx::TPacketPtr packet(lav::av_packet_alloc());
    std::vector<Picture> pictures;
    // Takes every frame the decoder has ready, so frames do not pile up between packets.
    const auto drain = [&] {
        while (lav::avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            const MarkerBox box = MarkerBoxOf(frame->width, frame->height);
            pictures.push_back(
                {frame->best_effort_timestamp * av_q2d(st->time_base),
                 MeanLuma(frame.get(), box.x + 2, box.y + 2, box.width - 4, box.height - 4),
                 PatternSamples(frame.get(), box.y)});
            // The frame is unreferenced before the next receive so it can be filled again.
            lav::av_frame_unref(frame.get());
        }
    };
    while (lav::av_read_frame(ic.get(), packet.get()) >= 0) {
        if (packet->stream_index == index)
            lav::avcodec_send_packet(dec.get(), packet.get());
        lav::av_packet_unref(packet.get());
        drain();
    }
    // A null packet flushes the decoder so the frames it still holds are returned.
    lav::avcodec_send_packet(dec.get(), nullptr);
    drain();
    return pictures;
}

TEST_F(TestMediaBase, PatternMovesAndMarksOddSeconds) {
    TestMediaSpec spec = H264AacMkv(3.0);
    spec.startTimeSec = 10.0; // the marker counts pattern time, not timestamps
    const std::string path = dir_.File("pattern.mkv");
    MakeTestMedia(path, spec);
    const std::vector<Picture> pictures = DecodePictures(path);
    // 3 s at 25 frames per second is 75 pictures.
    ASSERT_EQ(pictures.size(), 75u);
    int changed = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        // The marker is bright in odd seconds of pattern time, counted from the 10 s start. The
        // 1e-6 keeps a time computed as 10.9999999 in second 1; at 11.04 s, floor(1.04) = 1 is
        // odd, so luma must be above 200.
        const bool odd = static_cast<int>(std::floor(p.timeSec - 10.0 + 1e-6)) % 2 == 1;
        if (odd)
            EXPECT_GT(p.markerLuma, 200) << "at " << p.timeSec;
        else
            EXPECT_LT(p.markerLuma, 40) << "at " << p.timeSec;
        if (i > 0 && MeanDifference(p.pattern, pictures[i - 1].pattern) > 1.0)
            ++changed;
    }
    // Each of the 74 pairs of neighbouring pictures must differ by more than 1.0 on average above
    // the marker.
    EXPECT_EQ(changed, 74) << "the pattern should move from picture to picture";
}

} // namespace

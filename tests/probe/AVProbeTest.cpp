/*
 * Tests TAVProbe against media files that each test generates in a temporary directory. They cover
 * format names, stream counts and records, metadata, and the CRLF info text. Other cases check
 * errors and logging on bad queries, the reset state after Close, and non-ASCII paths under two
 * locales. The rest cover a context opened elsewhere that the prober must not close, broken and
 * missing files, forced input formats, and calls made before the libraries are loaded.
 * ExpectInOrder and Facts compare text, ScopedLocale switches LC_ALL, and AVIOFree with ReadOnly
 * builds a byte stream that cannot seek.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "media/UnicodeProtocol.h"
#include "probe/AVProbe.h"
#include "probe/detail/ProbeContext.h"
#include "probe/detail/ProbeHelpers.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

using namespace kx;

namespace {

// Durations are compared within one frame: 1,000,000 µs / 25 = 40,000 µs.
constexpr int64_t FrameUs = 40000; // one frame at 25 fps

class ProbeTest : public ::testing::Test {
protected:
    // Every fixture test loads the libraries, while ProbeLibraries sits outside the fixture so
    // that it can see them unloaded.
    void SetUp() override { test::LoadLibrariesOrDie(); }

    std::string Make(const std::string& name, const test::TestMediaSpec& spec) {
        const std::string path = dir_.File(name);
        test::MakeTestMedia(path, spec);
        return path;
    }

    test::TempDir dir_;
};

class ScopedLocale {
public:
    // The current locale name is copied into a string because the pointer setlocale returns may be
    // overwritten by the next call. An unavailable locale records a nonfatal failure, and the test
    // carries on under the old one.
    explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        if (std::setlocale(LC_ALL, name) == nullptr)
            ADD_FAILURE() << "locale " << name << " is not available";
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};

// Positions of the labels, which must appear in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& labels) {
    // Each search starts just past the previous match, so with text "ab" the labels {"a","b"} pass
    // and {"b","a"} fail. The ASSERT returns only from this helper.
    size_t from = 0;
    for (const std::string& label : labels) {
        const size_t at = text.find(label, from);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << label << "\n" << text;
        from = at + label.size();
    }
}

// Everything the prober says about a file, for comparing two opens.
std::string Facts(TAVProbe& probe) {
    // The info text and the main numeric fields are joined into one string, so two probes compare
    // with a single equality. An index of -1 selects the first stream of that kind.
    TFileStreamInfo file;
    TVideoStreamInfo video;
    TAudioStreamInfo audio;
    probe.GetFileStreamInfo(file);
    probe.GetVideoStreamInfo(-1, video);
    probe.GetAudioStreamInfo(-1, audio);
    return probe.FormatInfoText() +
           Format("%lld %d %d %d|%lld %lld %d|%s %dx%d %d/%d %lld|%s %d %d %lld",
                  static_cast<long long>(probe.FileSize()), probe.StreamCount(),
                  probe.FirstVideoStream(), probe.FirstAudioStream(),
                  static_cast<long long>(file.Duration), static_cast<long long>(file.StartTime),
                  file.BitRate, video.CodecName.c_str(), video.Width, video.Height,
                  video.FrameRateNum, video.FrameRateDen, static_cast<long long>(video.DurationUs),
                  audio.CodecName.c_str(), audio.SampleRate, audio.Channels,
                  static_cast<long long>(audio.DurationUs));
}

struct AVIOFree {
    void operator()(AVIOContext* pb) const {
        // The buffer is freed first through pb->buffer, because avio_context_free does not free it
        // and the library may have replaced the original allocation.
        lav::av_freep(&pb->buffer);
        lav::avio_context_free(&pb);
    }
};

// Reads a file without any way to seek or ask for its size.
int ReadOnly(void* opaque, uint8_t* buffer, int size) {
    // Zero bytes read, whether at end of file or on a read error, is reported as AVERROR_EOF.
    const size_t n = std::fread(buffer, 1, static_cast<size_t>(size), static_cast<FILE*>(opaque));
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

} // namespace

TEST_F(ProbeTest, ReportsWhatTheGeneratorWroteIntoAnMp4) {
    test::TestMediaSpec spec = test::H264AacMp4(2.0);
    spec.metadata = {{"title", "Probe Clip"},
                     {"artist", "Kestrix"},
                     {"comment", "made by the tests"},
                     {"date", "2021-06-01"},
                     {"track", "3/12"},
                     {"creation_time", "2021-06-01T10:20:30.000000Z"}};
    const std::string path = Make("clip.mp4", spec);

    TAVProbe probe;
    ASSERT_TRUE(probe.Open(path)) << probe.LastError();
    EXPECT_TRUE(probe.OwnsContext());
    EXPECT_EQ(probe.FileName(), path);
    EXPECT_EQ(probe.FormatName(), "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_EQ(probe.FormatLongName(), "QuickTime / MOV");
    EXPECT_EQ(probe.FileSize(), WideFileSize(path));
    EXPECT_EQ(probe.StreamCount(), 2);
    EXPECT_EQ(probe.ProgramCount(), 0);
    EXPECT_EQ(probe.VideoStreamCount(), 1);
    EXPECT_EQ(probe.AudioStreamCount(), 1);
    EXPECT_EQ(probe.SubtitleStreamCount(), 0);
    EXPECT_EQ(probe.FirstSubtitleStream(), -1);
    EXPECT_EQ(probe.MainStream(), probe.FirstVideoStream());

    TFileStreamInfo file;
    ASSERT_TRUE(probe.GetFileStreamInfo(file));
    EXPECT_EQ(file.StartTime, 0);
    EXPECT_NEAR(file.Duration, 2000000, FrameUs);
    EXPECT_GT(file.BitRate, 0);
    EXPECT_EQ(file.Title, "Probe Clip");
    EXPECT_EQ(file.Author, "Kestrix");
    EXPECT_EQ(file.Comment, "made by the tests");
    EXPECT_EQ(file.Year, 2021);
    EXPECT_EQ(file.Track, 3);
    // The timestamp is expected as the Unix seconds of creation_time.
    EXPECT_EQ(file.Timestamp, 1622542830);
    EXPECT_EQ(file.Album, "");
    EXPECT_EQ(file.Copyright, "");

    TVideoStreamInfo video;
    ASSERT_TRUE(probe.GetVideoStreamInfo(-1, video));
    // rfind with position 0 returning 0 tests for a prefix.
    EXPECT_EQ(video.CodecName.rfind("h264(", 0), 0u) << video.CodecName;
    EXPECT_EQ(video.Width, 320);
    EXPECT_EQ(video.Height, 240);
    EXPECT_EQ(video.FrameRateNum, 25);
    EXPECT_EQ(video.FrameRateDen, 1);
    EXPECT_NEAR(video.DisplayAspect, 4.0 / 3.0, 1e-4);
    EXPECT_EQ(video.PixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(video.StartTimeUs, 0);
    EXPECT_NEAR(video.DurationUs, 2000000, FrameUs);
    EXPECT_GT(video.BitRate, 0);

    TAudioStreamInfo audio;
    ASSERT_TRUE(probe.GetAudioStreamInfo(-1, audio));
    EXPECT_EQ(audio.CodecName.rfind("aac(", 0), 0u) << audio.CodecName;
    EXPECT_EQ(audio.SampleRate, 44100);
    EXPECT_EQ(audio.Channels, 2);
    EXPECT_EQ(audio.SampleFormat, AV_SAMPLE_FMT_FLTP);
    EXPECT_NEAR(audio.DurationUs, 2000000, FrameUs);
    EXPECT_EQ(audio.Language, "und");

    const std::string text = probe.FormatInfoText();
    // Lines end in CRLF. A stream line shows its index, its id in hex brackets, its language in
    // parentheses and its time base.
    ExpectInOrder(text, {"File Name: " + path + "\r\n", "Format Name: mov,mp4,m4a,3gp,3g2,mj2\r\n",
                         "Format Long Name: QuickTime / MOV\r\n",
                         "File Size: " + FormatFileSize(WideFileSize(path)) + "\r\n",
                         "Duration: 00:00:0", "StartTime: 0.000000\r\n", "Bit Rate: ", " kb/s\r\n",
                         "Time Stamp: ", "Metadata:\r\n", "  title           : Probe Clip\r\n",
                         "Stream #0[0x1](und), 1/12800: Video: h264", ", 25 fps, 25 tbr, 12800 tbn",
                         ", StartTime: 0.000000, Duration: 00:00:0",
                         "Stream #1[0x2](und), 1/44100: Audio: aac",
                         ", StartTime: 0.000000, Duration: "});
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The "und" language appears only in the stream header, never as a metadata key.
    EXPECT_EQ(text.find("language"), std::string::npos); // never listed in a block
}

TEST_F(ProbeTest, ReportsSampleAspectAndFrameRatesOfOtherClips) {
    TAVProbe probe;
    ASSERT_TRUE(probe.Open(Make("pal.mp4", test::PalAnamorphicMp4(1.0)))) << probe.LastError();
    TVideoStreamInfo video;
    ASSERT_TRUE(probe.GetVideoStreamInfo(-1, video));
    EXPECT_EQ(video.Width, 720);
    EXPECT_EQ(video.Height, 576);
    EXPECT_NEAR(video.DisplayAspect, 4.0 / 3.0, 1e-4); // 16/15 x 720/576
    // Both sample and display aspect are printed in the stream line.
    EXPECT_NE(probe.FormatInfoText().find("SAR 16:15 DAR 4:3"), std::string::npos);

    // Reopening the same probe replaces the previous file.
    ASSERT_TRUE(probe.Open(Make("ntsc.mp4", test::NtscMp4(1.0)))) << probe.LastError();
    ASSERT_TRUE(probe.GetVideoStreamInfo(-1, video));
    EXPECT_EQ(video.FrameRateNum, 30000);
    EXPECT_EQ(video.FrameRateDen, 1001);
    TAudioStreamInfo audio;
    ASSERT_TRUE(probe.GetAudioStreamInfo(-1, audio));
    EXPECT_EQ(audio.SampleRate, 48000);
    // 30000/1001 ≈ 29.97 is printed with two decimals.
    EXPECT_NE(probe.FormatInfoText().find(", 29.97 fps"), std::string::npos);

    ASSERT_TRUE(probe.Open(Make("clip.avi", test::Mpeg4Mp3Avi(1.0)))) << probe.LastError();
    EXPECT_EQ(probe.FormatName(), "avi");
    ASSERT_TRUE(probe.GetVideoStreamInfo(-1, video));
    EXPECT_EQ(video.CodecName.rfind("mpeg4(", 0), 0u) << video.CodecName;
    ASSERT_TRUE(probe.GetAudioStreamInfo(-1, audio));
    EXPECT_EQ(audio.CodecName.rfind("mp3", 0), 0u) << audio.CodecName;
}

TEST_F(ProbeTest, AudioOnlyFileHasAnAudioMainStreamAndNoVideo) {
    const std::string path = Make("tagged.mp3", test::Mp3Tagged(1.0));
    TAVProbe probe;
    ASSERT_TRUE(probe.Open(path)) << probe.LastError();
    EXPECT_EQ(probe.FirstVideoStream(), -1);
    EXPECT_EQ(probe.VideoStreamCount(), 0);
    EXPECT_EQ(probe.FirstAudioStream(), 0);
    EXPECT_EQ(probe.MainStream(), 0);

    TVideoStreamInfo video;
    video.Width = 99; // the query resets the record
    EXPECT_FALSE(probe.GetVideoStreamInfo(-1, video));
    EXPECT_EQ(probe.LastError(), "no video stream.");
    EXPECT_EQ(video.Width, -1);
    EXPECT_EQ(video.Height, -1);
    EXPECT_EQ(video.DisplayAspect, -1.0f);
    EXPECT_EQ(video.CodecName, "");

    TAudioStreamInfo audio;
    ASSERT_TRUE(probe.GetAudioStreamInfo(-1, audio));
    EXPECT_EQ(audio.CodecName.rfind("mp3", 0), 0u) << audio.CodecName;
    EXPECT_EQ(audio.SampleRate, 44100);
    EXPECT_EQ(audio.Channels, 2);

    TFileStreamInfo file;
    ASSERT_TRUE(probe.GetFileStreamInfo(file));
    EXPECT_EQ(file.Title, "Test Title");
    EXPECT_EQ(file.Author, "Test Artist");
    EXPECT_EQ(file.Album, "Test Album");
    EXPECT_EQ(file.Year, 2024);
    EXPECT_EQ(file.Track, 3);
    // Without creation_time the timestamp is -1, and the text leaves out its Time Stamp line.
    EXPECT_EQ(file.Timestamp, -1);
    const std::string text = probe.FormatInfoText();
    EXPECT_EQ(text.find("Video:"), std::string::npos);
    EXPECT_EQ(text.find("Time Stamp:"), std::string::npos);
    ExpectInOrder(
        text, {"Metadata:\r\n", "  album           : Test Album\r\n", "Stream #0", ": Audio: mp3"});
}

TEST_F(ProbeTest, BadStreamQueriesReportAndKeepTheInitialRecord) {
    TAVProbe probe;
    ASSERT_TRUE(probe.Open(Make("clip.mp4", test::H264AacMp4(1.0)))) << probe.LastError();
    const int video = probe.FirstVideoStream();
    const int audio = probe.FirstAudioStream();
    std::vector<std::pair<TLogLevel, std::string>> logged;
    // Only messages sent by this probe are collected.
    Logger().SetOnLog([&](const void* sender, uint32_t, TLogLevel level, const std::string& msg) {
        if (sender == &probe)
            logged.emplace_back(level, msg);
    });

    TAudioStreamInfo a;
    TVideoStreamInfo v;
    EXPECT_FALSE(probe.GetAudioStreamInfo(5, a));
    EXPECT_EQ(probe.LastError(), "stream index #5 is invalid.");
    EXPECT_FALSE(probe.GetAudioStreamInfo(-2, a));
    EXPECT_EQ(probe.LastError(), "stream index #-2 is invalid.");
    EXPECT_FALSE(probe.GetAudioStreamInfo(video, a));
    EXPECT_EQ(probe.LastError(), Format("stream #%d is not audio stream.", video));
    EXPECT_FALSE(probe.GetVideoStreamInfo(audio, v));
    EXPECT_EQ(probe.LastError(), Format("stream #%d is not video stream.", audio));
    EXPECT_EQ(a.SampleRate, -1);
    EXPECT_EQ(a.StartTime, -1);
    EXPECT_EQ(a.CodecName, "");
    EXPECT_EQ(v.Width, -1);

    probe.Close();
    // Close must drop the context and put every getter back at -1 or empty.
    EXPECT_EQ(FormatContextOf(probe), nullptr);
    EXPECT_EQ(probe.FileSize(), -1);
    EXPECT_EQ(probe.StreamCount(), -1);
    EXPECT_EQ(probe.FirstAudioStream(), -1);
    EXPECT_EQ(probe.MainStream(), -1);
    TFileStreamInfo f;
    EXPECT_FALSE(probe.GetFileStreamInfo(f));
    EXPECT_EQ(f.Duration, -1);
    EXPECT_EQ(probe.FormatInfoText(), "");
    EXPECT_FALSE(probe.GetAudioStreamInfo(-1, a));
    EXPECT_EQ(probe.LastError(), "file not loaded.");
    Logger().SetOnLog(nullptr);

    // The four failed queries log errors. Entry 4 is the first message after Close, a warning.
    ASSERT_EQ(logged.size(), 7u);
    EXPECT_EQ(logged[0], std::make_pair(llError, std::string("stream index #5 is invalid.")));
    EXPECT_EQ(logged[4], std::make_pair(llWarning, std::string("file not loaded.")));
}

TEST_F(ProbeTest, TransportStreamShowsIdsProgramsAndStartTime) {
    TAVProbe probe;
    ASSERT_TRUE(probe.Open(Make("clip.ts", test::H264AacTs(1.0)))) << probe.LastError();
    EXPECT_EQ(probe.ProgramCount(), 1);
    TFileStreamInfo file;
    ASSERT_TRUE(probe.GetFileStreamInfo(file));
    // Transport streams start at a nonzero time, here about 1,400,000 µs.
    EXPECT_NEAR(file.StartTime, 1400000, FrameUs);
    TVideoStreamInfo video;
    ASSERT_TRUE(probe.GetVideoStreamInfo(-1, video));
    EXPECT_NEAR(video.StartTimeUs, 1400000, FrameUs);
    // This value is in stream ticks, not microseconds: 1.4 s × 90000 = 126000.
    EXPECT_EQ(probe.MainStartTime(), video.StartTime); // in the 1/90000 time base
    const std::string text = probe.FormatInfoText();
    ExpectInOrder(text,
                  {"StartTime: 1.", "Program 1 ", "@", "Stream #0[0x", "], 1/90000: Video: h264",
                   ", StartTime: 1.", "Stream #1[0x", ": Audio: aac"});
}

TEST_F(ProbeTest, ChaptersOfTheContainerAreVisible) {
    TAVProbe probe;
    ASSERT_TRUE(probe.Open(Make("chapters.mkv", test::ChapteredMkv(1.5)))) << probe.LastError();
    EXPECT_EQ(probe.FormatName(), "matroska,webm");
    const AVFormatContext* context = FormatContextOf(probe);
    // Asserting the count first keeps the loop inside nb_chapters.
    ASSERT_EQ(context->nb_chapters, 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(MetadataValue(context->chapters[i]->metadata, "title"),
                  Format("Chapter %u", i + 1));
    EXPECT_EQ(probe.FileSize(), WideFileSize(probe.FileName()));
}

TEST_F(ProbeTest, AChineseNameWithSpacesGivesTheSameFactsUnderAnyLocale) {
    // The name mixes Chinese characters and spaces.
    const std::string path = Make("测试 视频 文件.mp4", test::H264AacMp4(1.0));
    std::string factsUtf8, factsC;
    {
        ScopedLocale locale("C.UTF-8");
        TAVProbe probe;
        ASSERT_TRUE(probe.Open(path)) << probe.LastError();
        // The name is handed over as it is (read through our layer all the same).
        EXPECT_EQ(std::string(FormatContextOf(probe)->url), path);
        EXPECT_EQ(probe.FileName(), path);
        factsUtf8 = Facts(probe);
    }
    {
        ScopedLocale locale("C"); // the name travels through our own I/O layer
        TAVProbe probe;
        ASSERT_TRUE(probe.Open(path)) << probe.LastError();
        // The custom I/O flag and the "unicode:utf8:" URL show that the name did not go straight
        // to the library.
        EXPECT_TRUE(FormatContextOf(probe)->flags & AVFMT_FLAG_CUSTOM_IO);
        EXPECT_EQ(std::string(FormatContextOf(probe)->url), "unicode:utf8:" + path);
        EXPECT_EQ(probe.FileName(), path);
        EXPECT_EQ(probe.FileSize(), WideFileSize(path));
        factsC = Facts(probe);
    }
    // Both routes must yield identical facts.
    EXPECT_EQ(factsC, factsUtf8);
}

// A context opened elsewhere, whose byte stream cannot tell its size: the
// prober takes the size from the file system and leaves the context open.
TEST_F(ProbeTest, AttachedContextWithoutSizeGetsItFromTheFileSystem) {
    const std::string path = Make("clip.ts", test::H264AacTs(1.0));
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    ASSERT_TRUE(file);
    // The buffer comes from av_malloc because the library may reallocate it, and AVIOFree releases
    // it.
    auto* buffer = static_cast<unsigned char*>(lav::av_malloc(4096));
    std::unique_ptr<AVIOContext, AVIOFree> pb(
        lav::avio_alloc_context(buffer, 4096, 0, file.get(), &ReadOnly, nullptr, nullptr));
    ASSERT_TRUE(pb);
    AVFormatContext* context = lav::avformat_alloc_context();
    // Setting pb before opening makes the library treat it as custom I/O, so avformat_close_input
    // leaves it for AVIOFree.
    context->pb = pb.get();
    ASSERT_EQ(lav::avformat_open_input(&context, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(lav::avformat_find_stream_info(context, nullptr), 0);
    ASSERT_LT(lav::avio_size(context->pb), 0);

    {
        TAVProbe probe;
        AttachFormatContext(probe, context);
        EXPECT_FALSE(probe.OwnsContext());
        EXPECT_EQ(FormatContextOf(probe), context);
        EXPECT_EQ(probe.FileSize(), WideFileSize(path));
        EXPECT_EQ(probe.StreamCount(), 2);
        EXPECT_NE(probe.FormatInfoText().find("File Size: " + FormatFileSize(WideFileSize(path))),
                  std::string::npos);
        probe.Close();
        EXPECT_EQ(FormatContextOf(probe), nullptr);
        // Attaching again before scope exit checks that the destructor does not close the context
        // either.
        AttachFormatContext(probe, context); // destruction must not close it either
    }
    EXPECT_EQ(context->nb_streams, 2u); // still open and ours
    lav::avformat_close_input(&context);
}

TEST_F(ProbeTest, BrokenAndMissingFilesFailWithTheirMessages) {
    const std::string good = Make("good.mp4", test::H264AacMp4(1.0));
    const std::string truncated = dir_.File("truncated.mp4");
    test::MakeTruncatedCopy(good, truncated, 0.5);
    const std::string empty = dir_.File("empty.mp4");
    test::MakeZeroByteFile(empty);
    const std::string text = dir_.File("text.mp4");
    test::MakeTextFile(text);
    const std::string missing = dir_.File("missing.mp4");
    const std::string missingChinese = dir_.File("不存在 的.mp4");

    // Each message is the path, a colon, and the library's error text.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {truncated, truncated + ": Invalid data found when processing input"},
        {empty, empty + ": Invalid data found when processing input"},
        {text, text + ": Invalid data found when processing input"},
        {missing, missing + ": No such file or directory"},
        {missingChinese, missingChinese + ": No such file or directory"},
    };
    ScopedLocale locale("C"); // the Chinese name goes through our own layer
    TAVProbe probe;
    for (const auto& c : cases) {
        // Opening a good file first shows that a failed Open also drops the file that was open
        // before it.
        ASSERT_TRUE(probe.Open(good));
        EXPECT_FALSE(probe.Open(c.path)) << c.path;
        EXPECT_EQ(probe.LastError(), c.error);
        EXPECT_EQ(FormatContextOf(probe), nullptr);
        EXPECT_EQ(probe.StreamCount(), -1);
        EXPECT_EQ(probe.InputFormatName(), "");
    }
}

TEST_F(ProbeTest, ForcedInputFormat) {
    const std::string path = Make("clip.mp4", test::H264AacMp4(1.0));
    TAVProbe probe;
    // An unknown format name fails with its own message.
    EXPECT_FALSE(probe.Open(path, "nosuchformat"));
    EXPECT_EQ(probe.LastError(), "Unknown input format: nosuchformat");
    ASSERT_TRUE(probe.Open(path, "mp4")) << probe.LastError();
    EXPECT_EQ(probe.InputFormatName(), "mp4");
    // Forcing a format that does not match the file fails and clears the input format name.
    EXPECT_FALSE(probe.Open(path, "mpegts"));
    EXPECT_EQ(probe.InputFormatName(), "");
}

TEST(ProbeLibraries, OpenRaisesWhenTheLibrariesAreMissing) {
    // Loaded libraries stay loaded for the rest of the process, so this test only runs when it
    // comes before any fixture test.
    if (FFLoader().IsLibLoaded(mlAVCodec))
        GTEST_SKIP() << "libraries were loaded by an earlier test in this process";
    TAVProbe probe;
    try {
        probe.Open("/nonexistent.mp4");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "LibAVCodec not loaded.");
    }
    // Attaching also throws while the libraries are missing.
    EXPECT_THROW(AttachFormatContext(probe, nullptr), Exception);
}

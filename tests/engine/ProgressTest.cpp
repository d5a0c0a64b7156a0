// Progress figures of real conversions: audio-only outputs, the frame count
// of the final report, a position that never goes backwards, the length.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "support/TestMediaFacts.h"
#include "tests/engine/TranscodeTestSupport.h"

using namespace kx;
using namespace kx::test;

namespace {

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override { LoadLibrariesOrDie(); }
    std::string Clip(double seconds) {
        TestMediaSpec spec = H264AacMp4(seconds);
        spec.width = 160;
        spec.height = 120;
        const std::string path = dir_.File("clip" + std::to_string(clips_++) + ".mp4");
        MakeTestMedia(path, spec);
        return path;
    }
    // Reading paced at the input's own rate ("re") and reports every 100 ms,
    // so that a short clip gives several reports.
    Conversion PacedConversion(const std::string& clip, const std::string& output,
                               TOutputOptions options) {
        options.ExtraOptions += "\nre=1";
        Conversion run = Convert(clip, output, options, nullptr, 100);
        EXPECT_EQ(run.SetupError, "");
        EXPECT_TRUE(run.Result.Completed) << run.Result.ErrorMessage;
        EXPECT_TRUE(run.EventsInCallersThread) << "a run without threads raises every event itself";
        return run;
    }
    TempDir dir_;
    int clips_ = 0;
};

void ExpectPositionNeverGoesBack(const std::vector<TProgressInfo>& progress) {
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i].Position, progress[i - 1].Position) << "report " << i;
}

TEST_F(ProgressTest, AudioOnlyOutputReportsNoPictureFigures) {
    const std::string output = dir_.File("sound.wav");
    TOutputOptions options = OutputOptions("acodec=pcm_s16le");
    options.VideoDisabled = true;
    const std::string clip = Clip(1.5);
    // The input's length: its sound ends a little after 1.5 s.
    const int64_t lengthUs = std::llround(ReadMediaFacts(clip).durationSec * 1e6);
    const Conversion run = PacedConversion(clip, output, options);
    ASSERT_GE(run.Progress.size(), 4u);
    for (const TProgressInfo& p : run.Progress) {
        EXPECT_EQ(p.FrameCount, -1);
        EXPECT_EQ(p.FrameRateNow, -1);
        EXPECT_FLOAT_EQ(p.QScale, -1.0f);
        EXPECT_NEAR(static_cast<double>(p.Length), static_cast<double>(lengthUs), 1.0);
    }
    ExpectPositionNeverGoesBack(run.Progress);
    const TProgressInfo& last = run.Progress.back();
    EXPECT_EQ(last.InputIndex, -1);
    const double soundSec = StreamOfType(ScanMedia(output, true), "audio").decodedSamples / 44100.0;
    EXPECT_NEAR(last.Position / 1e6, soundSec, 1024.0 / 44100);
    EXPECT_GT(last.WrittenBytes, 1.5 * 44100 * 4);
}

TEST_F(ProgressTest, FinalReportCarriesTheFrameCountAndTheOutputTime) {
    const std::string output = dir_.File("pictures.mp4");
    const std::string clip = Clip(2.0);
    const auto started = std::chrono::steady_clock::now();
    const Conversion run = PacedConversion(clip, output, OutputOptions("vcodec=mpeg4\nacodec=aac"));
    const double tookSec =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_GE(run.Progress.size(), 5u);
    ExpectPositionNeverGoesBack(run.Progress);
    for (size_t i = 0; i + 1 < run.Progress.size(); ++i) {
        EXPECT_EQ(run.Progress[i].InputIndex, 0);
        EXPECT_GE(run.Progress[i].FrameCount, 1);
        EXPECT_LE(run.Progress[i].FrameCount, run.Progress[i + 1].FrameCount);
        EXPECT_GT(run.Progress[i].QScale, 0.0f);
    }
    const TProgressInfo& last = run.Progress.back();
    EXPECT_EQ(last.InputIndex, -1);
    EXPECT_EQ(last.FrameCount, 50);
    // The pictures over the run's time: paced, never faster than 25 a second; a busy
    // machine may take longer than the clip lasts.
    EXPECT_LE(last.FrameRateNow, 27);
    EXPECT_GE(last.FrameRateNow, static_cast<int>(50 / tookSec));
    EXPECT_EQ(last.Length, 2000000);
    // The smallest output time of the streams: the pictures' 2 s.
    const double videoSec = ReadMediaFacts(output).First("video")->durationSec;
    EXPECT_NEAR(last.Position / 1e6, videoSec, 1.0 / 25 + 1e-6);
    EXPECT_GT(last.KbitRate, 0.0f);
}

TEST_F(ProgressTest, DurationOptionGivesTheLength) {
    TOutputOptions options = OutputOptions("vcodec=mpeg4\nacodec=aac");
    options.Duration = 30000000; // longer than the clip
    const Conversion run = Convert(Clip(1.0), dir_.File("length.mp4"), options);
    ASSERT_TRUE(run.Result.Completed) << run.Result.ErrorMessage;
    ASSERT_FALSE(run.Progress.empty());
    for (const TProgressInfo& p : run.Progress)
        EXPECT_EQ(p.Length, 30000000);
}

} // namespace

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A picture statistics line per encoded picture ("vstats_file"), with PSNR;
// the status line carries PSNR and the quantiser histogram.
TEST_F(ProgressTest, StatisticsFileHasALinePerPicture) {
    const std::string stats = dir_.File("vstats.log");
    LogLines log;
    // 30 fps out of 25: repeated pictures, so the status line reaches the log.
    TOutputOptions options =
        OutputOptions("vcodec=mpeg4\nr=30\npsnr=1\nqphist=1\nvstats_file=" + stats);
    options.AudioDisabled = true;
    const std::string output = dir_.File("stats.avi");
    const Conversion run = Convert(Clip(1.0), output, options);
    ASSERT_TRUE(run.Result.Completed) << run.Result.ErrorMessage;
    // One line per decoded picture that was encoded (its repeats included).
    const std::vector<std::string> lines = SplitLines(ReadFile(stats));
    ASSERT_EQ(lines.size(), 25u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("frame= ", 0), 0u) << line;
        for (const char* field :
             {" q= ", " PSNR= ", " f_size= ", " s_size= ", " avg_br= ", " type= "})
            EXPECT_NE(line.find(field), std::string::npos) << field << " in " << line;
    }
    bool figures = false;
    for (const std::string& line : log.Lines())
        figures = figures || (line.find("PSNR=Y:") != std::string::npos &&
                              line.find(" *:") != std::string::npos &&
                              line.find(" dup=") != std::string::npos);
    EXPECT_TRUE(figures);
}

} // namespace

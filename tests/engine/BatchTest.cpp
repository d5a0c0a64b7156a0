// Batches of real conversions: the order in which a threaded run starts its
// tasks, and a task whose input breaks during the run.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Cores.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "support/TestMediaFacts.h"
#include "engine/detail/FFmpeg.h"
#include "tests/engine/TranscodeTestSupport.h"

using namespace kx;
using namespace kx::test;

namespace {

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadLibrariesOrDie();
        recorder_.Attach(engine_);
        engine_.SetProgressInterval(100);
    }
    void AddConversion(const std::string& input, const std::string& output,
                       const std::string& extra) {
        const int index = engine_.AddTask(input);
        ASSERT_GE(index, 0) << engine_.LastErrorText();
        const TOutputOptions options = OutputOptions(extra);
        ASSERT_TRUE(engine_.SetOutputFile(index, output, &options)) << engine_.LastErrorText();
    }
    TempDir dir_;
    TFFmpegVCL engine_;
    RunRecorder recorder_;
};

// Position of the first event of `kind` (for `task`, or any task with -2) in the sequence.
size_t FirstEvent(const std::vector<std::pair<char, int>>& sequence, char kind, int task) {
    for (size_t i = 0; i < sequence.size(); ++i)
        if (sequence[i].first == kind && (task == -2 || sequence[i].second == task))
            return i;
    return sequence.size();
}

TEST_F(BatchTest, ThreeThreadsStartTheFirstThreeTasksAndTheRestAsTasksEnd) {
    TestMediaSpec spec = H264AacMp4(1.0);
    spec.width = 160;
    spec.height = 120;
    const std::string clip = dir_.File("clip.mp4");
    MakeTestMedia(clip, spec);
    for (int i = 0; i < 5; ++i)
        AddConversion(clip, dir_.File(std::to_string(i) + ".avi"),
                      "vcodec=mpeg4\nre=1"); // ~1 s each
    engine_.StartTask(3);
    ASSERT_TRUE(recorder_.WaitForFinal());
    const auto sequence = recorder_.Sequence();
    const size_t firstEnd = FirstEvent(sequence, 't', -2);
    for (int task = 0; task < 3; ++task)
        EXPECT_LT(FirstEvent(sequence, 'p', task), firstEnd)
            << "task " << task << " starts at once";
    for (int task = 3; task < 5; ++task) {
        EXPECT_GT(FirstEvent(sequence, 'p', task), firstEnd)
            << "task " << task << " waits for a free thread";
        EXPECT_LT(FirstEvent(sequence, 'p', task), sequence.size());
    }
    const auto ends = recorder_.Terminations();
    ASSERT_EQ(ends.size(), 6u);
    EXPECT_EQ(std::count_if(ends.begin(), ends.end(),
                            [](const TTerminateInfo& t) { return t.Task == -1; }),
              1);
    EXPECT_EQ(ends.back().Task, -1);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(ends[i].Completed) << ends[i].ErrorMessage;
}

TEST_F(BatchTest, InputThatBreaksDuringTheRunFailsOnlyItsTask) {
    TestMediaSpec spec = H264AacMp4(2.0);
    spec.muxerOptions["movflags"] = "+faststart"; // the index first: a cut file still opens
    const std::string clip = dir_.File("clip.mp4");
    MakeTestMedia(clip, spec);
    const std::string cut = dir_.File("cut.mp4");
    MakeTruncatedCopy(clip, cut, 0.3);
    AddConversion(clip, dir_.File("first.avi"), "vcodec=mpeg4");
    AddConversion(cut, dir_.File("strict.avi"), "vcodec=mpeg4\nxerror=1");
    AddConversion(clip, dir_.File("third.avi"), "vcodec=mpeg4");
    AddConversion(cut, dir_.File("lenient.avi"), "vcodec=mpeg4");
    engine_.StartTask(2);
    ASSERT_TRUE(recorder_.WaitForFinal());
    std::vector<TTerminateInfo> byTask(4);
    for (const TTerminateInfo& end : recorder_.Terminations())
        if (end.Task >= 0)
            byTask.at(end.Task) = end;
    // With "xerror" the broken packet ends the task with the decoding error.
    EXPECT_TRUE(byTask[1].Failed);
    EXPECT_FALSE(byTask[1].Completed);
    EXPECT_EQ(byTask[1].ErrorMessage.rfind("Error while decoding stream #0.", 0), 0u)
        << byTask[1].ErrorMessage;
    // Without it the error is logged and skipped: the file ends early but is whole.
    EXPECT_TRUE(byTask[3].Completed) << byTask[3].ErrorMessage;
    EXPECT_EQ(MediaOpenFailure(dir_.File("lenient.avi")), "");
    EXPECT_LT(ReadMediaFacts(dir_.File("lenient.avi")).First("video")->durationSec, 1.5);
    for (const int task : {0, 2}) {
        EXPECT_TRUE(byTask[task].Completed) << byTask[task].ErrorMessage;
        EXPECT_EQ(MediaOpenFailure(dir_.File(task == 0 ? "first.avi" : "third.avi")), "");
    }
}

} // namespace

// Each task's codecs get a pinned thread count, an equal share of the cores
// among the tasks that run at once, or (0) their own choice for a task that
// runs alone; the outputs are whole either way.
TEST_F(BatchTest, CodecThreadsArePinnedOrShareTheCores) {
    TestMediaSpec spec = H264AacMp4(1.0);
    spec.width = 320;
    spec.height = 240;
    const std::string clip = dir_.File("clip.mp4");
    MakeTestMedia(clip, spec);
    struct Case {
        int pinned, simultaneous, expected;
    };
    const int cores = AvailableCores();
    const Case cases[] = {{3, 2, 3}, {0, 1, 0}, {0, 2, std::max(1, cores / 2)}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.pinned) + "-" + std::to_string(c.simultaneous);
        TFFmpegVCL engine;
        RunRecorder recorder;
        recorder.Attach(engine);
        for (int i = 0; i < 2; ++i) {
            const int index = engine.AddTask(clip);
            const TOutputOptions options = OutputOptions("vcodec=libx264\nacodec=aac");
            ASSERT_TRUE(
                engine.SetOutputFile(index, dir_.File(name + std::to_string(i) + ".mp4"), &options))
                << engine.LastErrorText();
        }
        engine.SetCodecThreads(c.pinned);
        engine.StartTask(c.simultaneous);
        ASSERT_TRUE(recorder.WaitForFinal());
        for (int task = 0; task < 2; ++task) {
            EXPECT_EQ(engine.Task(task)->Settings().ThreadCount, c.expected) << name;
            const std::string output = dir_.File(name + std::to_string(task) + ".mp4");
            EXPECT_EQ(MediaOpenFailure(output), "") << name;
            EXPECT_NEAR(ReadMediaFacts(output).First("video")->durationSec, 1.0, 0.05) << name;
        }
    }
}

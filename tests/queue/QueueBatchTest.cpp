// Batches of real conversions of generated clips through the queue: row
// states from start to end, pause, stop, failures and the task-to-row map.
#include <filesystem>
#include <thread>

#include "QueueTestSupport.h"
#include "app/queue/LearnedSpeeds.h"
#include "engine/FFmpegVCL.h"
#include "engine/detail/OutputCheck.h"
#include "platform/FileUtils.h"
#include "support/TestMediaFacts.h"

namespace kx::test {
namespace {

using Names = std::vector<std::string>;

enum Source {
    Good,    // converts
    Broken,  // its task fails when it starts (a filter chain that cannot be built)
    Vanished // its source is gone by the start: the job cannot become a task
};

enum Action {
    RunToEnd,
    StopWhenRunning, // stop once the first row reports progress
    PauseThenStopWhenRunning,
};

struct BatchCase {
    const char* name;
    std::vector<Source> rows;
    int simultaneous;
    Action action;
    Names states; // at the end of the batch
    Names ends;   // RowEnded in order, "row:how"; empty: not checked
};

class QueueBatch : public QueueFixture {
protected:
    // Adds one row per source, each from a clip of its own.
    void AddRows(const std::vector<Source>& sources, double seconds) {
        for (size_t i = 0; i < sources.size(); ++i) {
            const std::string clip = Clip("clip" + std::to_string(i) + ".mp4", seconds);
            host.accepted = [broken = sources[i] == Broken](TChosenOptions& chosen) {
                if (broken)
                    chosen.ChosenFilters = "hflip,nosuchfilter";
            };
            AddFiles({clip});
            if (sources[i] == Vanished)
                std::filesystem::remove(clip);
        }
        host.accepted = nullptr;
    }

    bool AnyRow(TRowState state) const {
        for (const TBatchRow& row : queue.Rows())
            if (row.State == state)
                return true;
        return false;
    }
};

TEST_F(QueueBatch, RowStatesFromStartToEnd) {
    const BatchCase cases[] = {
        {"three rows, one task, stopped",
         {Good, Good, Good},
         1,
         StopWhenRunning,
         {"停止", "准备", "准备"},
         {}},
        {"paused, then stopped",
         {Good, Good, Good},
         1,
         PauseThenStopWhenRunning,
         {"停止", "准备", "准备"},
         {}},
        {"a failed task among three",
         {Good, Broken, Good},
         1,
         RunToEnd,
         {"完成", "失败", "完成"},
         {"0:completed", "1:failed", "2:completed"}},
        // The first job makes no task: task 0 belongs to row 1, task 1 to row 2.
        {"a job that cannot be rebuilt",
         {Vanished, Good, Good},
         1,
         RunToEnd,
         {"失败", "完成", "完成"},
         {"0:failed", "1:completed", "2:completed"}},
        {"two files at once", {Good, Good, Good}, 2, RunToEnd, {"完成", "完成", "完成"}, {}},
    };
    for (const BatchCase& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(queue.Clear());
        recorder.Reset();
        const bool stopping = test.action != RunToEnd;
        // Rows turn "转换中..." with their first progress report: clips that are
        // stopped, or run side by side, last long enough for every task to report.
        AddRows(test.rows, stopping || test.simultaneous > 1 ? 8.0 : 2.0);
        ASSERT_TRUE(queue.Start(Settings(test.simultaneous)));
        EXPECT_NE(queue.Phase(), bpIdle);
        if (stopping) {
            ASSERT_TRUE(Pump([&] { return AnyRow(rsConverting); }));
            ASSERT_NE(queue.Phase(), bpIdle) << "finished before it could be stopped";
            if (test.action == PauseThenStopWhenRunning) {
                queue.Pause();
                EXPECT_EQ(queue.Phase(), bpPaused);
                EXPECT_EQ(States(), (Names{"暂停", "准备", "准备"}));
                // Held: the output does not grow while paused (after a
                // packet that was under way when the pause came).
                Pump([] { return false; }, 150);
                const int64_t size = WideFileSize(queue.Row(0).OutputFile);
                Pump([] { return false; }, 400);
                EXPECT_EQ(WideFileSize(queue.Row(0).OutputFile), size);
                EXPECT_EQ(States()[0], "暂停"); // late reports keep it paused
            }
            queue.Stop();
        }
        ASSERT_TRUE(Pump());
        EXPECT_EQ(queue.Phase(), bpIdle);
        EXPECT_EQ(States(), test.states);
        EXPECT_EQ(recorder.batchEnds, 1);
        EXPECT_EQ(recorder.stopped, stopping);
        if (!test.ends.empty()) {
            EXPECT_EQ(recorder.ends, test.ends);
        }
        for (int row = 0; row < queue.RowCount(); ++row) {
            const TBatchRow& data = queue.Row(row);
            SCOPED_TRACE(row);
            if (data.State == rsCompleted) {
                EXPECT_EQ(data.Percent, 100);
                EXPECT_EQ(MediaOpenFailure(data.OutputFile), "");
            }
            EXPECT_EQ(data.State == rsFailed, !data.Message.empty()) << data.Message;
            // Progress reached only rows whose jobs became tasks.
            const bool reported = recorder.progressOfRow.size() > static_cast<size_t>(row) &&
                                  !recorder.progressOfRow[static_cast<size_t>(row)].empty();
            if (test.rows[static_cast<size_t>(row)] == Vanished || data.State == rsReady) {
                EXPECT_FALSE(reported);
            }
            if (data.State == rsCompleted) {
                EXPECT_TRUE(reported);
            }
        }
        EXPECT_EQ(recorder.mostConverting, test.simultaneous);
    }
}

// A pause holds the tasks that start after it too: the broken first task
// ends at once while paused, and the next one must not run until resumed.
TEST_F(QueueBatch, PauseHoldsTasksStartedLater) {
    AddRows({Broken, Good}, 2.0);
    ASSERT_TRUE(queue.Start(Settings(1)));
    queue.Pause();
    ASSERT_TRUE(Pump([&] { return queue.Row(0).State == rsFailed; }));
    Pump([] { return false; }, 800);
    EXPECT_EQ(queue.Phase(), bpPaused);
    EXPECT_NE(queue.Row(1).State, rsCompleted);
    const int64_t size = WideFileSize(queue.Row(1).OutputFile);
    Pump([] { return false; }, 300);
    EXPECT_EQ(WideFileSize(queue.Row(1).OutputFile), size);
    queue.Resume();
    EXPECT_EQ(queue.Phase(), bpRunning);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(States(), (Names{"失败", "完成"}));
    EXPECT_EQ(queue.Row(0).Message.rfind("Error opening filters: ", 0), 0u) << queue.Row(0).Message;
}

// Every completed output is read back before its row says "完成": one cut
// short after it was written (a full disk, a stick pulled) ends "校验失败",
// with the reason in the row's message; the other row is untouched.
TEST_F(QueueBatch, AnOutputThatDoesNotReadBackAsWrittenEndsVerifyFailed) {
    AddRows({Good, Good}, 3.0);
    const std::string damaged = queue.Row(1).OutputFile;
    SetOutputCheckHook([damaged](const std::string& file) {
        if (file == damaged)
            std::filesystem::resize_file(file, std::filesystem::file_size(file) / 3);
    });
    ASSERT_TRUE(queue.Start(Settings(1)));
    const bool ended = Pump();
    SetOutputCheckHook(nullptr);
    ASSERT_TRUE(ended);
    EXPECT_EQ(States(), (Names{"完成", "校验失败"}));
    EXPECT_EQ(queue.Row(0).Message, "");
    EXPECT_EQ(queue.Row(1).Message.rfind("校验失败：" + damaged + ": ", 0), 0u)
        << queue.Row(1).Message;
}

// While a batch runs it tells its time left; a completed task teaches its
// profile's speed, which the next queue (the next run) finds in speeds.ini.
TEST_F(QueueBatch, TellsItsTimeLeftAndLearnsTheProfilesSpeed) {
    AddRows({Good, Good}, 2.0);
    EXPECT_LT(queue.BatchSecondsLeft(), 0); // no batch
    const int profile = queue.Row(0).Profile;
    ASSERT_GE(profile, 0);
    EXPECT_DOUBLE_EQ(TLearnedSpeeds(LearnedSpeedsFileName()).SpeedOf(profile, true), 1.0);
    ASSERT_TRUE(queue.Start(Settings(1)));
    // Before any report: both rows at the first guess, one after the other.
    EXPECT_NEAR(queue.BatchSecondsLeft(), 4.0, 0.2);
    ASSERT_TRUE(Pump([&] { return queue.Row(0).State == rsConverting; }));
    EXPECT_GE(queue.BatchSecondsLeft(), 0);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(States(), (Names{"完成", "完成"}));
    // Read as the next run reads it.
    const double learned = TLearnedSpeeds(LearnedSpeedsFileName()).SpeedOf(profile, true);
    EXPECT_GT(learned, 0);
    EXPECT_NE(learned, 1.0);
}

// A second batch converts the rows again: they return to "准备" first, and
// the list can be edited once a batch has ended.
TEST_F(QueueBatch, SecondBatchOverConvertedRows) {
    AddRows({Good, Good}, 1.0);
    ASSERT_TRUE(queue.Start(Settings(1)));
    EXPECT_FALSE(queue.Start(Settings(1))); // one batch at a time
    EXPECT_FALSE(queue.Remove(0));          // no edits during a batch
    EXPECT_EQ(queue.MoveDown(0), -1);
    ASSERT_TRUE(Pump());
    ASSERT_EQ(States(), (Names{"完成", "完成"}));
    ASSERT_TRUE(queue.Start(Settings(1)));
    EXPECT_EQ(States()[1], "准备");
    EXPECT_EQ(queue.Row(1).Percent, 0);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(States(), (Names{"完成", "完成"}));
    ASSERT_TRUE(queue.Remove(0));
    EXPECT_EQ(queue.Engine().TaskCount(), 0);
}

} // namespace
} // namespace kx::test

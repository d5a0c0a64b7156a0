// The conversion list as data: rows added by task assembly, and remove, move
// and clear keeping the job table and the engine's tasks in step.
#include <filesystem>
#include <set>

#include "QueueTestSupport.h"
#include "engine/FFmpegVCL.h"
#include "engine/detail/FFmpeg.h"

namespace kx::test {
namespace {

using Names = std::vector<std::string>;

std::multiset<std::string> EngineInputs(TBatchQueue& queue) {
    std::multiset<std::string> names;
    for (int task = 0; task < queue.Engine().TaskCount(); ++task)
        names.insert(std::filesystem::path(queue.Engine().Task(task)->Input(0).FileName)
                         .filename()
                         .string());
    return names;
}

TEST(RowTexts, StatesPercentAndTime) {
    const std::pair<TRowState, const char*> states[] = {
        {rsReady, "准备"},   {rsConverting, "转换中..."}, {rsPaused, "暂停"},
        {rsStopped, "停止"}, {rsCompleted, "完成"},       {rsFailed, "失败"},
    };
    for (const auto& [state, text] : states)
        EXPECT_STREQ(RowStateText(state), text);

    struct Percent {
        int64_t position, length;
        int current, expected;
    };
    const Percent percents[] = {
        {1'500'000, 3'000'000, 0, 50},  {2'999'999, 3'000'000, 0, 99}, // truncating
        {4'000'000, 3'000'000, 0, 100},                                // past the end
        {-500'000, 3'000'000, 7, 0},                                   // before the start
        {1'000'000, 0, 42, 42},         {1'000'000, -1, 42, 42},       // length unknown
    };
    for (const Percent& p : percents)
        EXPECT_EQ(PercentOf(p.position, p.length, p.current), p.expected)
            << p.position << "/" << p.length;

    TBatchRow row;
    EXPECT_EQ(CurrentTimeText(row), "0");
    row.PositionUs = 2'999'999;
    EXPECT_EQ(CurrentTimeText(row), "2   (秒)");
}

using QueueEdit = QueueFixture;

TEST_F(QueueEdit, AddKeepsTheRowsAndNamesOutputsThatExist) {
    const std::string a = Clip("a.mp4");
    WriteFile(out + "/a.mp4", "x");
    AddFiles({a, a});
    ASSERT_EQ(queue.RowCount(), 2);
    const TBatchRow& first = queue.Row(0);
    EXPECT_EQ(first.SourceFile, a);
    EXPECT_EQ(first.SourceFormat, "MP4");
    EXPECT_EQ(first.TargetFormat, "MP4");
    EXPECT_EQ(first.OutputFile, out + "/a(New_1).mp4");
    EXPECT_EQ(first.State, rsReady);
    EXPECT_EQ(first.Percent, -1);
    EXPECT_EQ(CurrentTimeText(first), "0");
    EXPECT_NE(first.Id, queue.Row(1).Id);
    EXPECT_EQ(queue.RowOfId(queue.Row(1).Id), 1);
    EXPECT_EQ(host.selected, 1);
    EXPECT_EQ(recorder.events, (Names{"added 0", "added 1"}));
    EXPECT_EQ(queue.Engine().TaskCount(), 2);
}

TEST_F(QueueEdit, RemoveMoveAndClearKeepTheJobTableInStep) {
    const std::string a = Clip("a.mp4"), b = Clip("b.mp4"), c = Clip("c.mp4");
    struct Case {
        const char* name;
        std::function<int()> command;
        int result;
        Names rows;
        Names events;
    };
    const Case cases[] = {
        {"remove the first of three",
         [&] { return int(queue.Remove(0)); },
         1,
         {"b.mp4", "c.mp4"},
         {"removed 0"}},
        {"remove past the last row",
         [&] { return int(queue.Remove(3)); },
         0,
         {"a.mp4", "b.mp4", "c.mp4"},
         {}},
        {"move up on the first row",
         [&] { return queue.MoveUp(0); },
         -1,
         {"a.mp4", "b.mp4", "c.mp4"},
         {}},
        {"move down on the last row",
         [&] { return queue.MoveDown(2); },
         -1,
         {"a.mp4", "b.mp4", "c.mp4"},
         {}},
        {"move up the second row",
         [&] { return queue.MoveUp(1); },
         0,
         {"b.mp4", "a.mp4", "c.mp4"},
         {"moved 1>0"}},
        {"move down the second row",
         [&] { return queue.MoveDown(1); },
         2,
         {"a.mp4", "c.mp4", "b.mp4"},
         {"moved 1>2"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(queue.Clear());
        AddFiles({a, b, c});
        recorder.events.clear();
        EXPECT_EQ(test.command(), test.result);
        EXPECT_EQ(SourcesOfRows(), test.rows);
        EXPECT_EQ(SourcesOfSlots(), test.rows); // row i belongs to slot i
        EXPECT_EQ(recorder.events, test.events);
        EXPECT_EQ(EngineInputs(queue),
                  std::multiset<std::string>(test.rows.begin(), test.rows.end()));
    }
    // The last remove retired a slot at the end of the table; clear frees them all.
    ASSERT_TRUE(queue.Remove(0));
    EXPECT_EQ(queue.Slots()[500].Mark, smDeleted);
    EXPECT_EQ(queue.Slots()[2].Mark, smKong);
    ASSERT_TRUE(queue.Clear());
    EXPECT_EQ(queue.RowCount(), 0);
    EXPECT_EQ(queue.Slots().CountMarked(smKong), TaskSlotCount);
    EXPECT_EQ(queue.Engine().TaskCount(), 0);
    EXPECT_EQ(recorder.events.back(), "cleared");
}

// After a move rows and engine tasks are no longer in the same order: a
// remove takes the row's own task, not the task at the row's index.
TEST_F(QueueEdit, RemoveTakesTheRowsOwnTask) {
    AddFiles({Clip("a.mp4"), Clip("b.mp4"), Clip("c.mp4")});
    ASSERT_EQ(queue.MoveDown(0), 1); // rows b, a, c; tasks a, b, c
    ASSERT_TRUE(queue.Remove(0));    // b
    EXPECT_EQ(SourcesOfRows(), (Names{"a.mp4", "c.mp4"}));
    EXPECT_EQ(EngineInputs(queue), (std::multiset<std::string>{"a.mp4", "c.mp4"}));
    ASSERT_TRUE(queue.Remove(1)); // c
    EXPECT_EQ(EngineInputs(queue), (std::multiset<std::string>{"a.mp4"}));
}

} // namespace
} // namespace kx::test

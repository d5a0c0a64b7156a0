// Running real conversions: threaded and unthreaded batches, stop, pause,
// the main-thread dispatcher while stopping, and clean-up of empty outputs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "engine/FFmpegVCL.h"
#include "platform/FileUtils.h"
#include "platform/MainThread.h"
#include "probe/AVProbe.h"
#include "support/TestMedia.h"
#include "tests/engine/EngineTestUtil.h"

using namespace kx;
using namespace kx::test;

namespace {

// Records terminate and progress events from whichever thread raises them. All lists share one
// mutex and one condition variable, so a waiter wakes on any new event.
class Events {
public:
    // Terminate events also record the raising thread, so tests can check where handlers ran.
    void Attach(TCustomFFmpegVCL& engine) {
        engine.SetOnTerminate([this](TCustomFFmpegVCL*, const TTerminateInfo& info) {
            std::lock_guard<std::mutex> lock(mutex_);
            terminated_.push_back(info);
            threads_.push_back(std::this_thread::get_id());
            changed_.notify_all();
        });
        engine.SetOnProgress([this](TCustomFFmpegVCL*, PProgressInfo info) {
            std::lock_guard<std::mutex> lock(mutex_);
            progress_.push_back(*info);
            changed_.notify_all();
        });
    }
    // The predicate runs under mutex_, so it may read the lists directly. Returns false if it is
    // still unmet after `seconds`.
    bool WaitFor(std::function<bool()> done, int seconds = 60) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(seconds), done);
    }
    // Only the run's final event carries Task -1; per-task events carry their index.
    bool WaitForFinal() {
        return WaitFor([this] { return !terminated_.empty() && terminated_.back().Task == -1; });
    }
    // Copies are taken under the lock, so the caller can inspect them while handlers keep
    // appending.
    std::vector<TTerminateInfo> Terminated() {
        std::lock_guard<std::mutex> lock(mutex_);
        return terminated_;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }
    size_t ProgressCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return progress_.size();
    }
    // The fields are public so predicates passed to WaitFor can read progress_ while WaitFor
    // already holds the lock.
    std::mutex mutex_; // guards the lists below
    std::condition_variable changed_;
    std::vector<TTerminateInfo> terminated_;
    std::vector<std::thread::id> threads_;
    std::vector<TProgressInfo> progress_;
};

// Returns -1 when the file cannot be opened or probed. Dividing Duration by 1e6 yields seconds, as
// the checks against 1.0 for one-second clips show.
double DurationSec(const std::string& file) {
    TAVProbe probe;
    TFileStreamInfo info;
    if (!probe.Open(file) || !probe.GetFileStreamInfo(info))
        return -1;
    return info.Duration / 1e6;
}

} // namespace

class RunConversionTest : public ::testing::Test {
protected:
    // Events are raised directly in the worker or calling thread, since only one test serves a
    // main-thread dispatcher.
    void SetUp() override {
        LoadLibrariesOrDie();
        events_.Attach(engine_);
        engine_.SetTriggerEventInMainThread(false);
    }
    // Numbers each clip (clip0.mp4, clip1.mp4, ...) so two clips in one test never overwrite each
    // other.
    std::string Clip(double seconds) {
        const std::string path = dir_.File("clip" + std::to_string(clips_++) + ".mp4");
        MakeTestMedia(path, H264AacMp4(seconds));
        return path;
    }
    // EXPECT rather than ASSERT because this helper returns a value. On failure the test still
    // goes on with whatever index AddTask gave.
    int AddConversion(const std::string& input, const std::string& output,
                      const std::string& extra = "") {
        const int task = engine_.AddTask(input);
        EXPECT_GE(task, 0) << engine_.LastErrorText();
        TOutputOptions options;
        options.ExtraOptions = extra;
        EXPECT_TRUE(engine_.SetOutputFile(task, output, &options)) << engine_.LastErrorText();
        return task;
    }
    TempDir dir_;
    int clips_ = 0;
    TFFmpegVCL engine_;
    Events events_;
};

// StartTask(3) runs on worker threads. Five task events arrive in any order, then exactly one
// final event, and every output lasts 1.0 ± 0.2 s.
TEST_F(RunConversionTest, ThreadedBatchCompletesEveryTaskThenEndsOnce) {
    const std::string clip = Clip(1.0);
    for (int i = 0; i < 5; ++i)
        AddConversion(clip, dir_.File("out" + std::to_string(i) + ".avi"));
    engine_.StartTask(3);
    ASSERT_TRUE(events_.WaitForFinal());
    const auto events = events_.Terminated();
    ASSERT_EQ(events.size(), 6u);
    std::vector<int> tasks;
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(events[i].Completed) << events[i].ErrorMessage;
        EXPECT_FALSE(events[i].Failed) << events[i].ErrorMessage;
        tasks.push_back(events[i].Task);
    }
    // Sorted because the worker threads finish tasks in any order.
    std::sort(tasks.begin(), tasks.end());
    EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(events[5].Task, -1);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(DurationSec(dir_.File("out" + std::to_string(i) + ".avi")), 1.0, 0.2);
    // Even after its final event the threaded run still counts as working, so AddTask is refused
    // until ClearTasks.
    EXPECT_EQ(MessageOf([&] { engine_.AddTask(clip); }), "Cannot AddTask while working.");
    engine_.ClearTasks();
}

// With StartTask(0) both tasks and the final event, three in all, are raised in this thread before
// StartTask returns, so no waiting is needed.
TEST_F(RunConversionTest, UnthreadedRunFinishesInsideStartTask) {
    AddConversion(Clip(1.0), dir_.File("a.avi"));
    AddConversion(Clip(1.0), dir_.File("b.mp4"));
    engine_.StartTask(0);
    const auto events = events_.Terminated();
    ASSERT_EQ(events.size(), 3u);
    for (std::thread::id id : events_.Threads())
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_TRUE(events[0].Completed) << events[0].ErrorMessage;
    EXPECT_TRUE(events[1].Completed) << events[1].ErrorMessage;
    EXPECT_GT(events_.ProgressCount(), 0u);
}

TEST_F(RunConversionTest, StoppedTaskIsNotCompletedAndLeavesAValidFile) {
    const std::string output = dir_.File("stopped.avi");
    AddConversion(Clip(20.0), output);
    engine_.SetProgressInterval(100);
    engine_.StartTask(1);
    // Waits for the first progress report so the 20-second clip is surely mid-conversion when
    // stopped.
    ASSERT_TRUE(events_.WaitFor([this] { return !events_.progress_.empty(); }));
    engine_.StopTasks(true);
    ASSERT_TRUE(events_.WaitForFinal());
    const auto events = events_.Terminated();
    ASSERT_EQ(events.size(), 2u);
    // A stopped task is neither completed nor failed, and its output holds a valid, shorter
    // duration: above 0 and below 19 of 20 seconds.
    EXPECT_FALSE(events[0].Completed);
    EXPECT_FALSE(events[0].Failed) << events[0].ErrorMessage;
    const double seconds = DurationSec(output);
    EXPECT_GT(seconds, 0.0);
    EXPECT_LT(seconds, 19.0);
}

TEST_F(RunConversionTest, PausedTaskMakesNoProgressUntilResumed) {
    AddConversion(Clip(8.0), dir_.File("paused.avi"));
    engine_.SetProgressInterval(100);
    engine_.StartTask(1);
    ASSERT_TRUE(events_.WaitFor([this] { return !events_.progress_.empty(); }));
    engine_.PauseTasks();
    // At a 100 ms interval an unpaused task would add about five reports in the next 500 ms; an
    // unchanged count shows the pause holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a report in flight lands
    const size_t paused = events_.ProgressCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(events_.ProgressCount(), paused);
    EXPECT_TRUE(events_.Terminated().empty());
    engine_.ResumeTasks();
    ASSERT_TRUE(events_.WaitForFinal());
    EXPECT_TRUE(events_.Terminated()[0].Completed) << events_.Terminated()[0].ErrorMessage;
}

// Stopping a paused task must release the pause; otherwise WaitForFinal would time out.
TEST_F(RunConversionTest, StopWhilePausedEndsTheTask) {
    AddConversion(Clip(8.0), dir_.File("pausedstop.avi"));
    engine_.SetProgressInterval(100);
    engine_.StartTask(1);
    ASSERT_TRUE(events_.WaitFor([this] { return !events_.progress_.empty(); }));
    engine_.PauseTasks();
    engine_.StopTasks(true);
    ASSERT_TRUE(events_.WaitForFinal());
    EXPECT_FALSE(events_.Terminated()[0].Completed);
}

// With SetTriggerEventInMainThread(true), handlers run only when this thread serves the
// dispatcher, so it must keep processing while it waits.
TEST_F(RunConversionTest, StopFromTheMainThreadKeepsServingMainThreadEvents) {
    TQueueDispatcher dispatcher;
    InstallMainThreadDispatcher(&dispatcher);
    engine_.SetTriggerEventInMainThread(true);
    AddConversion(Clip(20.0), dir_.File("dispatched.avi"));
    engine_.SetProgressInterval(100);
    engine_.StartTask(1);
    // Progress events queue up for the main thread; serve until one arrived.
    while (events_.ProgressCount() == 0)
        dispatcher.WaitAndProcess(10);
    engine_.StopTasks(true); // must not deadlock with a worker waiting for the main thread
    ASSERT_TRUE(events_.WaitForFinal());
    EXPECT_FALSE(events_.Terminated()[0].Completed);
    // The run is cleared and the dispatcher removed, so later tests do not route events through a
    // dispatcher that no longer exists.
    engine_.ClearTasks();
    InstallMainThreadDispatcher(nullptr);
}

// map=0:0 gives one map for the clip's two streams. Task 0 fails with that message and its empty
// output is deleted, while task 1 still completes in the same unthreaded run.
TEST_F(RunConversionTest, FailedTaskDeletesItsEmptyOutputAndOthersGoOn) {
    const std::string clip = Clip(1.0);
    const std::string empty = dir_.File("empty.avi");
    AddConversion(clip, empty, "map=0:0"); // one map for two output streams
    AddConversion(clip, dir_.File("fine.avi"));
    engine_.StartTask(0);
    const auto events = events_.Terminated();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].Failed);
    EXPECT_EQ(events[0].ErrorMessage, "Number of stream maps must match number of output streams");
    EXPECT_FALSE(WideFileExists(empty));
    EXPECT_TRUE(events[1].Completed) << events[1].ErrorMessage;
}

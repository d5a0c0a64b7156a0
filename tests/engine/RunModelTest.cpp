// The run model without conversions: start, termination order, stop before
// start, empty runs, the pause gate and thread priorities.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <thread>

#include "engine/detail/EngineSync.h"
#include "engine/FFmpegVCL.h"
#include "engine/detail/FFmpeg.h"
#include "support/TestMedia.h"
#include "tests/engine/EngineTestUtil.h"

using namespace kx;
using namespace kx::test;

namespace {

// Records terminate events from any thread; waits for the final one.
class TerminateLog {
public:
    // Records each terminate event and the thread that raised it, then wakes WaitForFinal.
    void Attach(TCustomFFmpegVCL& engine) {
        engine.SetOnTerminate([this](TCustomFFmpegVCL*, const TTerminateInfo& info) {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(info);
            threads_.push_back(std::this_thread::get_id());
            changed_.notify_all();
        });
    }
    // Waits for the final event of the run that raises `count` events in all.
    bool WaitForFinal(size_t count) {
        // Both conditions are needed: the Task -1 event must be last and `count` events must have
        // arrived. Gives up after 20 seconds.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            return events_.size() >= count && events_.back().Task == -1;
        });
    }
    std::vector<TTerminateInfo> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    // Only the handler and the locked getters touch the lists.
    std::mutex mutex_; // guards events_, threads_
    std::condition_variable changed_;
    std::vector<TTerminateInfo> events_;
    std::vector<std::thread::id> threads_;
};

} // namespace

class RunModelTest : public ::testing::Test {
protected:
    // One 1-second clip serves every task of a test.
    void SetUp() override {
        LoadLibrariesOrDie();
        clip_ = dir_.File("clip.mp4");
        MakeTestMedia(clip_, H264AacMp4(1.0));
        log_.Attach(engine_);
    }
    // ASSERT here only leaves this helper, not the test. Indexes must come back as 0, 1, 2, ... in
    // order of adding.
    void AddTasks(int count, bool withOutput) {
        for (int i = 0; i < count; ++i) {
            const int index = engine_.AddTask(clip_);
            ASSERT_EQ(index, i) << engine_.LastErrorText();
            if (withOutput) {
                ASSERT_TRUE(engine_.SetOutputFile(index, dir_.File(std::to_string(i) + ".avi")));
            }
        }
    }
    TempDir dir_;
    std::string clip_;
    TFFmpegVCL engine_;
    TerminateLog log_;
};

// The task's own event is failed, yet the run's final event is completed and not failed. The
// message is logged at llQuiet, and the task counts as terminated.
TEST_F(RunModelTest, TaskWithoutOutputFailsAtOnce) {
    LogCapture logLines;
    AddTasks(1, false);
    engine_.StartTask(0);
    const auto events = log_.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Task, 0);
    EXPECT_FALSE(events[0].Completed);
    EXPECT_TRUE(events[0].Failed);
    EXPECT_EQ(events[0].ErrorMessage, "At least one output file must be specified");
    EXPECT_EQ(events[1].Task, -1);
    EXPECT_TRUE(events[1].Completed);
    EXPECT_FALSE(events[1].Failed);
    EXPECT_TRUE(logLines.Contains("At least one output file must be specified", llQuiet));
    EXPECT_TRUE(engine_.Task(0)->Terminated());
}

// Tasks without outputs fail at once, in index order, all in the calling thread, and all before
// StartTask returns.
TEST_F(RunModelTest, UnthreadedRunRaisesEveryEventInTheCallersThread) {
    AddTasks(3, false);
    engine_.StartTask(0);
    const auto events = log_.Events();
    ASSERT_EQ(events.size(), 4u); // before StartTask returned
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(events[i].Task, i);
    EXPECT_EQ(events[3].Task, -1);
    for (std::thread::id id : log_.Threads())
        EXPECT_EQ(id, std::this_thread::get_id());
}

// Even with three workers, these instantly failing tasks end in index order. Every event, the
// final one included, is raised off the calling thread.
TEST_F(RunModelTest, ThreadedRunTerminatesEachTaskOnceThenEndsTheRun) {
    AddTasks(5, false);
    engine_.StartTask(3);
    ASSERT_TRUE(log_.WaitForFinal(6));
    const auto events = log_.Events();
    ASSERT_EQ(events.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(events[i].Task, i);
        EXPECT_TRUE(events[i].Failed);
    }
    EXPECT_EQ(events[5].Task, -1);
    for (std::thread::id id : log_.Threads())
        EXPECT_NE(id, std::this_thread::get_id()); // OnTerminate has threads of its own
    engine_.ClearTasks();
}

// Stopping before start ends each task with neither completed nor failed and an empty message. A
// second StopTasks adds no events, and the terminated task refuses BeginConversion.
TEST_F(RunModelTest, StopBeforeStartTerminatesEveryTaskUncompleted) {
    AddTasks(3, true);
    engine_.StopTasks(true);
    const auto events = log_.Events();
    ASSERT_EQ(events.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].Task, i);
        EXPECT_FALSE(events[i].Completed);
        EXPECT_FALSE(events[i].Failed);
        EXPECT_EQ(events[i].ErrorMessage, "");
    }
    EXPECT_EQ(events[3].Task, -1);
    // A terminated task never starts again.
    EXPECT_FALSE(engine_.Task(0)->BeginConversion(true, tpNormal));
    engine_.StopTasks(true);
    EXPECT_EQ(log_.Events().size(), 4u);
}

// StopTasks(false) returns without waiting, so events may arrive later and in any order. The test
// therefore waits for five events and sorts the task indexes.
TEST_F(RunModelTest, StopWithoutWaitingStillReportsEveryTaskOnce) {
    AddTasks(4, true);
    engine_.StopTasks(false);
    ASSERT_TRUE(log_.WaitForFinal(5));
    const auto events = log_.Events();
    ASSERT_EQ(events.size(), 5u);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i)
        seen.push_back(events[i].Task);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
}

// An empty unthreaded run raises only its final event. An empty threaded run raises its final
// event from another thread; index 1 is that second run's event.
TEST_F(RunModelTest, EmptyListFinishesAtOnce) {
    engine_.StartTask(0);
    ASSERT_EQ(log_.Events().size(), 1u);
    EXPECT_EQ(log_.Events()[0].Task, -1);
    EXPECT_NO_THROW(engine_.ClearTasks()); // the run counts as finished

    engine_.StartTask(2);
    ASSERT_TRUE(log_.WaitForFinal(2));
    EXPECT_EQ(log_.Events().size(), 2u);
    EXPECT_NE(log_.Threads()[1], std::this_thread::get_id());
    EXPECT_NO_THROW(engine_.ClearTasks());
}

TEST_F(RunModelTest, TaskWithoutInputFailsWithItsMessage) {
    auto task = PreparedTask();
    // The task gets an output but no input.
    ASSERT_GT(task->OpenOutputFile(dir_.File("lonely.wav"), false), 0) << task->LastErrorText();
    bool terminated = false;
    task->OnTerminate = [&](TCustomFFmpeg* t) {
        terminated = true;
        EXPECT_TRUE(t->Failed());
        EXPECT_EQ(t->ErrorText(), "At least one input file must be specified");
    };
    // BeginConversion without a worker fails at once: it returns false, and OnTerminate has
    // already run with the input error before it returns.
    EXPECT_FALSE(task->BeginConversion(false, tpNormal));
    EXPECT_TRUE(terminated);
    EXPECT_FALSE(task->Running());
}

TEST(PauseGate, BlocksWhileClosedUntilOpenedOrAborted) {
    // Checked twice: once released by Open and once by Abort. The 50 ms sleep lets the worker
    // reach Pass and block before the gate is released.
    for (bool abort : {false, true}) {
        TPauseGate gate;
        gate.Close();
        std::atomic<bool> passed{false};
        std::thread worker([&] {
            gate.Pass();
            passed = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(passed);
        if (abort)
            gate.Abort();
        else
            gate.Open();
        worker.join();
        EXPECT_TRUE(passed);
    }
    // Closing after Abort does not re-arm the gate; otherwise this Pass would hang the test.
    TPauseGate aborted;
    aborted.Abort();
    aborted.Close();
    aborted.Pass(); // an aborted gate never blocks
}

// With no worker thread, Pause leaves the task unpaused.
TEST(PauseGate, TasksWithoutAWorkerAreNotPaused) {
    auto task = PreparedTask();
    task->Pause();
    EXPECT_FALSE(task->Paused());
}

// Each case runs on a new thread. The nice value is read by that thread's own id, because the
// setting applies per thread. tpIdle keeps the nice value and switches the policy to SCHED_IDLE.
TEST(ThreadPriority, IsSetOnTheCallingThread) {
    struct Case {
        TThreadPriority priority;
        int nice;
        bool idle;
    };
    const int base = getpriority(PRIO_PROCESS, 0);
    for (const Case& c :
         {Case{tpLowest, 19, false}, Case{tpLower, 10, false}, Case{tpIdle, base, true}}) {
        // The values are outside any real result, so a worker that never wrote them would be
        // noticed.
        int nice = -100;
        int policy = -1;
        std::thread worker([&] {
            ApplyThreadPriority(c.priority);
            nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
            policy = sched_getscheduler(0);
        });
        worker.join();
        // Only nice values at or above base are checked, since moving below base needs privilege.
        if (!c.idle && c.nice >= base) { // lowering the priority needs no privilege
            EXPECT_EQ(nice, c.nice) << c.priority;
        }
        EXPECT_EQ(policy == SCHED_IDLE, c.idle) << c.priority;
    }
    // The main thread's nice value is unchanged, so each setting applied only to its worker
    // thread.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base); // the calling thread keeps its own
}

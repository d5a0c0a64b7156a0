// The engine component: properties, guards and event delivery.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/FFmpegVCL.h"
#include "engine/detail/FFmpeg.h"
#include "platform/Exceptions.h"
#include "platform/MainThread.h"
#include "support/TestMedia.h"
#include "tests/engine/EngineTestUtil.h"

using namespace kx;
using namespace kx::test;

// The pairs show that SetProgressInterval raises any value below 100 to 100, negatives included:
// 50 and -5 are stored as 100, while 100 and 101 are kept as given.
TEST(Component, DefaultsAndProgressIntervalFloor) {
    TFFmpegVCL engine;
    EXPECT_EQ(engine.About, "");
    EXPECT_EQ(engine.Version(), "3.3");
    EXPECT_FALSE(engine.Preview());
    EXPECT_FALSE(engine.PreviewBitmap());
    EXPECT_EQ(engine.ProgressInterval(), 500);
    EXPECT_EQ(engine.ThreadPriority(), tpNormal);
    EXPECT_TRUE(engine.TriggerEventInMainThread());
    EXPECT_FALSE(engine.Working());
    EXPECT_NE(engine.Prober(), nullptr);
    EXPECT_EQ(engine.TaskCount(), 0);
    EXPECT_EQ(engine.MaxFiles(), 20);
    for (auto [given, stored] : {std::pair{50, 100}, {100, 100}, {101, 101}, {-5, 100}}) {
        engine.SetProgressInterval(given);
        EXPECT_EQ(engine.ProgressInterval(), stored) << given;
    }
}

TEST(Component, AddTaskWithoutLibrariesFails) {
    TFFmpegVCL engine;
    // The skip is needed because a later AddTask reports its failure through the -1 return and
    // LastErrorText, not by throwing, and that path only exists while no engine in the process has
    // loaded the libraries.
    if (engine.LibrariesLoaded())
        GTEST_SKIP() << "the libraries were loaded earlier in this process";
    EXPECT_EQ(engine.AddTask("whatever.mp4"), -1);
    EXPECT_EQ(engine.LastErrorText(), "LibAVCodec not loaded.");
}

// Libraries are loaded and a fresh one-second H.264/AAC clip is written for each test, so every
// test starts from an empty engine and its own temporary directory.
class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadLibrariesOrDie();
        clip_ = dir_.File("clip.mp4");
        MakeTestMedia(clip_, H264AacMp4(1.0));
    }
    TempDir dir_;
    std::string clip_;
    TFFmpegVCL engine_;
};

TEST_F(ComponentTest, PreviewFlagsReachNewAndExistingTasks) {
    // Preview is set before the task exists, and PreviewBitmap after, so the checks cover both new
    // tasks and tasks already added; the flags combine as bits and each setter clears only its own
    // bit.
    engine_.SetPreview(true);
    const int first = engine_.AddTask(clip_);
    ASSERT_GE(first, 0) << engine_.LastErrorText();
    EXPECT_EQ(engine_.Task(first)->PreviewFlags(), pfPreview);
    engine_.SetPreviewBitmap(true);
    EXPECT_EQ(engine_.Task(first)->PreviewFlags(), pfPreview | pfPreviewBitmap);
    engine_.SetPreview(false);
    EXPECT_EQ(engine_.Task(first)->PreviewFlags(), pfPreviewBitmap);
    EXPECT_EQ(engine_.Task(first)->Settings().Verbosity, 1);
}

TEST_F(ComponentTest, GuardsRefuseBuildingAfterARunUntilCleared) {
    ASSERT_GE(engine_.AddTask(clip_), 0);
    // Working stays true after this failed run and is not reset when the run ends, so every build
    // call below is refused until ClearTasks.
    engine_.StartTask(0); // fails at once: no output
    EXPECT_TRUE(engine_.Working());
    EXPECT_EQ(MessageOf([&] { engine_.AddTask(clip_); }), "Cannot AddTask while working.");
    EXPECT_EQ(MessageOf([&] { engine_.SetOutputFile(0, dir_.File("a.avi")); }),
              "Cannot SetOutputFile while working.");
    EXPECT_EQ(MessageOf([&] { engine_.RemoveTask(0); }), "Cannot RemoveTask while working.");
    EXPECT_EQ(MessageOf([&] { engine_.StartTask(0); }), "Cannot StartTask while working.");
    // The catch order checks that the refusal is a plain Exception: an FFmpegException would reach
    // the first handler and fail the test.
    try {
        engine_.AddTask(clip_);
    } catch (const FFmpegException&) {
        ADD_FAILURE() << "the guard raises the base exception";
    } catch (const Exception&) {
    }
    engine_.ClearTasks();
    EXPECT_FALSE(engine_.Working());
    EXPECT_EQ(engine_.TaskCount(), 0);
    EXPECT_GE(engine_.AddTask(clip_), 0);
    engine_.RemoveTask(0);
    EXPECT_EQ(engine_.TaskCount(), 0);
}

// StartTask returns only after the terminate handler has run, which is why duringRun can be
// checked right after it; ClearTasks is refused inside the handler but allowed once StartTask has
// returned.
TEST_F(ComponentTest, ClearTasksIsRefusedWhileTheRunGoesOn) {
    ASSERT_GE(engine_.AddTask(clip_), 0);
    ASSERT_GE(engine_.AddTask(clip_), 0);
    std::string duringRun;
    engine_.SetOnTerminate([&](TCustomFFmpegVCL* sender, const TTerminateInfo& info) {
        if (info.Task == 0)
            duringRun = MessageOf([&] { sender->ClearTasks(); });
    });
    engine_.StartTask(0);
    EXPECT_EQ(duringRun, "Cannot ClearTasks while working.");
    EXPECT_NO_THROW(engine_.ClearTasks());
}

TEST_F(ComponentTest, ProgressIsRaisedInTheMainThreadWhenAsked) {
    const int index = engine_.AddTask(clip_);
    ASSERT_GE(index, 0);
    TFFmpeg* task = engine_.Task(index);
    TQueueDispatcher dispatcher;
    InstallMainThreadDispatcher(&dispatcher);
    const std::thread::id mainThread = std::this_thread::get_id();

    // Both settings are tried on the same task. The worker raises progress while this thread pumps
    // the dispatcher, so with TriggerEventInMainThread the handler runs on this thread, and
    // without it the handler runs on the worker.
    for (bool inMain : {true, false}) {
        engine_.SetTriggerEventInMainThread(inMain);
        std::thread::id raisedOn;
        TProgressInfo seen;
        engine_.SetOnProgress([&](TCustomFFmpegVCL*, PProgressInfo info) {
            raisedOn = std::this_thread::get_id();
            seen = *info;
        });
        std::atomic<bool> done{false};
        std::thread worker([&] {
            // The values traced below show where the arguments land: 10 becomes FrameCount, 25
            // FrameRateNow, 2.5 QScale, 1234 WrittenBytes, 400000 Position and 1000000 Length,
            // while Task is the engine's index.
            task->OnProgress(task, 0, 10, 25, 2.5f, 96.0f, 1234, 400000, 1000000);
            done = true;
        });
        while (!done)
            dispatcher.WaitAndProcess(10);
        worker.join();
        EXPECT_EQ(raisedOn == mainThread, inMain);
        EXPECT_EQ(seen.Task, index);
        EXPECT_EQ(seen.FrameCount, 10);
        EXPECT_EQ(seen.FrameRateNow, 25);
        EXPECT_FLOAT_EQ(seen.QScale, 2.5f);
        EXPECT_EQ(seen.WrittenBytes, 1234);
        EXPECT_EQ(seen.Position, 400000);
        EXPECT_EQ(seen.Length, 1000000);
    }
    // The dispatcher is a local object, so it is uninstalled before it goes out of scope.
    InstallMainThreadDispatcher(nullptr);
}

TEST_F(ComponentTest, CustomHookFlagsGoInAndOut) {
    const int index = engine_.AddTask(clip_);
    ASSERT_GE(index, 0);
    TOutputOptions options;
    options.CustomHook = true;
    ASSERT_TRUE(engine_.SetOutputFile(index, dir_.File("hook.avi"), &options));
    TFFmpeg* task = engine_.Task(index);
    engine_.SetOnCustomHook([](TCustomFFmpegVCL*, PHookInfo info) {
        EXPECT_TRUE(info->WriteBack);
        EXPECT_EQ(info->FrameIndex, 7);
        info->WriteBack = false;
        info->StopHooking = true;
    });
    TBitmap24 bitmap;
    bool writeBack = true;
    bool stopHooking = false;
    // The handler's changes to WriteBack and StopHooking come back through the two bools passed by
    // reference, and frame 7 reaches it as FrameIndex.
    task->OnCustomHook(task, &bitmap, 7, 280000, writeBack, stopHooking);
    EXPECT_FALSE(writeBack);
    EXPECT_TRUE(stopHooking);
}

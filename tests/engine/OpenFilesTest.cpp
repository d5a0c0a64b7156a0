// Open file descriptors of a queue: a task waiting for its turn holds none,
// so that a full job table (501 files) converts under the common limit of 1024.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/FFmpegVCL.h"
#include "platform/FileUtils.h"
#include "support/TestMedia.h"
#include "tests/engine/EngineTestUtil.h"

using namespace kx;
using namespace kx::test;

namespace {

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

TEST(OpenFiles, FiveHundredAndOneQueuedTasksHoldNoDescriptorEach) {
    LoadLibrariesOrDie();
    TempDir dir;
    const std::string clip = dir.File("tone.wav");
    MakeTestMedia(clip, PcmWav(0.2));
    std::filesystem::create_directories(dir.File("out"));

    TFFmpegVCL engine;
    engine.SetTriggerEventInMainThread(false);
    int completed = 0;
    engine.SetOnTerminate([&](TCustomFFmpegVCL*, const TTerminateInfo& info) {
        if (info.Task >= 0 && info.Completed)
            ++completed;
    });
    const int before = OpenDescriptors();
    constexpr int Tasks = 501;
    for (int i = 0; i < Tasks; ++i) {
        const int task = engine.AddTask(clip);
        ASSERT_GE(task, 0) << i << ": " << engine.LastErrorText();
        ASSERT_TRUE(engine.SetOutputFile(task, dir.File("out/" + std::to_string(i) + ".wav")))
            << i << ": " << engine.LastErrorText();
    }
    EXPECT_LT(OpenDescriptors() - before, 16);

    engine.StartTask(0); // one after another in this thread
    EXPECT_EQ(completed, Tasks);
    EXPECT_LT(OpenDescriptors() - before, 16);
    EXPECT_GT(WideFileSize(dir.File("out/500.wav")), 0);
    engine.ClearTasks();
}

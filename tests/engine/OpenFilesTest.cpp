// Files a queue holds open: a task waiting for its turn holds no descriptor,
// demuxer or output, so that a full job table (501 files) converts under the
// common limit of 1024 descriptors; each input is opened once when its task
// runs, and what was read of it when it was added is not read again.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/FFmpegVCL.h"
#include "media/UnicodeProtocol.h"
#include "platform/FileUtils.h"
#include "probe/AVProbe.h"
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

// The openings of inputs that `step` makes.
int64_t OpensOf(const std::function<void()>& step) {
    const int64_t before = InputOpenCount();
    step();
    return InputOpenCount() - before;
}

// The terminate events of one unthreaded run.
std::vector<TTerminateInfo> RunAll(TFFmpegVCL& engine) {
    std::vector<TTerminateInfo> events;
    engine.SetOnTerminate([&](TCustomFFmpegVCL*, const TTerminateInfo& info) {
        if (info.Task >= 0)
            events.push_back(info);
    });
    engine.StartTask(0);
    engine.ClearTasks();
    return events;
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
        ASSERT_TRUE(engine.Prober()->Open(clip)); // as the windows add a file
        const int task = engine.AddTask(clip);
        ASSERT_GE(task, 0) << i << ": " << engine.LastErrorText();
        ASSERT_TRUE(engine.SetOutputFile(task, dir.File("out/" + std::to_string(i) + ".wav")))
            << i << ": " << engine.LastErrorText();
    }
    EXPECT_LT(OpenDescriptors() - before, 16);
    for (int i = 0; i < Tasks; ++i) {
        ASSERT_EQ(engine.Task(i)->Input(0).Context, nullptr) << i;
        ASSERT_TRUE(engine.Task(i)->Parked()) << i;
        ASSERT_EQ(engine.Task(i)->Output(0).Context, nullptr) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/0.wav"))); // nothing written before the run

    engine.StartTask(0); // one after another in this thread
    EXPECT_EQ(completed, Tasks);
    EXPECT_LT(OpenDescriptors() - before, 16);
    EXPECT_GT(WideFileSize(dir.File("out/500.wav")), 0);
    engine.ClearTasks();
}

// The prober reads the file at add time; the task takes what it read, the
// rebuild of the list before a run takes what the add read, and the run
// opens the file once.
TEST(OpenFiles, EachInputIsOpenedOncePerConversion) {
    LoadLibrariesOrDie();
    TempDir dir;
    const std::string clip = dir.File("clip.mp4");
    MakeTestMedia(clip, H264AacMp4(1.0));
    TFFmpegVCL engine;
    engine.SetTriggerEventInMainThread(false);
    TInputOptions input;
    TOutputOptions output;
    output.VideoCodecName = "mpeg4";
    output.AudioCodecName = "aac";
    auto add = [&] {
        const int task = engine.AddTask(clip, &input);
        ASSERT_GE(task, 0) << engine.LastErrorText();
        ASSERT_TRUE(engine.SetOutputFile(task, dir.File("out.avi"), &output))
            << engine.LastErrorText();
    };
    EXPECT_EQ(OpensOf([&] { ASSERT_TRUE(engine.Prober()->Open(clip)); }), 1);
    EXPECT_EQ(OpensOf(add), 0);
    EXPECT_EQ(OpensOf([&] {
                  engine.ClearTasks();
                  add();
              }),
              0); // the rebuild at the start
    std::vector<TTerminateInfo> events;
    // The input once, and the output once more when it is read back.
    EXPECT_EQ(OpensOf([&] { events = RunAll(engine); }), 2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].Completed) << events[0].ErrorMessage;
    EXPECT_TRUE(events[0].Verified) << events[0].VerifyProblem;
    EXPECT_GT(WideFileSize(dir.File("out.avi")), 0);

    // A second component, as the options window reads a duration, reads the
    // known file without opening it.
    TFFmpegVCL durations;
    int64_t durationUs = -1;
    EXPECT_EQ(OpensOf([&] {
                  durationUs = durations.InputDurationUs(durations.AddTask(clip, &input), 0);
              }),
              0);
    EXPECT_NEAR(durationUs, 1000000, 100000);

    // Once the file has changed, what was read of it no longer counts.
    MakeTestMedia(clip, H264AacMp4(2.0));
    durations.ClearTasks();
    EXPECT_EQ(OpensOf([&] {
                  durationUs = durations.InputDurationUs(durations.AddTask(clip, &input), 0);
              }),
              1);
    EXPECT_NEAR(durationUs, 2000000, 100000);
}

// What the prober read stands in for the task's opening only when the task
// would read the file as the prober did.
TEST(OpenFiles, TheProbersReadingIsTakenOnlyWhenItFits) {
    LoadLibrariesOrDie();
    TempDir dir;
    TFFmpegVCL engine;
    struct Case {
        const char* name;
        std::function<void(TInputOptions&)> options;
        std::function<void(const std::string& file)> betweenProbeAndAdd;
        int opens; // by AddTask
        bool added = true;
    };
    const std::vector<Case> cases = {
        {"plain", [](TInputOptions&) {}, [](const std::string&) {}, 0},
        {"forced format", [](TInputOptions& o) { o.FormatName = "mov"; }, [](const std::string&) {},
         1},
        {"format option", [](TInputOptions& o) { o.ExtraOptions = "probesize=100000"; },
         [](const std::string&) {}, 1},
        {"program", [](TInputOptions& o) { o.ProgramId = 1; }, [](const std::string&) {}, 1, false},
        {"file changed", [](TInputOptions&) {},
         [](const std::string& f) { MakeTestMedia(f, H264AacMp4(2.0)); }, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::to_string(n++) + ".mp4");
        MakeTestMedia(file, H264AacMp4(1.0));
        ASSERT_TRUE(engine.Prober()->Open(file));
        c.betweenProbeAndAdd(file);
        TInputOptions options;
        c.options(options);
        int task = -1;
        EXPECT_EQ(OpensOf([&] { task = engine.AddTask(file, &options); }), c.opens);
        EXPECT_EQ(task >= 0, c.added) << engine.LastErrorText();
    }
    // A changed file gives the facts of its new state.
    EXPECT_NEAR(engine.InputDurationUs(engine.TaskCount() - 1, 0), 2000000, 100000);
}

// A file that changes between its add and its task's turn fails that task
// with the reason, and the others go on.
TEST(OpenFiles, AnInputChangedAfterItsAddFailsItsTask) {
    LoadLibrariesOrDie();
    TempDir dir;
    std::filesystem::create_directories(dir.File("out"));
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> change;
        std::string reason; // after the file name and ": "; empty: converts
    };
    const std::vector<Case> cases = {
        {"deleted", [](const std::string& f) { std::filesystem::remove(f); },
         "No such file or directory"},
        {"other streams", [](const std::string& f) { MakeTestMedia(f, PcmWav(1.0)); },
         InputChangedSinceAdded},
        {"no media", [](const std::string& f) { MakeTextFile(f); },
         "Invalid data found when processing input"},
        {"written again alike", [](const std::string& f) { MakeTestMedia(f, H264AacMp4(1.5)); },
         ""},
    };
    TFFmpegVCL engine;
    engine.SetTriggerEventInMainThread(false);
    std::vector<std::string> files;
    for (const Case& c : cases) {
        files.push_back(dir.File(std::string(c.name) + ".mp4"));
        MakeTestMedia(files.back(), H264AacMp4(1.0));
        const int task = engine.AddTask(files.back());
        ASSERT_GE(task, 0) << engine.LastErrorText();
        ASSERT_TRUE(engine.SetOutputFile(task, dir.File(std::string("out/") + c.name + ".avi")))
            << engine.LastErrorText();
    }
    for (size_t i = 0; i < cases.size(); ++i)
        cases[i].change(files[i]);
    const std::vector<TTerminateInfo> events = RunAll(engine);
    ASSERT_EQ(events.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const bool converts = cases[i].reason.empty();
        EXPECT_EQ(events[i].Completed, converts);
        EXPECT_EQ(events[i].Failed, !converts);
        EXPECT_EQ(events[i].ErrorMessage, converts ? "" : files[i] + ": " + cases[i].reason);
        EXPECT_EQ(WideFileSize(dir.File(std::string("out/") + cases[i].name + ".avi")) > 0,
                  converts);
    }
}

// Task assembly and the duration read over the real engine component and
// prober, on media the test makes.
#include <gtest/gtest.h>

#include <filesystem>

#include "AssemblyFakes.h"
#include "engine/FFmpegVCL.h"
#include "probe/AVProbe.h"
#include "profiles/EngineBindings.h"
#include "profiles/ProberSource.h"
#include "profiles/TaskAssembly.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

namespace kx {
namespace {

// Wires two real engine components. engine carries the tasks through TEngineTasks and lends its
// prober, while durationEngine serves only the options model's duration read. Members are built in
// declaration order, so engine exists before tasks and prober take it.
class EngineAssembly : public ::testing::Test {
protected:
    EngineAssembly() {
        test::LoadLibrariesOrDie();
        out = dir.File("out");
        std::filesystem::create_directories(out);
        host.outputFolder = out;
        model.SetOutputFolder(out);
        model.SetDurationSource(EngineDurationSource(durationEngine));
    }

    // Writes an H.264/AAC MP4 of the given size and length into the temporary folder.
    std::string Clip(const std::string& name, int width, int height, double seconds) {
        test::TestMediaSpec spec = test::H264AacMp4(seconds);
        spec.width = width;
        spec.height = height;
        const std::string path = dir.File(name);
        test::MakeTestMedia(path, spec);
        return path;
    }

    // The chooser sets the profile, shows the options model and accepts it, returning whether the
    // accept succeeded.
    void UseProfile(int profile) {
        host.chooser = [this, profile] {
            chosen.ChosenProfile = profile;
            model.Show();
            return model.Accept().Accepted;
        };
    }

    test::TempDir dir;
    std::string out;
    TFFmpegVCL engine;
    TFFmpegVCL durationEngine; // the options window's own component
    TEngineTasks tasks{engine};
    TProberSource prober{*engine.Prober()};
    TChosenOptions chosen;
    TOptionsModel model{chosen};
    TTaskSlots slots;
    test::FakeHost host;
    TTaskAssembly assembly{chosen, slots, tasks, prober, host};
};

// A 3-second clip gives "3" and stop fields 00:00:03, and the duration read leaves no task on
// durationEngine. A text file gives empty fields.
TEST_F(EngineAssembly, DurationReadPresetsTheStopFields) {
    chosen.SourceFile = Clip("three.mp4", 320, 240, 3.0);
    chosen.ChosenProfile = 300;
    model.Show();
    EXPECT_EQ(model.SourceSeconds(), "3");
    EXPECT_EQ(model.TimeField(tfStopHours), "00");
    EXPECT_EQ(model.TimeField(tfStopMinutes), "00");
    EXPECT_EQ(model.TimeField(tfStopSeconds), "03");
    EXPECT_EQ(durationEngine.TaskCount(), 0);

    chosen.SourceFile = dir.File("notes.txt");
    test::MakeTextFile(chosen.SourceFile);
    model.Show();
    EXPECT_EQ(model.SourceSeconds(), "");
    EXPECT_EQ(model.TimeField(tfStopSeconds), "");
}

// Profile 15 writes .rm with rv10, so the kept 640x360 size drops to 640x352. Profile 300 sets its
// own fixed size. Rebuilding re-adds both tasks, with rows mapped 0 and 1.
TEST_F(EngineAssembly, AddsTasksTheEngineAccepts) {
    host.fileToChoose = Clip("wide.mp4", 640, 360, 1.0);
    UseProfile(15);
    ASSERT_EQ(assembly.AddOneFile(), 1) << testing::PrintToString(host.log);
    EXPECT_EQ(engine.TaskCount(), 1);
    EXPECT_EQ(slots[0].Output.VideoCodecName, "rv10");
    EXPECT_EQ(slots[0].Output.FrameSize, "640*352");
    EXPECT_EQ(slots[0].Output.FileName, out + "/wide.rm");

    UseProfile(300);
    ASSERT_EQ(assembly.AddOneFile(), 1) << testing::PrintToString(host.log);
    EXPECT_EQ(slots[1].Output.FrameSize, "320*240 (PSP所有固件版本适用)");
    EXPECT_EQ(engine.TaskCount(), 2);

    const TRebuildResult rebuilt = RebuildTasks(tasks, slots, out, efNewName, host);
    EXPECT_TRUE(rebuilt.Failures.empty()) << rebuilt.Failures[0].ErrorMessage;
    EXPECT_EQ(rebuilt.RowOfTask, (std::vector<int>{0, 1}));
    EXPECT_EQ(engine.TaskCount(), 2);
}

// The prober refuses the text file. One message naming the path is shown and no engine task is
// made.
TEST_F(EngineAssembly, UnreadableSourceIsRefusedByTheProber) {
    host.fileToChoose = dir.File("notes.avi");
    test::MakeTextFile(host.fileToChoose);
    UseProfile(300);
    EXPECT_EQ(assembly.AddOneFile(), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].Text, "无法识别的音频或视频文件！" + host.fileToChoose);
    EXPECT_EQ(engine.TaskCount(), 0);
}

} // namespace
} // namespace kx

// Work files left by runs that were killed: their names say which output and
// which process they belong to; a file whose writer is gone is removed, the
// file of a writer that may still run never is.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "engine/FFmpegVCL.h"
#include "engine/WorkFiles.h"
#include "platform/ProcessTag.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

using namespace kx;
using namespace kx::test;

namespace {

namespace fs = std::filesystem;

// A child process that has ended and been collected: its id is free.
int EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<int>(child);
}

// A child process that has ended but is not collected yet (a zombie); the
// caller collects it.
pid_t ZombieProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
    return child;
}

TProcessTag Writer(int pid, uint64_t startTicks) {
    TProcessTag tag = OwnProcessTag();
    tag.Pid = pid;
    tag.StartTicks = startTicks;
    return tag;
}

} // namespace

TEST(WorkFiles, NamesSayTheOutputAndTheWriter) {
    const TProcessTag& own = OwnProcessTag();
    EXPECT_EQ(own.Pid, static_cast<int>(::getpid()));
    EXPECT_NE(own.StartTicks, 0u); // read from /proc
    EXPECT_EQ(ProcessLife(own), TProcessLife::Alive);
    EXPECT_EQ(ParseProcessTag(ProcessTagText(own)), own);

    const std::string longName = std::string(240, 'n') + ".mp4";
    const struct {
        std::string output;
        int attempt;
        std::string outputName;
    } cases[] = {
        {"/out/movie.mp4", 0, "movie.mp4"},
        {"/out/a.b.c(New_1).mp4", 0, "a.b.c(New_1).mp4"},
        {"/out/movie.mp4", 4, "movie.mp4"}, // numbered "-5"
        {"/out/" + longName, 0, "kestrix-output"},
    };
    for (const auto& c : cases) {
        const std::string work = WorkFileName(c.output, own, c.attempt);
        SCOPED_TRACE(work);
        EXPECT_EQ(work.rfind("/out/.", 0), 0u);
        EXPECT_LE(fs::path(work).filename().string().size(), 255u);
        const auto parsed = ParseWorkFileName(fs::path(work).filename().string());
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->OutputName, c.outputName);
        EXPECT_EQ(parsed->Writer, own);
    }
    // Names of earlier versions and of other files say nothing about a writer.
    for (const char* name :
         {".movie.mp4.part", ".movie.mp4-2.part", "movie.mp4", ".part", ".movie.kx-1-2-3-4.part",
          ".movie.kx-0000000g-00000000-5-6.part", ".movie.kx-00000000-00000000-0-6.part"})
        EXPECT_FALSE(ParseWorkFileName(name).has_value()) << name;
}

// Whose file goes: a writer that ended, one whose id a later process took,
// one from before the system restarted, and one that ended but was not yet
// collected; whose stays: this process, one on another machine.
TEST(WorkFiles, OnlyFilesOfWritersThatAreGoneAreRemoved) {
    TempDir dir;
    const std::string output = dir.File("movie.mp4");
    const pid_t zombie = ZombieProcess();
    TProcessTag otherBoot = OwnProcessTag();
    otherBoot.Boot ^= 1;
    TProcessTag otherHost = OwnProcessTag();
    otherHost.Host ^= 1;
    const struct {
        const char* what;
        TProcessTag writer;
        bool removed;
    } cases[] = {
        {"this process", OwnProcessTag(), false},
        {"an ended process", Writer(EndedProcessId(), 12345), true},
        {"a reused process id", Writer(OwnProcessTag().Pid, OwnProcessTag().StartTicks + 1), true},
        {"an earlier boot", otherBoot, true},
        {"a zombie", Writer(static_cast<int>(zombie), 0), true},
        {"another machine", otherHost, false},
    };
    std::vector<std::string> expectRemoved;
    for (const auto& c : cases) {
        const std::string work = WorkFileName(output, c.writer, 0);
        WriteFile(work, "partial output");
        if (c.removed)
            expectRemoved.push_back(work);
    }
    // A stale file of another output, a folder and an old-style name stay here.
    const std::string otherOutput = WorkFileName(dir.File("other.mp4"), cases[1].writer, 0);
    WriteFile(otherOutput, "partial output");
    fs::create_directory(WorkFileName(output, cases[1].writer, 1));
    WriteFile(dir.File(".movie.mp4.part"), "unknown writer");

    std::vector<std::string> removed = RemoveStaleWorkFilesOf(output);
    std::sort(removed.begin(), removed.end());
    std::sort(expectRemoved.begin(), expectRemoved.end());
    EXPECT_EQ(removed, expectRemoved);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(WorkFileName(output, c.writer, 0)), !c.removed) << c.what;
    EXPECT_TRUE(fs::exists(otherOutput));
    EXPECT_TRUE(fs::is_directory(WorkFileName(output, cases[1].writer, 1)));
    EXPECT_TRUE(fs::exists(dir.File(".movie.mp4.part")));

    // The whole folder: the other output's stale file goes too.
    EXPECT_EQ(RemoveStaleWorkFiles(dir.Path()), std::vector<std::string>{otherOutput});
    ::waitpid(zombie, nullptr, 0);
}

// A run removes what killed runs of its output left, and leaves the work file
// of a run of this process alone: it writes under the next name instead.
TEST(WorkFiles, ARunRemovesTheStaleWorkFilesOfItsOutput) {
    LoadLibrariesOrDie();
    TempDir dir;
    const std::string clip = dir.File("clip.mp4");
    MakeTestMedia(clip, H264AacMp4(0.5));
    const std::string output = dir.File("out.avi");
    const std::string stale = WorkFileName(output, Writer(EndedProcessId(), 1), 0);
    const std::string live = WorkFileName(output, OwnProcessTag(), 0);
    WriteFile(stale, "killed run");
    WriteFile(live, "running");

    TFFmpegVCL engine;
    engine.SetTriggerEventInMainThread(false);
    const int task = engine.AddTask(clip);
    ASSERT_GE(task, 0) << engine.LastErrorText();
    ASSERT_TRUE(engine.SetOutputFile(task, output)) << engine.LastErrorText();
    // Adding writes nothing and removes nothing.
    EXPECT_TRUE(fs::exists(stale));
    engine.StartTask(0); // runs here, to its end

    EXPECT_GT(fs::file_size(output), 0u);
    EXPECT_EQ(ReadFile(live), "running");
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{fs::path(live).filename().string(),
                                                             "clip.mp4", "out.avi"}));
}

// The built kestrix-cli killed in the middle of a file: the work file it
// leaves is removed by the next run of that output, and a work file of a run
// that is still alive (this test process) is left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "CliRunFixture.h"
#include "engine/WorkFiles.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

TEST_F(CliRun, AKilledRunsWorkFileGoesWithTheNextRunOfItsOutput) {
    const std::string input = Clip("movie.mp4", 20.0);
    const std::string out = dir.File("out");
    ProcessOptions killAtFirstProgress;
    killAtFirstProgress.interruptSignal = SIGKILL;
    killAtFirstProgress.interruptWhen = [](const std::string& text) {
        return Contains(text, "\"event\":\"progress\"");
    };
    const ProcessResult killed =
        Cli({"--json", "-p", "300", "-o", out, input}, killAtFirstProgress);
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.out << killed.err;
    const std::vector<std::string> left = FilesIn(out);
    ASSERT_EQ(left.size(), 1u);
    const auto stale = ParseWorkFileName(left[0]);
    ASSERT_TRUE(stale.has_value()) << left[0];
    EXPECT_EQ(stale->OutputName, "movie.mp4");

    // A run of this process writes the same output meanwhile: its file stays.
    const std::string live = WorkFileName(out + "/movie.mp4", OwnProcessTag(), 0);
    WriteFile(live, "still being written");
    MakeTestMedia(input, H264AacMp4(1.0)); // the next run is short
    const ProcessResult next = Cli({"--json", "-p", "300", "-o", out, input});
    ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(FilesIn(out),
              (std::vector<std::string>{fs::path(live).filename().string(), "movie.mp4"}));
    EXPECT_EQ(ReadFile(live), "still being written");
}

} // namespace
} // namespace kx::test

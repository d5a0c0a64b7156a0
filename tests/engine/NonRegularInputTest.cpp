// Inputs that are not regular files (a FIFO, a folder, a device) are refused
// by the engine and the prober before anything opens them: opening a FIFO
// would block until a writer comes, reading a device would never end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

#include "engine/FFmpegVCL.h"
#include "probe/AVProbe.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

using namespace kx;
using namespace kx::test;

namespace {

struct Case {
    std::string path;
    std::string reason;
};

// Runs `open` (which refuses `path`) and returns its message. A call still
// blocked after ten seconds fails the test, and a writer that opens and
// closes the FIFO then releases it, so a regression fails instead of hanging.
std::string RefusedAtOnce(const std::string& path, const std::function<std::string()>& open) {
    auto result = std::async(std::launch::async, open);
    if (result.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << path << " blocked the opening";
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    return result.get();
}

class NonRegularInput : public ::testing::Test {
protected:
    void SetUp() override {
        LoadLibrariesOrDie();
        ASSERT_EQ(mkfifo(dir_.File("pipe.mp4").c_str(), 0600), 0);
        ASSERT_EQ(mkdir(dir_.File("folder.mp4").c_str(), 0700), 0);
        // A link to the FIFO is refused as the FIFO itself.
        ASSERT_EQ(symlink(dir_.File("pipe.mp4").c_str(), dir_.File("link.mp4").c_str()), 0);
        cases_ = {
            {dir_.File("pipe.mp4"), "is a named pipe (FIFO), not a regular file"},
            {dir_.File("link.mp4"), "is a named pipe (FIFO), not a regular file"},
            {dir_.File("folder.mp4"), "is a folder, not a file"},
            {"/dev/zero", "is a device, not a regular file"},
        };
    }

    TempDir dir_;
    std::vector<Case> cases_;
};

TEST_F(NonRegularInput, TheEngineRefusesThemAtOnce) {
    TFFmpegVCL engine;
    for (const Case& c : cases_) {
        const std::string message = RefusedAtOnce(c.path, [&] {
            EXPECT_EQ(engine.AddTask(c.path), -1) << c.path;
            return engine.LastErrorText();
        });
        EXPECT_EQ(message, c.path + ": " + c.reason);
    }
    EXPECT_EQ(engine.TaskCount(), 0);
    // A regular file still opens, also through a link.
    const std::string clip = dir_.File("clip.wav");
    MakeTestMedia(clip, PcmWav(0.5));
    ASSERT_EQ(symlink(clip.c_str(), dir_.File("clip-link.wav").c_str()), 0);
    EXPECT_GE(engine.AddTask(dir_.File("clip-link.wav")), 0) << engine.LastErrorText();
}

TEST_F(NonRegularInput, TheProberRefusesThemAtOnce) {
    for (const Case& c : cases_) {
        TAVProbe probe;
        const std::string message = RefusedAtOnce(c.path, [&] {
            EXPECT_FALSE(probe.Open(c.path)) << c.path;
            return probe.LastError();
        });
        EXPECT_EQ(message, c.path + ": " + c.reason);
    }
}

} // namespace

// What a batch does to the files on disk: outputs appear only when their task
// starts, old files of those names survive tasks that never ran or failed,
// and a failed write leaves no output behind and says why in words.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "engine/FFmpegVCL.h"
#include "engine/detail/OutputWriting.h"
#include "platform/FileUtils.h"
#include "probe/AVProbe.h"
#include "support/TestMedia.h"
#include "tests/engine/EngineTestUtil.h"

using namespace kx;
using namespace kx::test;

namespace {

constexpr const char* OldContent = "an earlier output that must survive";

// A small tmpfs mounted over a folder for the life of the object (needs the
// right to mount; Mounted() tells).
class SmallDisk {
public:
    SmallDisk(const std::string& folder, const char* options) : folder_(folder) {
        std::filesystem::create_directories(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

double DurationSec(const std::string& file) {
    TAVProbe probe;
    TFileStreamInfo info;
    return probe.Open(file) && probe.GetFileStreamInfo(info) ? info.Duration / 1e6 : -1;
}

} // namespace

class OutputSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadLibrariesOrDie();
        engine_.SetTriggerEventInMainThread(false);
        engine_.SetOnTerminate([this](TCustomFFmpegVCL*, const TTerminateInfo& info) {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_.push_back(info);
            changed_.notify_all();
        });
        engine_.SetOnProgress([this](TCustomFFmpegVCL*, PProgressInfo) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++progress_;
            changed_.notify_all();
        });
        clip_ = dir_.File("clip.mp4");
        MakeTestMedia(clip_, H264AacMp4(1.0));
    }
    int Add(const std::string& output, const std::string& extra = "") {
        const int task = engine_.AddTask(clip_);
        EXPECT_GE(task, 0) << engine_.LastErrorText();
        TOutputOptions options;
        options.ExtraOptions = extra;
        EXPECT_TRUE(engine_.SetOutputFile(task, output, &options)) << engine_.LastErrorText();
        return task;
    }
    void WaitFor(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(60), done));
    }
    std::vector<TTerminateInfo> Ended() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }

    TempDir dir_;
    std::string clip_;
    TFFmpegVCL engine_;
    std::mutex mutex_; // guards ended_ and progress_
    std::condition_variable changed_;
    std::vector<TTerminateInfo> ended_;
    int progress_ = 0;
};

TEST_F(OutputSafetyTest, EarlierOutputsSurviveABatchStoppedBeforeTheirTasksStart) {
    std::filesystem::create_directories(dir_.File("out"));
    const std::string slow = dir_.File("slow.mp4");
    MakeTestMedia(slow, H264AacMp4(20.0));
    std::vector<std::string> outputs;
    for (int i = 0; i < 4; ++i) {
        outputs.push_back(dir_.File("out/old" + std::to_string(i) + ".avi"));
        WriteFile(outputs.back(), OldContent);
    }
    // Adding changes nothing on disk: no file is created, none truncated.
    const int first = engine_.AddTask(slow);
    ASSERT_TRUE(engine_.SetOutputFile(first, outputs[0])) << engine_.LastErrorText();
    for (int i = 1; i < 4; ++i)
        Add(outputs[static_cast<size_t>(i)]);
    Add(dir_.File("out/new.avi"));
    EXPECT_EQ(FilesIn(dir_.File("out")),
              (std::vector<std::string>{"old0.avi", "old1.avi", "old2.avi", "old3.avi"}));
    for (const std::string& output : outputs)
        EXPECT_EQ(ReadFile(output), OldContent);

    engine_.SetProgressInterval(100);
    engine_.StartTask(1);
    WaitFor([this] { return progress_ > 0; });
    engine_.StopTasks(true);
    WaitFor([this] { return !ended_.empty() && ended_.back().Task == -1; });

    // The stopped task keeps its partial, well-formed output beside the
    // earlier file of its name, and says where; the others never ran.
    const std::string kept = dir_.File("out/old0(New_1).avi");
    EXPECT_GT(DurationSec(kept), 0.0);
    EXPECT_LT(DurationSec(kept), 19.0);
    for (const std::string& output : outputs)
        EXPECT_EQ(ReadFile(output), OldContent) << output;
    EXPECT_EQ(FilesIn(dir_.File("out")),
              (std::vector<std::string>{"old0(New_1).avi", "old0.avi", "old1.avi", "old2.avi",
                                        "old3.avi"}));
    const std::vector<TTerminateInfo> ended = Ended();
    const auto stopped = std::find_if(ended.begin(), ended.end(),
                                      [](const TTerminateInfo& info) { return info.Task == 0; });
    ASSERT_NE(stopped, ended.end());
    EXPECT_EQ(stopped->KeptOutput, kept);
}

TEST_F(OutputSafetyTest, AFailedTaskLeavesNoOutputAndKeepsTheOldFile) {
    const std::string kept = dir_.File("kept.avi");
    const std::string fresh = dir_.File("fresh.avi");
    WriteFile(kept, OldContent);
    Add(kept, "map=0:0"); // one map for two output streams: fails at set-up
    Add(fresh, "map=0:0");
    engine_.StartTask(0);
    const auto ended = Ended();
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_TRUE(ended[0].Failed);
    EXPECT_EQ(ReadFile(kept), OldContent);
    EXPECT_FALSE(WideFileExists(fresh));
    EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"clip.mp4", "kept.avi"}));
}

// A disk that fills up while the task writes: the task fails naming the
// cause, its incomplete output is removed (the work file too), and an older
// file of the output's name is still there.
TEST_F(OutputSafetyTest, AFullDiskFailsTheTaskWithNoOutputLeft) {
    const std::string folder = dir_.File("small");
    SmallDisk disk(folder, "size=96k");
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a small disk here";
    const std::string older = folder + "/older.avi";
    WriteFile(older, OldContent);
    const std::string clip = dir_.File("long.mp4");
    MakeTestMedia(clip, H264AacMp4(4.0));
    struct Case {
        std::string output;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {folder + "/full.avi", {"older.avi"}},
        {older, {"older.avi"}}, // overwriting: the old file stays until a run succeeds
    };
    for (const Case& c : cases) {
        ended_.clear();
        engine_.ClearTasks();
        const int task = engine_.AddTask(clip);
        ASSERT_TRUE(engine_.SetOutputFile(task, c.output)) << engine_.LastErrorText();
        engine_.StartTask(0);
        const auto ended = Ended();
        ASSERT_EQ(ended.size(), 2u);
        EXPECT_TRUE(ended[0].Failed);
        EXPECT_NE(ended[0].ErrorMessage.find("No space left on device"), std::string::npos)
            << ended[0].ErrorMessage;
        EXPECT_NE(ended[0].ErrorMessage.find(IncompleteOutputRemoved), std::string::npos)
            << ended[0].ErrorMessage;
        EXPECT_EQ(FilesIn(folder), c.left) << c.output;
        EXPECT_EQ(ReadFile(older), OldContent);
    }
}

// A device that is always full, reached through a link: written in place
// (a device is never replaced), the cause named in words.
TEST_F(OutputSafetyTest, AWriteToAFullDeviceSaysNoSpace) {
    const std::string output = dir_.File("device.avi");
    ASSERT_EQ(::symlink("/dev/full", output.c_str()), 0);
    Add(output);
    engine_.StartTask(0);
    const auto ended = Ended();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_TRUE(ended[0].Failed);
    EXPECT_NE(ended[0].ErrorMessage.find("No space left on device"), std::string::npos)
        << ended[0].ErrorMessage;
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(OutputSafetyTest, AddTimeChecksNameTheCauseAndTouchNothing) {
    const int task = engine_.AddTask(clip_);
    ASSERT_GE(task, 0) << engine_.LastErrorText();
    std::filesystem::create_directories(dir_.File("folder.avi"));
    const std::string longName = dir_.File(std::string(300, 'n') + ".avi");
    const std::string readOnly = dir_.File("ro");
    SmallDisk roDisk(readOnly, "ro,size=16k");
    struct Case {
        std::string output;
        std::string message;
    };
    std::vector<Case> cases = {
        {dir_.File("folder.avi"), dir_.File("folder.avi") + ": Is a directory"},
        {longName, longName + ": File name too long"},
        {clip_, clip_ + ": " + OutputIsInput},
    };
    if (roDisk.Mounted())
        cases.push_back({readOnly + "/x.avi", readOnly + "/x.avi: Read-only file system"});
    for (const Case& c : cases) {
        EXPECT_FALSE(engine_.SetOutputFile(task, c.output));
        EXPECT_EQ(engine_.LastErrorText(), c.message);
    }
    EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"clip.mp4", "folder.avi", "ro"}));
}

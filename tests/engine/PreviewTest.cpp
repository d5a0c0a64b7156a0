// The previewer path of a conversion: converted pictures shown in one window
// per task, at most every tenth of a second, until the user closes it, with
// every window call on the main thread.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <thread>

#include "engine/Previewer.h"
#include "media/BitmapConverter.h"
#include "media/FFmpegApi.h"
#include "platform/MainThread.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "tests/engine/TranscodeTestSupport.h"

using namespace kx;
using namespace kx::test;

namespace {

// What one window went through.
struct WindowLog {
    std::thread::id createdOn, destroyedOn;
    bool destroyed = false;
    bool calledOffMainThread = false;
    int width = 0, height = 0; // of the first picture
    std::vector<std::string> captions;
    std::vector<int64_t> shownAtUs;
};

class RecordingWindow : public IPreviewWindow {
public:
    RecordingWindow(WindowLog& log, std::function<void()> closed,
                    const std::function<void(RecordingWindow&)>& onPicture)
        : log_(log), closed_(std::move(closed)), onPicture_(onPicture) {
        log_.createdOn = std::this_thread::get_id();
    }
    ~RecordingWindow() override {
        log_.destroyedOn = std::this_thread::get_id();
        log_.destroyed = true;
    }
    void ShowPicture(const TBitmap24& picture, const std::string& caption) override {
        log_.calledOffMainThread |= !IsMainThread();
        if (log_.captions.empty()) {
            log_.width = picture.Width();
            log_.height = picture.Height();
        }
        log_.captions.push_back(caption);
        log_.shownAtUs.push_back(lav::av_gettime_relative());
        if (onPicture_)
            onPicture_(*this);
    }
    int Pictures() const { return static_cast<int>(log_.captions.size()); }
    void UserCloses() { closed_(); }

private:
    WindowLog& log_;
    std::function<void()> closed_;
    std::function<void(RecordingWindow&)> onPicture_;
};

// Installs a dispatcher for the test's thread and a factory of recording windows.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadLibrariesOrDie();
        clip_ = dir_.File("clip.mp4");
        TestMediaSpec spec = H264AacMp4(1.0);
        spec.audioCodec.clear();
        MakeTestMedia(clip_, spec);
        InstallRecordingWindows();
        engine_ = std::make_unique<TFFmpegVCL>();
        recorder_.Attach(*engine_);
    }
    void TearDown() override {
        engine_.reset();
        InstallPreviewWindowFactory(nullptr);
        InstallMainThreadDispatcher(nullptr);
    }
    void InstallRecordingWindows() {
        InstallPreviewWindowFactory([this](std::function<void()> closed) {
            windows_.emplace_back();
            return std::make_unique<RecordingWindow>(windows_.back(), std::move(closed),
                                                     onPicture_);
        });
    }
    // Adds tasks converting the clip at its own rate to 160x120.
    void AddTasks(int count) {
        for (int i = 0; i < count; ++i) {
            TOutputOptions options = OutputOptions("vcodec=mpeg4\ns=160x120\nre=1");
            ASSERT_EQ(engine_->AddTask(clip_), i);
            ASSERT_TRUE(engine_->SetOutputFile(i, dir_.File(std::to_string(i) + ".mp4"), &options))
                << engine_->LastErrorText();
        }
    }
    void ExpectAllCompleted() {
        for (const TTerminateInfo& end : recorder_.Terminations())
            EXPECT_TRUE(end.Completed) << end.Task << ": " << end.ErrorMessage;
    }
    TempDir dir_;
    std::string clip_;
    std::deque<WindowLog> windows_; // main thread only
    std::function<void(RecordingWindow&)> onPicture_;
    std::unique_ptr<TFFmpegVCL> engine_;
    RunRecorder recorder_;
};

TEST_F(PreviewTest, EachTaskHasItsWindowUntilTheUserClosesIt) {
    TQueueDispatcher dispatcher;
    InstallMainThreadDispatcher(&dispatcher);
    // The first window to show a second picture is closed by the user.
    RecordingWindow* closedByUser = nullptr;
    onPicture_ = [&](RecordingWindow& window) {
        if (closedByUser == nullptr && window.Pictures() == 2) {
            closedByUser = &window;
            window.UserCloses();
        }
    };
    engine_->SetPreview(true);
    AddTasks(2);
    engine_->StartTask(2);
    while (!recorder_.WaitForFinal(0))
        dispatcher.WaitAndProcess(20);
    ExpectAllCompleted();

    ASSERT_EQ(windows_.size(), 2u);
    int closedWindows = 0;
    for (const WindowLog& log : windows_) {
        EXPECT_EQ(log.createdOn, std::this_thread::get_id());
        EXPECT_FALSE(log.calledOffMainThread);
        EXPECT_EQ(log.width, 160);
        EXPECT_EQ(log.height, 120);
        for (size_t i = 1; i < log.shownAtUs.size(); ++i) {
            // Paced by the engine at 100 ms; some slack for the hand-over to this thread.
            EXPECT_GE(log.shownAtUs[i] - log.shownAtUs[i - 1], 80000);
            EXPECT_GT(log.captions[i], log.captions[i - 1]); // "HH:MM:SS.mmm" grows
        }
        if (log.destroyed) {
            ++closedWindows;
            EXPECT_EQ(log.captions.size(), 2u);
            EXPECT_EQ(log.destroyedOn, std::this_thread::get_id());
        } else {
            EXPECT_GE(log.captions.size(), 5u); // the other task kept its window to the end
        }
    }
    EXPECT_EQ(closedWindows, 1);
    EXPECT_TRUE(engine_->Preview()); // the user's close is the task's, not the component's
    engine_->ClearTasks();
    EXPECT_TRUE(windows_[0].destroyed && windows_[1].destroyed);
    EXPECT_EQ(windows_[0].destroyedOn, std::this_thread::get_id());
    EXPECT_EQ(windows_[1].destroyedOn, std::this_thread::get_id());
}

TEST_F(PreviewTest, WhereThePicturesGo) {
    enum Setting { PreviewOnly, BothFlags, NoWindowProgram, TurnedOffWhileDrawing };
    struct Case {
        const char* name;
        Setting setting;
        bool window;  // a window was made
        bool bitmaps; // OnPreviewBitmap was raised
    };
    const Case cases[] = {
        {"preview", PreviewOnly, true, false},
        {"bitmap events take precedence", BothFlags, false, true},
        {"no window program", NoWindowProgram, false, false},
        {"turned off while drawing", TurnedOffWhileDrawing, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_->ClearTasks();
        windows_.clear();
        int bitmaps = 0;
        engine_->SetOnPreviewBitmap([&](TCustomFFmpegVCL*, const TPreviewInfo&) { ++bitmaps; });
        engine_->SetPreview(true);
        engine_->SetPreviewBitmap(c.setting == BothFlags);
        if (c.setting == NoWindowProgram)
            InstallPreviewWindowFactory(nullptr);
        // Drawing runs on the main thread while the worker waits: turning the
        // previews off from there must not wait for the worker.
        onPicture_ = [&](RecordingWindow&) {
            if (c.setting == TurnedOffWhileDrawing)
                engine_->SetPreview(false);
        };
        AddTasks(1);
        engine_->StartTask(0);
        const auto ends = recorder_.Terminations();
        ASSERT_GE(ends.size(), 2u);
        EXPECT_TRUE(ends[ends.size() - 2].Completed) << ends[ends.size() - 2].ErrorMessage;
        ASSERT_EQ(windows_.size(), c.window ? 1u : 0u);
        EXPECT_EQ(bitmaps > 0, c.bitmaps);
        if (c.setting == TurnedOffWhileDrawing) {
            EXPECT_EQ(windows_[0].captions.size(), 1u);
            EXPECT_TRUE(windows_[0].destroyed);
        }
        if (c.setting == PreviewOnly) {
            EXPECT_GE(windows_[0].captions.size(), 5u);
        }
        InstallRecordingWindows();
    }
}

} // namespace

namespace {

// A previewer that ends on a worker after the main-thread dispatcher has gone
// (program shutdown) never touches its window there: the window waits for the
// main thread.
TEST(PreviewerTest, WindowOutlivingTheDispatcherIsFreedOnTheMainThread) {
    LoadLibrariesOrDie();
    WindowLog log;
    RecordingWindow* window = nullptr;
    InstallPreviewWindowFactory([&](std::function<void()> closed) {
        auto made = std::make_unique<RecordingWindow>(log, std::move(closed), nullptr);
        window = made.get();
        return made;
    });
    TBitmap24 picture;
    picture.SetSize(16, 8);
    auto previewer = std::make_unique<TPreviewer>();
    ASSERT_TRUE(previewer->ShowPicture(&picture, 1, 1500000)); // the main thread draws itself
    std::thread([&] {
        EXPECT_FALSE(previewer->ShowPicture(&picture, 2, 1600000));
        previewer.reset();
    }).join();
    EXPECT_EQ(log.captions, std::vector<std::string>{"00:00:01.500"});
    EXPECT_FALSE(log.destroyed);
    window->UserCloses(); // harmless once its previewer is gone
    FreeParkedPreviewWindows();
    EXPECT_TRUE(log.destroyed);
    EXPECT_EQ(log.destroyedOn, std::this_thread::get_id());
    InstallPreviewWindowFactory(nullptr);
}

} // namespace

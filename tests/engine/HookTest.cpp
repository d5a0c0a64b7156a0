// The custom hook and the preview bitmaps of a conversion: pictures handed
// out as bitmaps and, for the hook, taken back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "media/BitmapConverter.h"
#include "platform/Exceptions.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "tests/engine/TranscodeTestSupport.h"

using namespace kx;
using namespace kx::test;

namespace {

class HookTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadLibrariesOrDie();
        clip_ = dir_.File("clip.mp4");
        TestMediaSpec spec = H264AacMp4(1.0);
        spec.audioCodec.clear();
        MakeTestMedia(clip_, spec);
        recorder_.Attach(engine_);
    }
    // Converts with the custom hook on; the terminate record of the task.
    TTerminateInfo Run(const std::string& output, const std::string& extra, bool hook) {
        TOutputOptions options = OutputOptions(extra);
        options.CustomHook = hook;
        // Run expects index 0 from AddTask, so a test that runs twice must call ClearTasks in
        // between, as the tests below do.
        EXPECT_EQ(engine_.AddTask(clip_), 0);
        EXPECT_TRUE(engine_.SetOutputFile(0, output, &options)) << engine_.LastErrorText();
        engine_.StartTask(0);
        // This run's task ended right before the run's final event.
        const auto ends = recorder_.Terminations();
        // The recorder's last record is the run's final event, so the task's own record is the one
        // before it; with fewer than two records a default TTerminateInfo is returned and the
        // caller's Completed check fails.
        return ends.size() < 2 ? TTerminateInfo{} : ends[ends.size() - 2];
    }
    TempDir dir_;
    std::string clip_;
    TFFmpegVCL engine_;
    RunRecorder recorder_;
};

// Fills only Width times 3 bytes of each scan line, one byte per colour of each 24-bit pixel, so
// 320 pixels give 960 bytes; any row padding is left as it was.
void PaintWhite(TBitmap24& bitmap) {
    for (int row = 0; row < bitmap.Height(); ++row)
        std::memset(bitmap.ScanLine(row), 0xFF, static_cast<size_t>(bitmap.Width()) * 3);
}

TEST_F(HookTest, CustomHookChangesThePicturesAsItsHandlerSays) {
    enum Behaviour { WriteBack, KeepPicture, StopAtOnce, Raise, Resize };
    struct Case {
        const char* name;
        Behaviour behaviour;
        // The clip is 1 s at 25 fps, so a handler that never stops hooking sees all 25 pictures.
        int calls; // handler calls for 25 pictures
        bool firstWhite, restWhite;
    };
    const Case cases[] = {
        {"write back", WriteBack, 25, true, true},
        {"keep", KeepPicture, 25, false, false},
        {"stop hooking", StopAtOnce, 1, true, false},
        {"raise", Raise, 25, false, false},
        {"resized bitmap is not written back", Resize, 25, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's task so that Run's AddTask gets index 0 again.
        engine_.ClearTasks();
        LogLines log;
        std::vector<int> frames;
        // Each call must arrive with WriteBack on and StopHooking off, so a flag the handler sets
        // applies only to that picture.
        engine_.SetOnCustomHook([&](TCustomFFmpegVCL*, PHookInfo info) {
            frames.push_back(info->FrameIndex);
            EXPECT_TRUE(info->WriteBack);
            EXPECT_FALSE(info->StopHooking);
            ASSERT_EQ(info->Bitmap->Width(), 320);
            if (c.behaviour == Resize)
                info->Bitmap->SetSize(640, 480);
            PaintWhite(*info->Bitmap);
            if (c.behaviour == KeepPicture)
                info->WriteBack = false;
            // With StopHooking set on the first call, the handler is not called again: only
            // picture 1 turns white.
            if (c.behaviour == StopAtOnce)
                info->StopHooking = true;
            if (c.behaviour == Raise)
                throw Exception("boom");
        });
        const std::string output = dir_.File(std::string(c.name) + ".mp4");
        const TTerminateInfo end = Run(output, "vcodec=mpeg4\nqscale=2", true);
        ASSERT_TRUE(end.Completed) << end.ErrorMessage;
        ASSERT_EQ(frames.size(), static_cast<size_t>(c.calls));
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i], static_cast<int>(i) + 1);
        const std::vector<double> luma = StreamOfType(ScanMedia(output, true), "video").markerLuma;
        ASSERT_EQ(luma.size(), 25u);
        EXPECT_EQ(luma[0] > 200, c.firstWhite); // the marker box is black in the first second
        EXPECT_EQ(luma[24] > 200, c.restWhite);
        // A handler that raises has its message logged and its picture kept, and the task still
        // completes.
        EXPECT_EQ(log.Contains("Error occurs OnCustomHook: boom"), c.behaviour == Raise);
    }
}

TEST_F(HookTest, PicturesThatAreNotDecodedCannotBeHookedOrPreviewed) {
    // With stream copy, no pictures are decoded, so the hook is refused with this message.
    EXPECT_EQ(Run(dir_.File("copy.mp4"), "vcodec=copy", true).ErrorMessage,
              "-vcodec copy and CustomHook are incompatible (frames are not decoded)");
    engine_.ClearTasks();
    // With the hook off but previews on, the same refusal names PostHooks instead.
    engine_.SetPreviewBitmap(true);
    EXPECT_EQ(Run(dir_.File("copy2.mp4"), "vcodec=copy", false).ErrorMessage,
              "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
}

TEST_F(HookTest, PreviewBitmapsComeAtMostEveryTenthOfASecond) {
    std::vector<int> frames;
    engine_.SetOnPreviewBitmap([&](TCustomFFmpegVCL*, const TPreviewInfo& info) {
        frames.push_back(info.FrameIndex);
        // Preview bitmaps come at the output size set by "s=160x120".
        EXPECT_EQ(info.Bitmap->Width(), 160);
        EXPECT_EQ(info.Bitmap->Height(), 120);
    });
    engine_.SetPreviewBitmap(true);
    // Paced at the input's rate: 1 s of conversion (longer on a busy machine)
    // gives about one preview per tenth of a second it takes.
    const auto started = std::chrono::steady_clock::now();
    const TTerminateInfo end =
        Run(dir_.File("preview.mp4"), "vcodec=mpeg4\ns=160x120\nre=1", false);
    const double tookSec =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(end.Completed) << end.ErrorMessage;
    EXPECT_GE(frames.size(), 5u);
    // The upper bound grows with the measured time: a run of 1.25 s allows at most int(12.5) + 1 =
    // 13 previews.
    EXPECT_LE(frames.size(), static_cast<size_t>(tookSec * 10) + 1);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GT(frames[i], frames[i - 1]);
}

} // namespace

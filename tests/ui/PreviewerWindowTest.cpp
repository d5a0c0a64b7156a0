// The previewer window on a real conversion: it shows the converted picture of
// the running task, its caption follows the picture's time, and closing it
// ends the previews while the conversion goes on to its end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <atomic>

#include "engine/FFmpegVCL.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "ui/previewer/PreviewerWindow.h"

using namespace kx;

namespace {

ui::TPreviewerWindow* FindPreviewer() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* previewer = qobject_cast<ui::TPreviewerWindow*>(widget))
            return previewer;
    return nullptr;
}

int PreviewerCount() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<ui::TPreviewerWindow*>(widget) != nullptr;
    return count;
}

// Seconds of an "HH:MM:SS.mmm" caption.
double CaptionSeconds(const QWidget* window) {
    const QStringList parts = window->windowTitle().split(':');
    return parts.size() == 3 ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toDouble()
                             : -1;
}

// Grey level of the marker box as the window draws it: black in the clip's
// even seconds, white in its odd ones.
int DrawnMarker(QWidget* window) {
    const QImage drawn = window->grab().toImage();
    const test::MarkerBox box = test::MarkerBoxOf(drawn.width(), drawn.height());
    return qGray(drawn.pixel(box.x + box.width / 2, box.y + box.height / 2));
}

// Waits until the window's caption is in [from, to) seconds; false when the
// conversion passed that range without a picture in it.
bool WaitForCaption(QWidget* window, double from, double to) {
    for (int i = 0; i < 400; ++i) {
        const double at = CaptionSeconds(window);
        if (at >= from && at < to)
            return true;
        if (at >= to)
            return false;
        QTest::qWait(10);
    }
    return false;
}

TEST(PreviewerWindowTest, ShowsTheRunningConversionUntilClosed) {
    test::LoadLibrariesOrDie();
    test::TempDir dir;
    const std::string clip = dir.File("clip.mp4");
    test::TestMediaSpec spec = test::H264AacMp4(3.0);
    spec.audioCodec.clear();
    test::MakeTestMedia(clip, spec);

    ui::TPreviewerWindowsInstallation previewers;
    auto engine = std::make_unique<TFFmpegVCL>();
    std::atomic<bool> ended{false}, completed{false};
    engine->SetOnTerminate([&](TCustomFFmpegVCL*, const TTerminateInfo& info) {
        if (info.Task == 0)
            completed = info.Completed;
        if (info.Task == -1)
            ended = true;
    });
    engine->SetPreview(true);
    TOutputOptions options;
    ResetOutputOptions(options);
    options.ExtraOptions = "vcodec=mpeg4\ns=160x120\nre=1"; // at the clip's own pace
    ASSERT_EQ(engine->AddTask(clip), 0);
    ASSERT_TRUE(engine->SetOutputFile(0, dir.File("out.mp4"), &options)) << engine->LastErrorText();
    engine->StartTask(1);

    QTRY_VERIFY_WITH_TIMEOUT(FindPreviewer() != nullptr, 10000);
    QPointer<ui::TPreviewerWindow> window = FindPreviewer();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(160, 120));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_FALSE(window->accessibleName().isEmpty());

    ASSERT_TRUE(WaitForCaption(window, 0.2, 0.8)) << window->windowTitle().toStdString();
    EXPECT_LT(DrawnMarker(window), 60);
    ASSERT_TRUE(WaitForCaption(window, 1.2, 1.8)) << window->windowTitle().toStdString();
    EXPECT_GT(DrawnMarker(window), 190);

    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 5000); // freed at the next picture
    QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
    EXPECT_TRUE(completed);
    EXPECT_EQ(PreviewerCount(), 0); // no window came back
}

} // namespace

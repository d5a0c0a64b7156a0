// A file that stops answering (a network share gone, a dying disk) costs a
// thread, never the window: while its reads hang, the main thread's event
// loop keeps running, the preview moves on to another row, the information
// window says that it reads and can be closed, and afterwards the program
// closes cleanly.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>

#include "UiTestSupport.h"
#include "player/FFPlay.h"
#include "support/StalledReads.h"
#include "support/TestMedia.h"
#include "ui/info/InfoWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/preview/PreviewPanel.h"
#include "ui/queue/ConversionList.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// The longest time between two ticks of a 10 ms timer on the main thread.
class TMainThreadGaps {
public:
    TMainThreadGaps() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.restart());
        });
        clock_.start();
        timer_.start(10);
    }
    qint64 LongestMs() const { return std::max(longest_, clock_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

TEST(StalledFileTest, AFileThatStopsAnsweringNeverHoldsTheWindow) {
    test::LoadLibrariesOrDie();
    test::PrivatePlaces places;
    test::FakePrompts prompts;
    test::FakeShell shell;
    test::DefaultsChooser chooser;
    ui::TMainWindowServices services;
    services.Prompts = &prompts;
    services.Shell = &shell;
    services.Chooser = &chooser;
    auto window = std::make_unique<ui::TMainWindow>(services);
    chooser.Bind(window->Queue().Chosen());
    window->show();
    fs::create_directories(places.File("src"));
    const std::string good = places.File("src/good.mp4");
    const std::string stalled = places.File("src/stalled.mp4");
    test::MakeTestMedia(good, test::H264AacMp4(2.0));
    test::MakeTestMedia(stalled, test::H264AacMp4(2.0));
    window->AddFiles({QString::fromStdString(good), QString::fromStdString(stalled)});
    ui::TPreviewPanel& panel = *window->Preview();
    TFFPlayer& player = panel.Player();
    window->List()->SelectRow(0);
    ASSERT_TRUE(panel.PreviewSettled(10000));
    ASSERT_EQ(player.FileName(), good);

    test::TStalledReads stall("stalled.mp4");
    TMainThreadGaps gaps;
    const auto pump = [] { QCoreApplication::processEvents(); };
    // The preview's open of the stalled row hangs in a read.
    window->List()->SelectRow(1);
    ASSERT_TRUE(stall.WaitForStop(10000, pump));

    // "信息" opens at once, reading on its own thread; it closes at once too.
    QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("informationButton")),
                      Qt::LeftButton);
    auto* info = window->findChild<ui::TInfoWindow*>();
    ASSERT_TRUE(info && info->isVisible());
    EXPECT_EQ(info->Value(QStringLiteral("文件格式：")), QStringLiteral("正在读取..."));
    ASSERT_TRUE(test::WaitUntil([&] { return stall.Stopped() == 2; }, 10000));
    info->reject();
    EXPECT_FALSE(info->isVisible());

    // Another row: its preview opens while the stalled reads still hang.
    window->List()->SelectRow(0);
    ASSERT_TRUE(test::WaitUntil(
        [&] { return player.FileName() == good && player.PictureShown(); }, 10000));
    EXPECT_EQ(stall.Stopped(), 2);
    EXPECT_LT(gaps.LongestMs(), 100);

    stall.Release();
    ASSERT_TRUE(panel.PreviewSettled(10000));
    window.reset();
}

} // namespace
} // namespace kx

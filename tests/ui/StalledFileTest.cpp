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
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>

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
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        clock_.start();
        timer_.start(10);
    }
    qint64 LongestMs() const { return std::max(longest_, clock_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

class StalledFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadLibrariesOrDie();
        window = test::ShowMainWindow(prompts, shell, chooser);
        fs::create_directories(places.File("src"));
    }
    std::string Clip(const std::string& name) {
        const std::string path = places.File("src/" + name);
        test::MakeTestMedia(path, test::H264AacMp4(2.0));
        return path;
    }

    test::PrivatePlaces places;
    test::FakePrompts prompts;
    test::FakeShell shell;
    test::DefaultsChooser chooser;
    std::unique_ptr<ui::TMainWindow> window;
};

TEST_F(StalledFileTest, AFileThatStopsAnsweringNeverHoldsTheWindow) {
    const std::string good = Clip("good.mp4");
    const std::string stalled = Clip("stalled.mp4");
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
    ASSERT_TRUE(
        test::WaitUntil([&] { return player.FileName() == good && player.PictureShown(); }, 10000));
    EXPECT_EQ(stall.Stopped(), 2);
    EXPECT_LT(gaps.LongestMs(), 100);

    stall.Release();
    ASSERT_TRUE(panel.PreviewSettled(10000));
    window.reset();
}

// An add that reaches a file which stops answering: the progress window
// shows with "取消", which ends the add with the rows added so far, and the
// window's event loop ran all along.
TEST_F(StalledFileTest, CancellingAnAddStuckOnAFileKeepsTheRowsSoFar) {
    const QStringList files = {QString::fromStdString(Clip("first.mp4")),
                               QString::fromStdString(Clip("stalled.mp4")),
                               QString::fromStdString(Clip("last.mp4"))};
    test::TStalledReads stall("stalled.mp4");
    // From the moment the read hangs: the main thread's gaps, then the
    // user's click once the progress window shows.
    std::optional<TMainThreadGaps> gaps;
    qint64 longestGapMs = -1;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (stall.Stopped() == 0)
            return;
        if (!gaps)
            gaps.emplace();
        auto* cancel = window->findChild<QPushButton*>(QStringLiteral("probeCancel"));
        if (cancel != nullptr && cancel->isVisible()) {
            user.stop();
            longestGapMs = gaps->LongestMs();
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    user.start(5);
    window->AddFiles(files);
    EXPECT_FALSE(user.isActive());
    ASSERT_EQ(window->Queue().RowCount(), 1);
    EXPECT_EQ(window->Queue().Row(0).SourceFile, files[0].toStdString());
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("probeCancel")), nullptr);
    EXPECT_GE(longestGapMs, 0);
    EXPECT_LT(longestGapMs, 100);
    stall.Release();
    ASSERT_TRUE(window->Preview()->PreviewSettled(10000));
}

} // namespace
} // namespace kx

// The window's parts on their own: the open-file filter list, the diagnostic
// log, the power-off command, the main-thread dispatcher and the progress cell.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "UiTestSupport.h"
#include "platform/MainThread.h"
#include "ui/mainwindow/DiagnosticLog.h"
#include "ui/mainwindow/OpenFilters.h"
#include "ui/platform/DesktopShell.h"
#include "ui/platform/UserPrompts.h"
#include "ui/queue/ProgressDelegate.h"

namespace kx {
namespace {

TEST(OpenFilters, KeepOrderAndTextsAndMatchEitherCase) {
    const QStringList filters = ui::OpenFileFilters();
    ASSERT_EQ(filters.size(), 20);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("所有支持的文件类型 (*.AVI *.avi ")));
    EXPECT_TRUE(filters[1].startsWith(QStringLiteral("所有的文件 (*.*) (*.*)")));
    EXPECT_TRUE(filters[19].startsWith(QStringLiteral("DV视频文件 (*.dv;*.dif) (")));
    for (const char* pattern : {"*.rmvb", "*.RMVB", "*.flac", "*.qt", "*.QT"})
        EXPECT_TRUE(filters[0].contains(QStringLiteral(" ") + QLatin1String(pattern))) << pattern;
    EXPECT_TRUE(filters[2].endsWith(QStringLiteral("(*.avi *.AVI)")));
}

// The log is built with room for 3 lines and given 5, so the two oldest ("a" and "b") are dropped
// and the lines run from "c" to "e".
TEST(DiagnosticLog, KeepsTheNewestLinesUpToItsCapacity) {
    ui::TDiagnosticLog log(3);
    for (const char* line : {"a", "b", "c", "d", "e"})
        log.AddLine(line);
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines().front(), "c");
    EXPECT_EQ(log.Lines().back(), "e");
    // The expected text puts the id after "#" and then the level, which for llWarning appears as
    // 4, before the message.
    EXPECT_EQ(ui::LoggerLine(4711, llWarning, "late"), "#4711.4: late");
}

TEST(PowerOff, CommandFromTheEnvironmentElseANormalPowerOff) {
    test::TempDir dir;
    const std::string marker = dir.File("powered-off");
    // The variable is cleared first so a value from the surrounding environment cannot change the
    // fallback result.
    unsetenv("KESTRIX_SHUTDOWN_COMMAND");
    EXPECT_EQ(ui::PowerOffCommand(), (QStringList{"systemctl", "poweroff"}));
    setenv("KESTRIX_SHUTDOWN_COMMAND", ("touch " + marker).c_str(), 1);
    // The environment value is split into a program and its arguments, here "touch" and the marker
    // path.
    EXPECT_EQ(ui::PowerOffCommand(), (QStringList{"touch", QString::fromStdString(marker)}));
    ui::TQtDesktopShell shell;
    // PowerOff runs the command from the environment, so the test touches a marker file instead of
    // powering off; the file may appear only after PowerOff returns, hence the wait of up to 10000
    // ms.
    EXPECT_TRUE(shell.PowerOff());
    EXPECT_TRUE(
        test::WaitUntil([&] { return QFileInfo::exists(QString::fromStdString(marker)); }, 10000));
    // Cleared again so later tests in the same process get the default command.
    unsetenv("KESTRIX_SHUTDOWN_COMMAND");
}

TEST(DesktopShell, OpensOnlyAnExistingFolder) {
    test::TempDir dir;
    test::WriteFile(dir.File("file.txt"), "x");
    ui::TQtDesktopShell shell;
    // An empty path, a missing path and a regular file all return false.
    EXPECT_FALSE(shell.OpenFolder(QString()));
    EXPECT_FALSE(shell.OpenFolder(QString::fromStdString(dir.File("missing"))));
    EXPECT_FALSE(shell.OpenFolder(QString::fromStdString(dir.File("file.txt"))));
}

TEST(Dispatcher, RunsWorkerCallsOnTheMainThreadAndPassesExceptionsBack) {
    // The rest of the test relies on a dispatcher being installed for the main thread.
    ASSERT_TRUE(HasMainThreadDispatcher());
    std::thread::id ranOn;
    bool caught = false;
    bool finished = false;
    // The worker's calls are carried out by the main thread, so the join waits until `finished`
    // has been seen; `finished` is set by the last call, so once it is true all three calls have
    // returned.
    std::thread worker([&] {
        CallInMainThread([&] { ranOn = std::this_thread::get_id(); });
        try {
            // The exception is thrown on the main thread and comes back out of this call in the
            // worker, where it is caught.
            CallInMainThread([] { throw std::runtime_error("from the main thread"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        CallInMainThread([&] { finished = true; });
    });
    EXPECT_TRUE(test::WaitUntil([&] { return finished; }, 10000));
    worker.join();
    // The test body runs on the main thread, so its id is the one the first call must have
    // recorded.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(caught);
}

// Counts the pixels of an area whose colour is near `color` (the style may shade the bar).
int CountColor(const QImage& image, const QRect& area, QColor color) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Closeness is the sum of the channel differences, and the bounds are inclusive. For
            // example, a pixel (40,120,200) against a highlight of (48,140,220) gives 8+20+20=48,
            // which is below 90 and is counted.
            const int distance = std::abs(pixel.red() - color.red()) +
                                 std::abs(pixel.green() - color.green()) +
                                 std::abs(pixel.blue() - color.blue());
            if (distance < 90)
                ++count;
        }
    return count;
}

TEST(ProgressDelegate, DrawsThePercentAsABarAndLeavesAnEmptyCellEmpty) {
    QStandardItemModel model(2, 1);
    // Row 0 is half done; row 1 holds -1, which must draw no bar at all.
    model.setData(model.index(0, 0), 50, ui::PercentRole);
    model.setData(model.index(1, 0), -1, ui::PercentRole);
    // Declared before the view so that the style is destroyed after the view that uses it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QTableView view;
    view.setStyle(fusion.get()); // the view does not own its style
    view.setModel(&model);
    // Parented to the view, so it is deleted with it.
    view.setItemDelegate(new ui::TProgressDelegate(&view));
    view.setColumnWidth(0, 200);
    view.resize(260, 120);
    view.show();
    const QImage image = view.viewport()->grab().toImage();
    const QColor highlight = view.palette().color(QPalette::Highlight);
    const QRect half = view.visualRect(model.index(0, 0));
    // The strips stop 20 px short of the cell's middle on both sides, so the end of a 50% bar
    // falls in neither. For a 200 px cell at x=0, the left strip is 80 px wide from x=4, and the
    // right strip starts at 99+20=119 and is 76 px wide.
    const QRect left(half.left() + 4, half.top() + 4, half.width() / 2 - 20, half.height() - 8);
    const QRect right(half.center().x() + 20, half.top() + 4, half.width() / 2 - 24,
                      half.height() - 8);
    // Only a third of the left strip must match, which leaves room for the style's shading and
    // borders.
    EXPECT_GT(CountColor(image, left, highlight), left.width() * left.height() / 3);
    EXPECT_EQ(CountColor(image, right, highlight), 0);
    EXPECT_EQ(CountColor(image, view.visualRect(model.index(1, 0)), highlight), 0);
}

// The real message boxes: answered by pressing a button of the box that is open.
TEST(QtPrompts, TheStopQuestionIsAnOkCancelBoxThatTellsWhichWasPressed) {
    QWidget parent;
    ui::TQtUserPrompts prompts(&parent);
    // Cancel is tried first, then Ok, and each time the result must tell which one was pressed.
    for (QMessageBox::StandardButton press : {QMessageBox::Cancel, QMessageBox::Ok}) {
        QString seenText, seenCaption;
        // The zero-delay timer is queued before ConfirmOkCancel blocks, so it fires inside the
        // box's own modal loop, when the box is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seenText = box->text();
            seenCaption = box->windowTitle();
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
            box->button(press)->click();
        });
        const bool ok = prompts.ConfirmOkCancel(QStringLiteral("您确实要终止目前的转换工作吗？"),
                                                QStringLiteral("提示信息"));
        EXPECT_EQ(ok, press == QMessageBox::Ok);
        EXPECT_EQ(seenText, QStringLiteral("您确实要终止目前的转换工作吗？"));
        EXPECT_EQ(seenCaption, QStringLiteral("提示信息"));
    }
}

} // namespace
} // namespace kx

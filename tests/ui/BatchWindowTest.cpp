// The main window with real conversions of generated clips: adding files,
// the list commands, a batch to its end, pause and resume, stop with its
// question, failures, the after-all action and the existing-file naming.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QLabel>
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "UiTestSupport.h"
#include "engine/FFmpegVCL.h"
#include "engine/WorkFiles.h"
#include "engine/detail/OutputWriting.h"
#include "platform/IniFile.h"
#include "probe/AVProbe.h"
#include "support/TestMedia.h"
#include "ui/mainwindow/MainToolBar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/queue/ConversionList.h"
#include "ui/queue/QueueListModel.h"
#include "app/queue/SizeEstimate.h"
#include "ui/startup/Startup.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Presses "暂停" at the first progress report. A report holds its worker until the
// main thread has taken it, so the task cannot end before the pause, however fast
// the machine.
class PauseAtFirstReport : public IQueueObserver {
public:
    explicit PauseAtFirstReport(QAction* pause) : pause_(pause) {}
    // Only progress reports count, and only while "暂停" is enabled: once paused the action is
    // disabled, so later reports trigger nothing.
    void RowChanged(int, bool progress) override {
        if (progress && pause_->isEnabled())
            pause_->trigger();
    }

private:
    // Not owned; the observer must be removed from the queue before the toolbar goes away.
    QAction* pause_;
};

// Each test gets its own private folders, an output folder recorded in the settings file, and fake
// prompts, shell and chooser that record what the window asks and does instead of showing dialogs
// or touching the system.
class BatchWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadLibrariesOrDie();
        // Source("") is the src folder itself, created so clips can be written into it.
        fs::create_directories(Source(""));
        fs::create_directories(output);
        // Written before the window is shown, so the output folder is already in the settings when
        // the window starts.
        TIniFile(places.SettingsFile()).WriteString("OutPath", "OutPath", output);
        window = test::ShowMainWindow(prompts, shell, chooser);
        // Reports come early, so that even a short clip is caught under way.
        window->Queue().Engine().SetProgressInterval(100);
    }
    // The window goes first, while the fakes and folders it refers to still exist.
    void TearDown() override { window.reset(); }

    std::string Source(const std::string& name) { return places.File("src/" + name); }
    // Generates a clip of the given kind at src/name and returns its full path.
    std::string Clip(const std::string& name, test::TestMediaSpec spec) {
        const std::string path = Source(name);
        test::MakeTestMedia(path, spec);
        return path;
    }
    // Goes through the window's own AddFiles, so files are added in the order given, as a user's
    // add would add them.
    void Add(std::initializer_list<std::string> files) {
        QStringList list;
        for (const std::string& file : files)
            list << QString::fromStdString(file);
        window->AddFiles(list);
    }
    // Reads the display text through the view's model, so the tests check what the list shows
    // rather than the queue's data.
    QString Cell(int row, ui::TListColumn column) {
        QAbstractItemModel* model = window->List()->View()->model();
        return model->data(model->index(row, column)).toString();
    }
    QString State(int row) { return Cell(row, ui::lcState); }
    TBatchPhase Phase() { return window->Queue().Phase(); }
    ui::TMainToolBar& Bar() { return *window->ToolBar(); }
    // Defaults to one minute; returns false on timeout, so callers wrap it in ASSERT_TRUE.
    bool WaitForIdle(int timeoutMs = 60000) {
        return test::WaitUntil([&] { return Phase() == bpIdle; }, timeoutMs);
    }
    // Starts the batch and holds it paused at its first progress report, the
    // conversion of row 0 under way.
    bool StartAndHold() {
        // The observer lives on this stack frame, so it is removed below before the function
        // returns.
        PauseAtFirstReport hold(Bar().Pause());
        window->Queue().AddObserver(&hold);
        Bar().Start()->trigger();
        // The phase leaves bpRunning either through the pause (bpPaused) or because the batch
        // ended first (bpIdle); only the first makes this return true.
        test::WaitUntil([&] { return Phase() != bpRunning; });
        window->Queue().RemoveObserver(&hold);
        return Phase() == bpPaused;
    }
    // Starts the batch and resumes it after the hold: row 0 runs, far from its end.
    bool StartAndCatchRunning() {
        if (!StartAndHold())
            return false;
        // While paused, "转换" resumes the batch rather than starting a new one.
        Bar().Start()->trigger(); // resumes
        // Row 0 was caught at its first report, 100 ms into a clip of several seconds, so it is
        // still running well before its end.
        return Phase() == bpRunning;
    }
    // As the tests use it, index 0 leaves the batch's end without an action and index 1 powers
    // off; without a call the window opens the output folder.
    void ChooseAfterAll(int index) {
        window->findChild<QComboBox*>(QStringLiteral("afterAllChoice"))->setCurrentIndex(index);
    }

    // Declared before output, which is initialised from it.
    test::PrivatePlaces places;
    const std::string output = places.File("out");
    test::FakePrompts prompts;
    test::FakeShell shell;
    test::DefaultsChooser chooser;
    // Declared last, so it is also destroyed before the fakes it was given.
    std::unique_ptr<ui::TMainWindow> window;
};

// The after-all action is left at its default here, so the end of the batch opens the output
// folder exactly once.
TEST_F(BatchWindowTest, TwoFilesConvertToTheirEndAndTheOutputFolderOpens) {
    const std::string a = Clip("a.mp4", test::H264AacMp4(2.0));
    const std::string b = Clip("b.avi", test::Mpeg4Mp3Avi(2.0));
    Add({a, b});
    ASSERT_EQ(window->Queue().RowCount(), 2);
    EXPECT_EQ(Cell(0, ui::lcNumber), "1");
    EXPECT_EQ(Cell(0, ui::lcSource).toStdString(), a);
    EXPECT_EQ(Cell(1, ui::lcSource).toStdString(), b);
    EXPECT_EQ(Cell(1, ui::lcSourceKind), "AVI");
    // The AVI source still targets MP4, so b.avi ends as b.mp4 in the output folder.
    EXPECT_EQ(Cell(1, ui::lcTargetKind), "MP4");
    EXPECT_EQ(Cell(0, ui::lcCurrentTime), "0");
    EXPECT_EQ(Cell(0, ui::lcProgress), "");
    EXPECT_EQ(State(0), "准备");
    EXPECT_TRUE(Bar().Start()->isEnabled());
    EXPECT_TRUE(Bar().Clear()->isEnabled());

    // While the batch runs, adding and starting are refused and only stopping is offered.
    Bar().Start()->trigger();
    EXPECT_FALSE(Bar().Add()->isEnabled());
    EXPECT_FALSE(Bar().Start()->isEnabled());
    EXPECT_TRUE(Bar().Stop()->isEnabled());
    ASSERT_TRUE(WaitForIdle());
    for (int row : {0, 1}) {
        EXPECT_EQ(State(row), "完成");
        EXPECT_EQ(Cell(row, ui::lcProgress), "100%");
    }
    // After a finished row the time cell keeps its last value, followed by the seconds suffix.
    EXPECT_TRUE(Cell(0, ui::lcCurrentTime).endsWith(QStringLiteral("   (秒)")));
    EXPECT_TRUE(fs::file_size(output + "/a.mp4") > 0);
    EXPECT_TRUE(fs::file_size(output + "/b.mp4") > 0);
    EXPECT_TRUE(Bar().Add()->isEnabled());
    EXPECT_TRUE(Bar().Start()->isEnabled());
    EXPECT_FALSE(Bar().Pause()->isEnabled());
    EXPECT_FALSE(Bar().Stop()->isEnabled());
    // Opening the folder can come after the phase is idle, so it is waited for separately.
    ASSERT_TRUE(test::WaitUntil([&] { return !shell.folders.isEmpty(); }, 5000));
    EXPECT_EQ(shell.folders, QStringList{QString::fromStdString(output)});
    // No message at all means no row failed.
    EXPECT_TRUE(prompts.messages.empty());
}

// Before a batch starts, its estimated outputs are set against the output
// folder's free space: when they will not fit, the user is asked, with both
// figures, and "取消" leaves the batch unstarted.
TEST_F(BatchWindowTest, ABatchThatWillNotFitAsksBeforeItStarts) {
    // Captured by reference, so later changes to freeBytes change what the window reads as the
    // output folder's free space.
    int64_t freeBytes = 1000;
    // Replacing the window destroys the one made in SetUp; the new one takes its free space from
    // the lambda.
    window = test::ShowMainWindow(prompts, shell, chooser,
                                  [&freeBytes](const std::string&) { return freeBytes; });
    Add({Clip("a.mp4", test::H264AacMp4(2.0))});
    const int64_t needed = window->Queue().EstimatedBatchBytes();
    // A two-second clip must need more than 100 kB and less than 1 MB, so the estimate cannot be
    // zero or absurd.
    EXPECT_GT(needed, 100000); // two seconds at the profile's bit rates
    EXPECT_LT(needed, 1000000);

    // First answer "取消": the question is asked once, the phase stays idle and the row stays "准备".
    prompts.confirm = [] { return false; };
    Bar().Start()->trigger();
    ASSERT_EQ(prompts.confirmations.size(), 1u);
    EXPECT_EQ(prompts.confirmations[0].Caption, QStringLiteral("提示"));
    const QString text = prompts.confirmations[0].Text;
    // The question must name both figures: the estimated need, formatted by SizeText, and the free
    // space of 1000 bytes.
    EXPECT_TRUE(text.contains(QString::fromStdString(SizeText(needed)))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1000 字节"))) << text.toStdString();
    EXPECT_EQ(Phase(), bpIdle);
    EXPECT_EQ(State(0), "准备");

    // Answering yes starts the batch despite the shortage; that is the second question.
    prompts.confirm = [] { return true; }; // start anyway
    Bar().Start()->trigger();
    EXPECT_EQ(prompts.confirmations.size(), 2u);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(State(0), "完成");

    // 1 << 40 is about 1.1 TB, far beyond the estimate, so the count of questions stays at 2.
    freeBytes = int64_t{1} << 40; // it fits: nothing is asked
    Bar().Start()->trigger();
    EXPECT_EQ(prompts.confirmations.size(), 2u);
    ASSERT_TRUE(WaitForIdle());
}

TEST_F(BatchWindowTest, PauseHoldsTheRunningRowAndResumeFinishesIt) {
    // A 20-second clip is long enough to be caught and held under way.
    Add({Clip("long.mp4", test::H264AacMp4(20.0))});
    // With no action at the end, the empty shell.folders check below proves the action was chosen,
    // not merely late.
    ChooseAfterAll(0);
    ASSERT_TRUE(StartAndHold()); // through "暂停"
    EXPECT_EQ(State(0), "暂停");
    // The batch's time left in the status bar, the row's in its last column.
    const auto* timeLeft = window->findChild<QLabel*>(QStringLiteral("batchTimeLeft"));
    ASSERT_NE(timeLeft, nullptr);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^剩余时间：\\d\\d:\\d\\d$"))
                    .match(timeLeft->text())
                    .hasMatch())
        << timeLeft->text().toStdString();
    // Minutes and seconds, optionally followed by a speed factor, e.g. "00:12   1.25x".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d( +\\d+\\.\\d\\dx)?$"))
                    .match(Cell(0, ui::lcTimeLeft))
                    .hasMatch())
        << Cell(0, ui::lcTimeLeft).toStdString();
    EXPECT_TRUE(Bar().Start()->isEnabled());
    EXPECT_FALSE(Bar().Pause()->isEnabled());
    EXPECT_TRUE(Bar().Stop()->isEnabled());
    // While the run lasts the output is written under its work name.
    const std::string out = output + "/long.mp4";
    const std::string work = FirstWorkName(out);
    // Writes already in flight when the pause came land within these 300 ms; after that the size
    // must stay the same for a full second.
    test::RunEventsFor(300); // what was under way when the pause came is written
    const auto heldSize = fs::file_size(work);
    test::RunEventsFor(1000);
    EXPECT_EQ(fs::file_size(work), heldSize);
    // While paused, nothing exists under the final name, only under the work name.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(State(0), "暂停");

    Bar().Start()->trigger(); // resumes
    EXPECT_FALSE(Bar().Start()->isEnabled());
    EXPECT_TRUE(Bar().Pause()->isEnabled());
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(State(0), "完成");
    EXPECT_EQ(Cell(0, ui::lcTimeLeft), "");
    EXPECT_EQ(timeLeft->text(), "");
    // After the resume the finished file is larger than the work file was at the pause.
    EXPECT_GT(fs::file_size(out), heldSize);
    EXPECT_TRUE(shell.folders.isEmpty()); // "无任何操作"
}

TEST_F(BatchWindowTest, StopConfirmedLeavesStoppedRowsAndAValidPartialFile) {
    Add({Clip("one.mp4", test::H264AacMp4(20.0)), Clip("two.mp4", test::H264AacMp4(2.0))});
    // Row 0 (20 s) is under way and row 1 (2 s) has not started.
    ASSERT_TRUE(StartAndCatchRunning());
    Bar().Stop()->trigger();
    // The stop goes through, so the fake confirms unless told otherwise; the question is asked
    // once.
    ASSERT_EQ(prompts.confirmations.size(), 1u);
    EXPECT_EQ(prompts.confirmations[0].Text, QStringLiteral("您确实要终止目前的转换工作吗？"));
    EXPECT_EQ(prompts.confirmations[0].Caption, QStringLiteral("提示信息"));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(State(0), "停止");
    EXPECT_EQ(State(1), "准备");
    TAVProbe probe;
    // The partial output stands under its final name and opens as media.
    EXPECT_TRUE(probe.Open(output + "/one.mp4")) << probe.LastError();
    // Row 1 never started, so it left no output and keeps "准备".
    EXPECT_FALSE(fs::exists(output + "/two.mp4"));
    // The after-all action runs after a stopped batch too.
    ASSERT_TRUE(test::WaitUntil([&] { return shell.folders.size() == 1; }, 5000));
}

// Records whether "转换" could be pressed while the stopped tasks end.
class StartButtonWatch : public IQueueObserver {
public:
    // Not owned; the watch is removed from the queue before the test ends.
    explicit StartButtonWatch(QAction* start) : start_(start) {}
    // Called as each stopped row ends; |= keeps any moment at which "转换" was enabled.
    void RowEnded(int, const TTerminateInfo&) override { enabledDuringStop |= start_->isEnabled(); }
    bool enabledDuringStop = false;

private:
    QAction* start_;
};

TEST_F(BatchWindowTest, StopWhilePausedDisablesStartAtOnceAndEndsPausedRowsStopped) {
    Add({Clip("one.mp4", test::H264AacMp4(20.0))});
    // This action must run after a stopped batch as well, counted in shell.powerOffs.
    ChooseAfterAll(1);           // "直接关闭计算机", also after a stop
    ASSERT_TRUE(StartAndHold()); // through "暂停"
    // While paused "转换" is enabled as the resume; the stop must disable it before the paused rows
    // end.
    ASSERT_TRUE(Bar().Start()->isEnabled());
    StartButtonWatch watch(Bar().Start());
    window->Queue().AddObserver(&watch);
    Bar().Stop()->trigger();
    ASSERT_TRUE(WaitForIdle());
    window->Queue().RemoveObserver(&watch);
    // "转换" was never enabled while the stopped rows were ending.
    EXPECT_FALSE(watch.enabledDuringStop);
    EXPECT_EQ(State(0), "停止");
    ASSERT_TRUE(test::WaitUntil([&] { return shell.powerOffs == 1; }, 5000));
    // Once idle, starting is possible again.
    EXPECT_TRUE(Bar().Start()->isEnabled());
}

TEST_F(BatchWindowTest, CancelledStopLetsTheBatchFinish) {
    Add({Clip("a.mp4", test::H264AacMp4(12.0))});
    // Every question is answered "取消", so the stop is refused and the batch runs on to "完成".
    prompts.confirm = [] { return false; };
    ASSERT_TRUE(StartAndCatchRunning());
    Bar().Stop()->trigger();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(State(0), "完成");
}

// The batch ends while the question is open: answering OK afterwards stops nothing.
TEST_F(BatchWindowTest, ABatchThatEndsDuringTheStopQuestionIsLeftAsItEnded) {
    Add({Clip("a.mp4", test::H264AacMp4(12.0))});
    // The answer waits inside the question until the batch has ended, then confirms, so the stop
    // comes after the end.
    prompts.confirm = [&] {
        EXPECT_TRUE(WaitForIdle());
        return true;
    };
    ASSERT_TRUE(StartAndCatchRunning());
    Bar().Stop()->trigger();
    // Right after the stop returns, the batch is idle and the row keeps "完成", not "停止".
    EXPECT_EQ(Phase(), bpIdle);
    EXPECT_EQ(State(0), "完成");
    ASSERT_TRUE(test::WaitUntil([&] { return shell.folders.size() == 1; }, 5000));
    // A further 200 ms must not bring a second opening of the folder.
    test::RunEventsFor(200);
    EXPECT_EQ(shell.folders.size(), 1);
}

TEST_F(BatchWindowTest, AFailedRowShowsFailedWithItsMessageAndTheOthersComplete) {
    const std::string gone = Clip("gone.mp4", test::H264AacMp4(2.0));
    const std::string kept = Clip("kept.mp4", test::H264AacMp4(2.0));
    Add({gone, kept});
    // The source is removed after its row was added, so row 0 fails when its turn comes and row 1
    // still converts.
    fs::remove(gone);
    Bar().Start()->trigger();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(State(0), "失败");
    EXPECT_EQ(State(1), "完成");
    QAbstractItemModel* model = window->List()->View()->model();
    // The failure's reason is kept as the tooltip of the state cell.
    const QString reason = model->data(model->index(0, ui::lcState), Qt::ToolTipRole).toString();
    EXPECT_FALSE(reason.isEmpty());
    window->List()->SelectRow(0);
    // Selecting the failed row shows the same reason in the status bar.
    EXPECT_EQ(window->statusBar()->currentMessage(), reason);
    // A warning under the program's title follows the batch's end, so it is waited for.
    ASSERT_TRUE(test::WaitUntil([&] { return !prompts.messages.empty(); }, 5000));
    EXPECT_EQ(prompts.messages[0].Caption, QStringLiteral("KestrixPSP视频转换器"));
    EXPECT_EQ(prompts.messages[0].Icon, ui::TPromptIcon::Warning);
}

TEST_F(BatchWindowTest, NewNamesNeverOverwriteAnExistingFile) {
    const std::string source = Clip("a.avi", test::Mpeg4Mp3Avi(2.0));
    // Both a.mp4 and a(New_1).mp4 are taken, so the new output must go on to a(New_2).mp4.
    test::WriteFile(output + "/a.mp4", "keep me");
    test::WriteFile(output + "/a(New_1).mp4", "keep me too");
    Add({source});
    Bar().Start()->trigger();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(State(0), "完成");
    EXPECT_EQ(test::ReadFile(output + "/a.mp4"), "keep me");
    EXPECT_EQ(test::ReadFile(output + "/a(New_1).mp4"), "keep me too");
    // More than 1000 bytes shows real media, not one of the short text files.
    EXPECT_GT(fs::file_size(output + "/a(New_2).mp4"), 1000u);
}

// "转换" clears the output folder of work files whose writers are gone, of any
// output; a work file of a live run (this process) stays.
TEST_F(BatchWindowTest, StartingABatchRemovesStaleWorkFilesOfTheOutputFolder) {
    TProcessTag gone = OwnProcessTag();
    // Same process id but a different start time, so the tag reads as a process that is gone.
    gone.StartTicks += 1; // this process's id, taken by a later process
    // Named for other.mkv, an output not in this batch, to show the clean-up is not limited to the
    // batch's own outputs.
    const std::string stale = WorkFileName(output + "/other.mkv", gone, 0);
    const std::string live = WorkFileName(output + "/other.mkv", OwnProcessTag(), 0);
    test::WriteFile(stale, "left by a killed run");
    test::WriteFile(live, "being written");
    Add({Clip("a.mp4", test::H264AacMp4(1.0))});
    // Adding files removes nothing; only "转换" clears stale work files.
    EXPECT_TRUE(fs::exists(stale)); // adding removes nothing
    Bar().Start()->trigger();
    // The stale file is gone as soon as the trigger returns, before any conversion ends.
    EXPECT_FALSE(fs::exists(stale));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(State(0), "完成");
    // The work file tagged with this process is left as it was.
    EXPECT_EQ(test::ReadFile(live), "being written");
    bool logged = false;
    for (const std::string& line : window->DiagnosticLog().Lines())
        logged = logged || line.find(StaleWorkFileRemoved + stale) != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(BatchWindowTest, ListCommandsMoveRemoveAndClearRowsWithTheirJobs) {
    const std::string a = Clip("a.mp4", test::H264AacMp4(1.0));
    const std::string b = Clip("b.mp4", test::H264AacMp4(1.0));
    const std::string c = Clip("c.mp4", test::H264AacMp4(1.0));
    Add({a, b, c});
    ASSERT_EQ(window->Queue().RowCount(), 3);
    auto* list = window->List();
    auto click = [&](const char* name) {
        QTest::mouseClick(window->findChild<QAbstractButton*>(QString::fromLatin1(name)),
                          Qt::LeftButton);
    };
    list->SelectRow(0);
    // Moving the first row up changes nothing.
    click("moveUpButton");
    EXPECT_EQ(Cell(0, ui::lcSource).toStdString(), a);
    list->SelectRow(2);
    // Moving the last row down changes nothing.
    click("moveDownButton");
    EXPECT_EQ(Cell(2, ui::lcSource).toStdString(), c);
    list->SelectRow(0);
    // Row 0 (a) moves below b, giving b, a, c, and the selection follows a to row 1.
    click("moveDownButton");
    EXPECT_EQ(Cell(0, ui::lcSource).toStdString(), b);
    EXPECT_EQ(Cell(1, ui::lcSource).toStdString(), a);
    EXPECT_EQ(list->SelectedRow(), 1);

    // Removing row 0 takes b away; the numbers are renumbered 1 and 2 and, with no selection left,
    // Remove is disabled.
    list->SelectRow(0);
    EXPECT_TRUE(Bar().Remove()->isEnabled());
    click("listRemoveButton");
    ASSERT_EQ(window->Queue().RowCount(), 2);
    EXPECT_EQ(Cell(0, ui::lcNumber), "1");
    EXPECT_EQ(Cell(1, ui::lcNumber), "2");
    EXPECT_EQ(Cell(0, ui::lcSource).toStdString(), a);
    EXPECT_FALSE(Bar().Remove()->isEnabled());

    // The batch converts only a and c: b's job went with its row.
    Bar().Start()->trigger();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(fs::exists(output + "/a.mp4"));
    EXPECT_TRUE(fs::exists(output + "/c.mp4"));
    EXPECT_FALSE(fs::exists(output + "/b.mp4"));

    // Clearing the list disables both starting and clearing.
    click("listClearButton");
    EXPECT_EQ(window->Queue().RowCount(), 0);
    EXPECT_FALSE(Bar().Start()->isEnabled());
    EXPECT_FALSE(Bar().Clear()->isEnabled());
}

TEST_F(BatchWindowTest, DroppedFilesAndCommandLineFilesTakeTheAddPath) {
    const std::string a = Clip("a.mp4", test::H264AacMp4(1.0));
    const std::string b = Clip("b.mp4", test::H264AacMp4(1.0));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)),
                  QUrl::fromLocalFile(QString::fromStdString(b))});
    QWidget* viewport = window->List()->View()->viewport();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    // The drop is only delivered to a view that accepted the drag's entry.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    ASSERT_EQ(window->Queue().RowCount(), 2);
    EXPECT_EQ(Cell(0, ui::lcSource).toStdString(), a);
    EXPECT_EQ(Cell(1, ui::lcSource).toStdString(), b);
    // Rows are added in the URLs' order and the last added row is selected.
    EXPECT_EQ(window->List()->SelectedRow(), 1);

    const fs::path before = fs::current_path();
    // The working folder is switched to src so the relative "a.mp4" resolves; the first argument
    // is the program's name and is skipped.
    fs::current_path(Source(""));
    const QStringList named = ui::FilesFromArguments({"kestrix", "a.mp4"});
    // Restored at once, so later tests keep the original working folder.
    fs::current_path(before);
    EXPECT_EQ(named, QStringList{QString::fromStdString(a)});
    window->AddFiles(named);
    EXPECT_EQ(window->Queue().RowCount(), 3);
}

// "kestrix a.mp4 typo.mp4 folder b.mp4": the missing name and the folder are
// named once, the files around them added in order.
TEST_F(BatchWindowTest, CommandLineNamesThatCannotBeAddedAreSkippedAndNamedOnce) {
    const std::string a = Clip("a.mp4", test::H264AacMp4(0.5));
    const std::string b = Clip("b.mp4", test::H264AacMp4(0.5));
    fs::create_directories(Source("folder"));
    const fs::path before = fs::current_path();
    fs::current_path(Source(""));
    const QStringList named =
        ui::FilesFromArguments({"kestrix", "a.mp4", "typo.mp4", "folder", "b.mp4"});
    fs::current_path(before);
    // The message comes when the add's progress has gone: under it, it could not be answered.
    bool underProgress = false;
    // Records whether the add's progress dialog still exists when the message is shown.
    prompts.onMessage = [&] {
        underProgress =
            underProgress || window->findChild<QProgressDialog*>(QStringLiteral("probeProgress"));
    };
    window->AddFiles(named);
    prompts.onMessage = nullptr;
    EXPECT_FALSE(underProgress);
    ASSERT_EQ(window->Queue().RowCount(), 2);
    EXPECT_EQ(Cell(0, ui::lcSource).toStdString(), a);
    EXPECT_EQ(Cell(1, ui::lcSource).toStdString(), b);
    ASSERT_EQ(prompts.messages.size(), 1u);
    // One message lists each skipped name in argument order, with its own reason.
    EXPECT_EQ(prompts.messages[0].Text.toStdString(), "以下文件没有添加：\n" + Source("typo.mp4") +
                                                          "：文件不存在\n" + Source("folder") +
                                                          "：这是一个文件夹，不是文件");

    // Only names that cannot be added: no chooser, no row, one message.
    window->AddFiles({QString::fromStdString(Source("gone.mp4"))});
    EXPECT_EQ(window->Queue().RowCount(), 2);
    EXPECT_EQ(prompts.messages.size(), 2u);
}

// A dropped folder adds the media files directly in it, whatever the case of
// their extension, in name order; a folder with none is named.
TEST_F(BatchWindowTest, ADroppedFolderAddsItsMediaFilesInNameOrder) {
    const std::string folder = Source("clips");
    fs::create_directories(folder + "/inner");
    fs::create_directories(Source("empty"));
    const std::string model = Clip("model.mp4", test::H264AacMp4(0.5));
    // The folder holds 10.mp4, 9.MP4, b.mkv, a subfolder entry and a hidden file, plus notes.txt.
    for (const char* name : {"10.mp4", "9.MP4", "b.mkv", "inner/deep.mp4", ".hidden.mp4"})
        fs::copy_file(model, folder + "/" + name);
    test::WriteFile(folder + "/notes.txt", "not media");
    const std::string single = Clip("single.mp4", test::H264AacMp4(0.5));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(single)),
                  QUrl::fromLocalFile(QString::fromStdString(Source("empty"))),
                  QUrl::fromLocalFile(QString::fromStdString(folder))});
    QWidget* viewport = window->List()->View()->viewport();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    std::vector<std::string> sources;
    for (int row = 0; row < window->Queue().RowCount(); ++row)
        sources.push_back(Cell(row, ui::lcSource).toStdString());
    const std::string in = folder + "/";
    EXPECT_EQ(sources,
              (std::vector<std::string>{single, in + "9.MP4", in + "10.mp4", in + "b.mkv"}));
    ASSERT_EQ(prompts.messages.size(), 1u);
    // Only the empty folder is named.
    EXPECT_EQ(prompts.messages[0].Text.toStdString(),
              "以下文件没有添加：\n" + Source("empty") + "：文件夹中没有可添加的音频或视频文件");
}

TEST_F(BatchWindowTest, AddOneFileStoresTheChosenFileAsAReadyRowAndSelectsIt) {
    // The fake file dialog answers with this one file.
    prompts.files = {QString::fromStdString(Clip("one.mkv", test::H264AacMkv(1.0)))};
    Bar().AddOneFile()->trigger();
    ASSERT_EQ(window->Queue().RowCount(), 1);
    EXPECT_EQ(State(0), "准备");
    EXPECT_EQ(Cell(0, ui::lcSourceKind), "MKV");
    EXPECT_EQ(window->List()->SelectedRow(), 0);
    EXPECT_TRUE(Bar().Remove()->isEnabled());
    EXPECT_TRUE(Bar().Start()->isEnabled());
    bool stored = false;
    for (const std::string& line : window->DiagnosticLog().Lines())
        stored = stored || line == "装入成功.";
    EXPECT_TRUE(stored);
}

// The add runs on the main thread; between files it shows how far it got and
// lets the window paint and its timers run.
TEST_F(BatchWindowTest, AddingManyFilesShowsProgressAndKeepsTheWindowResponsive) {
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << QString::fromStdString(
            Clip("f" + std::to_string(i) + ".mp4", test::H264AacMp4(0.5)));
    int ticks = 0;
    bool sawProgress = false;
    QTimer timer;
    // An interval of 0 fires each time the event loop runs, so ticks counts event processing
    // during the add.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("probeProgress")))
            sawProgress = sawProgress || progress->maximum() == 6;
    });
    timer.start();
    // The progress comes after the chooser: over it, it would take its input.
    bool chooserUnderProgress = true;
    // Records whether the progress dialog already exists when the chooser runs.
    chooser.OnRun = [&] {
        chooserUnderProgress =
            window->findChild<QProgressDialog*>(QStringLiteral("probeProgress")) != nullptr;
    };
    window->AddFiles(files);
    timer.stop();
    chooser.OnRun = nullptr;
    EXPECT_FALSE(chooserUnderProgress);
    ASSERT_EQ(window->Queue().RowCount(), 6);
    EXPECT_EQ(Cell(0, ui::lcSource), files[0]);
    EXPECT_EQ(Cell(5, ui::lcSource), files[5]);
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(sawProgress);
    // After the add the progress dialog is gone.
    EXPECT_EQ(window->findChild<QProgressDialog*>(QStringLiteral("probeProgress")), nullptr);
    EXPECT_TRUE(Bar().Add()->isEnabled());
}

// "取消" in the progress window ends the add: the rows added so far stay.
TEST_F(BatchWindowTest, CancellingAnAddKeepsTheRowsAddedSoFar) {
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << QString::fromStdString(
            Clip("f" + std::to_string(i) + ".mp4", test::H264AacMp4(0.5)));
    struct CancelAtSecondRow : IQueueObserver {
        ui::TMainWindow* window = nullptr;
        bool cancelled = false;
        // Cancels once, while row 1 is being added, through the dialog's button named "取消".
        void RowAdded(int row) override {
            auto* cancel = window->findChild<QPushButton*>(QStringLiteral("probeCancel"));
            if (row == 1 && cancel != nullptr && !cancelled) {
                EXPECT_EQ(cancel->accessibleName(), QStringLiteral("取消"));
                cancel->click();
                cancelled = true;
            }
        }
    } canceller;
    canceller.window = window.get();
    window->Queue().AddObserver(&canceller);
    window->AddFiles(files);
    window->Queue().RemoveObserver(&canceller);
    EXPECT_TRUE(canceller.cancelled);
    // The two rows added before the cancel stay; the other four files are not added.
    ASSERT_EQ(window->Queue().RowCount(), 2);
    EXPECT_EQ(Cell(0, ui::lcSource), files[0]);
    EXPECT_EQ(Cell(1, ui::lcSource), files[1]);
    EXPECT_EQ(window->findChild<QProgressDialog*>(QStringLiteral("probeProgress")), nullptr);
    EXPECT_TRUE(Bar().Add()->isEnabled());
}

TEST_F(BatchWindowTest, ClosingDuringABatchStopsItWithoutAQuestion) {
    Add({Clip("long.mp4", test::H264AacMp4(20.0))});
    // Row 0 is under way with most of its 20 seconds ahead.
    ASSERT_TRUE(StartAndCatchRunning());
    window->close();
    EXPECT_TRUE(prompts.confirmations.empty());
    // Closing asks nothing and has stopped the batch by the time close returns.
    EXPECT_EQ(Phase(), bpIdle);
    TAVProbe probe;
    // The partial output stands under its final name and opens as media.
    EXPECT_TRUE(probe.Open(output + "/long.mp4")) << probe.LastError();
    test::RunEventsFor(200);
    // The default action would open the folder; after 200 ms nothing was opened.
    EXPECT_TRUE(shell.folders.isEmpty()); // the window no longer follows the queue
}

} // namespace
} // namespace kx

// Batch control of the main window: "转换" starts or resumes, "暂停", "停止"
// with its question, the ends of the tasks and of the batch, and the action
// chosen for the end of the batch.
#include <QLabel>
#include <QMetaObject>
#include <QTimer>

#include "app/queue/SizeEstimate.h"
#include "app/queue/TimeLeft.h"
#include "engine/WorkFiles.h"
#include "platform/AppSettings.h"
#include "ui/mainwindow/MainTexts.h"
#include "ui/mainwindow/MainToolBar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/SettingsBox.h"
#include "ui/platform/DesktopShell.h"
#include "ui/platform/UserPrompts.h"

namespace kx::ui {
namespace {

// Sets a flag for a scope.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = before_; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
    bool before_;
};

} // namespace

void TMainWindow::StartOrResume() {
    if (queue_->Phase() == kx::bpPaused) {
        queue_->Resume();
        return;
    }
    if (queue_->Phase() != kx::bpIdle || adding_)
        return;
    TFlagScope busy(busy_);
    kx::TBatchSettings settings;
    settings.OutputFolder = settingsBox_->OutputFolder().toStdString();
    settings.ExistingFile = settingsBox_->ExistingFileChoice();
    settings.SimultaneousFiles = 1;   // the simultaneous-files choice is fixed at "1个文件"
    settings.Priority = kx::tpNormal; // the CPU-usage choice is fixed at "正常转换"
    settings.CodecThreads = kx::ReadCodecThreads(settings_);
    settings.Log = &log_;
    if (!OutputFitsOrStartAnyway(settings.OutputFolder))
        return;
    queue_->Start(settings);
    // Work files that killed runs left in the output folder go, each noted by
    // the logger. After the start, whose rebuild clears the log: the batch's
    // own work files belong to this live process and stay.
    kx::RemoveStaleWorkFiles(settings.OutputFolder);
    UpdateControls();
}

bool TMainWindow::OutputFitsOrStartAnyway(const std::string& folder) {
    const int64_t needed = queue_->EstimatedBatchBytes();
    const int64_t free = freeSpace_(folder);
    if (free < 0 || needed <= free)
        return true;
    const QString text = QString::fromUtf8(text::OutputWillNotFit)
                             .arg(QString::fromStdString(kx::SizeText(needed)),
                                  QString::fromStdString(kx::SizeText(free)));
    return prompts_->ConfirmOkCancel(text, QString::fromUtf8(text::CaptionHint));
}

void TMainWindow::PauseBatch() {
    if (queue_->Phase() == kx::bpRunning)
        queue_->Pause();
}

// The batch may end while the question is open: it is looked at again after.
void TMainWindow::StopBatch() {
    if (queue_->Phase() != kx::bpRunning && queue_->Phase() != kx::bpPaused)
        return;
    TFlagScope busy(busy_);
    if (!prompts_->ConfirmOkCancel(QString::fromUtf8(text::ConfirmStop),
                                   QString::fromUtf8(text::CaptionHintInfo)))
        return;
    if (queue_->Phase() != kx::bpRunning && queue_->Phase() != kx::bpPaused)
        return;
    // Nothing may start while the tasks are stopping, "转换" of a paused batch included.
    toolBar_->Start()->setEnabled(false);
    toolBar_->Pause()->setEnabled(false);
    toolBar_->Stop()->setEnabled(false);
    queue_->Stop();
    UpdateControls();
}

void TMainWindow::PhaseChanged(kx::TBatchPhase) {
    UpdateControls();
    ShowBatchTimeLeft();
}

void TMainWindow::RowChanged(int, bool progress) {
    if (progress)
        ShowBatchTimeLeft();
}

void TMainWindow::ShowBatchTimeLeft() {
    if (queue_->Phase() == kx::bpIdle) {
        batchTimeLeft_->clear();
        return;
    }
    batchTimeLeft_->setText(QString::fromUtf8(text::BatchTimeLeft) + QStringLiteral("：") +
                            QString::fromStdString(kx::TimeLeftText(queue_->BatchSecondsLeft())));
}

// A failed row's message is shown once the report's handler has returned, so
// the batch goes on meanwhile.
void TMainWindow::RowEnded(int, const kx::TTerminateInfo& info) {
    if (!info.Failed)
        return;
    const QString message = QString::fromStdString(info.ErrorMessage);
    Defer([this, message] {
        prompts_->ShowMessage(message, QString::fromUtf8(text::ApplicationTitle),
                              TPromptIcon::Warning);
    });
}

void TMainWindow::BatchEnded(bool) {
    UpdateControls();
    Defer([this] { RunAfterAllAction(); });
}

// Runs after every batch, a stopped one too.
void TMainWindow::RunAfterAllAction() {
    switch (settingsBox_->AfterAllChoice()) {
    case acPowerOff:
        shell_->PowerOff();
        break;
    case acOpenFolder:
        settingsBox_->OpenOutputFolder();
        break;
    case acNothing:
        break;
    }
}

void TMainWindow::Defer(std::function<void()> work) {
    deferred_.push_back(std::move(work));
    QTimer::singleShot(0, this, &TMainWindow::RunDeferred);
}

// One at a time and in order; a modal box of one item does not start the next,
// nor does a command that is still running.
void TMainWindow::RunDeferred() {
    if (runningDeferred_ || closing_)
        return;
    if (busy_) {
        QTimer::singleShot(50, this, &TMainWindow::RunDeferred);
        return;
    }
    TFlagScope running(runningDeferred_);
    while (!deferred_.empty() && !closing_) {
        std::function<void()> work = std::move(deferred_.front());
        deferred_.pop_front();
        work();
    }
}

} // namespace kx::ui

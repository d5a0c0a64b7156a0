#include "ui/mainwindow/WindowAddHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "ui/mainwindow/DiagnosticLog.h"
#include "ui/mainwindow/MainTexts.h"
#include "ui/mainwindow/OpenFilters.h"
#include "ui/mainwindow/ProfileChooser.h"
#include "ui/platform/UserPrompts.h"

namespace kx::ui {
namespace {

TPromptIcon PromptIcon(kx::TMessageIcon icon) {
    switch (icon) {
    case kx::miWarning:
        return TPromptIcon::Warning;
    case kx::miError:
        return TPromptIcon::Critical;
    case kx::miInformation:
        break;
    }
    return TPromptIcon::Information;
}

} // namespace

TWindowAddHost::TWindowAddHost(QWidget* window, TAddHostWindow hooks, IUserPrompts& prompts,
                               IProfileChooser& chooser, TDiagnosticLog& log)
    : window_(window), hooks_(std::move(hooks)), prompts_(prompts), chooser_(chooser), log_(log) {}

TWindowAddHost::~TWindowAddHost() {
    delete progress_.data();
}

void TWindowAddHost::GiveFiles(const QStringList& files, std::vector<kx::TSkippedFile> setAside,
                               const QStringList& order) {
    givenFiles_ = files;
    givenOrder_ = order.isEmpty() ? files : order;
    setAside_ = std::move(setAside);
}

void TWindowAddHost::AddLine(const std::string& line) {
    log_.AddLine(line);
    KeepPainting();
}

void TWindowAddHost::Clear() {
    log_.Clear();
}

bool TWindowAddHost::ChooseFile(std::string& path) {
    QString chosen;
    if (!prompts_.ChooseFile(OpenFileFilters(), chosen))
        return false;
    path = chosen.toStdString();
    return true;
}

// The add takes its files from the last to the first, so given files are
// handed over in reverse: the rows then follow the order they were named in.
bool TWindowAddHost::ChooseFiles(std::vector<std::string>& paths) {
    QStringList files;
    if (!givenFiles_.isEmpty()) {
        files = givenFiles_;
        givenFiles_.clear();
        std::reverse(files.begin(), files.end());
    } else if (!prompts_.ChooseFiles(OpenFileFilters(), files)) {
        return false;
    }
    paths.clear();
    for (const QString& file : files)
        paths.push_back(file.toStdString());
    // The progress shows once the chooser has been answered: shown before,
    // it would sit over the chooser and take its input.
    filesToProbe_ = static_cast<int>(paths.size());
    return !paths.empty();
}

void TWindowAddHost::PrepareClipOption(bool enabled) {
    chooser_.PrepareClipOption(enabled);
}

bool TWindowAddHost::RunChooser() {
    const bool chosen = chooser_.Run(hooks_.OutputFolder());
    if (chosen)
        BeginProgress(filesToProbe_);
    filesToProbe_ = 0;
    return chosen;
}

void TWindowAddHost::ShowMessage(const kx::TUserMessage& message) {
    // A message of the add is never under its progress, which would take its input.
    if (progress_)
        progress_->hide();
    prompts_.ShowMessage(QString::fromStdString(message.Text),
                         QString::fromStdString(message.Caption), PromptIcon(message.Icon));
    if (progress_) {
        progress_->show();
        FileHandled(); // a file of the batch was refused
    }
}

void TWindowAddHost::FilesSkipped(const std::vector<kx::TSkippedFile>& skipped) {
    std::vector<kx::TSkippedFile> all = std::move(setAside_);
    setAside_.clear();
    all.insert(all.end(), skipped.begin(), skipped.end());
    if (all.empty())
        return;
    delete progress_.data(); // the add is over: nothing stays over the message
    // Names the order does not hold (the dialog's) keep their own order, last.
    auto position = [this](const kx::TSkippedFile& file) {
        const qsizetype at = givenOrder_.indexOf(QString::fromStdString(file.Name));
        return at < 0 ? givenOrder_.size() : at;
    };
    std::stable_sort(all.begin(), all.end(),
                     [&](const kx::TSkippedFile& a, const kx::TSkippedFile& b) {
                         return position(a) < position(b);
                     });
    const kx::TUserMessage message = kx::SkippedFilesMessage(all);
    prompts_.ShowMessage(QString::fromStdString(message.Text),
                         QString::fromStdString(message.Caption), PromptIcon(message.Icon));
}

void TWindowAddHost::BeginProgress(int fileCount) {
    handled_ = 0;
    if (fileCount >= 2)
        MakeProgress(fileCount);
}

void TWindowAddHost::MakeProgress(int fileCount) {
    delete progress_.data();
    progress_ = new QProgressDialog(QString::fromUtf8(text::ProbingFiles), QString(), 0, fileCount,
                                    window_);
    progress_->setObjectName(QStringLiteral("probeProgress"));
    progress_->setAccessibleName(QString::fromUtf8(text::ProbingFiles));
    progress_->setWindowTitle(QString::fromUtf8(text::ApplicationTitle));
    progress_->setWindowModality(Qt::WindowModal);
    auto* cancel = new QPushButton(QString::fromUtf8(text::CancelAdd));
    cancel->setObjectName(QStringLiteral("probeCancel"));
    cancel->setAccessibleName(cancel->text());
    progress_->setCancelButton(cancel);
    progress_->setMinimumDuration(300);
    progress_->setAutoClose(false);
    progress_->setValue(0);
}

void TWindowAddHost::FileHandled() {
    ++handled_;
    if (progress_)
        progress_->setValue(std::min(handled_, progress_->maximum()));
    KeepPainting();
}

// Paints and runs posted work between files. User input waits until the add
// has returned, so no command can start in the middle of it; only once the
// progress window shows, which blocks the main window's input, does input
// pass, for its "取消".
void TWindowAddHost::KeepPainting() {
    if (!progress_)
        return;
    QCoreApplication::processEvents(progress_->isVisible() ? QEventLoop::AllEvents
                                                           : QEventLoop::ExcludeUserInputEvents);
}

bool TWindowAddHost::RunAside(const std::function<void()>& work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([work, done] {
        work();
        done->store(true);
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection); // wakes the wait
    }).detach();
    const bool ownProgress = !progress_; // one file: its progress shows if it is slow
    if (ownProgress)
        MakeProgress(1);
    while (!done->load() && !AddCancelled()) {
        QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
        if (!progress_ || !progress_->isVisible())
            flags |= QEventLoop::ExcludeUserInputEvents; // no command starts mid-add
        QCoreApplication::processEvents(flags);
    }
    const bool ended = done->load(); // else cancelled
    if (ownProgress && ended)
        delete progress_.data();
    return ended;
}

bool TWindowAddHost::AddCancelled() {
    return progress_ && progress_->wasCanceled();
}

void TWindowAddHost::EndAdd() {
    filesToProbe_ = 0;
    givenFiles_.clear();
    givenOrder_.clear();
    setAside_.clear();
    delete progress_.data();
}

} // namespace kx::ui

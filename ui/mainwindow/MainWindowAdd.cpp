// The add commands of the main window. Files named on the command line and
// files dropped on the list take the path of "添加多个视频文件"; what cannot be
// added is skipped and named once at the end.
#include "ui/mainwindow/DroppedFiles.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/WindowAddHost.h"

namespace kx::ui {

void TMainWindow::AddOneFile() {
    if (queue_->Phase() != kx::bpIdle || adding_)
        return;
    adding_ = true;
    UpdateControls();
    queue_->AddOneFile(*addHost_);
    addHost_->EndAdd();
    adding_ = false;
    UpdateControls();
}

void TMainWindow::AddSeveralFiles() {
    if (queue_->Phase() != kx::bpIdle || adding_)
        return;
    adding_ = true;
    UpdateControls();
    queue_->AddSeveralFiles(*addHost_);
    addHost_->EndAdd();
    adding_ = false;
    UpdateControls();
}

void TMainWindow::AddFiles(const QStringList& files) {
    AddGivenFiles(files, {}, files);
}

// A dropped folder gives the media files in it.
void TMainWindow::AddDroppedFiles(const QStringList& dropped) {
    if (queue_->Phase() != kx::bpIdle || adding_)
        return;
    TDroppedFiles expanded = ExpandDroppedFolders(dropped);
    AddGivenFiles(expanded.Files, std::move(expanded.SetAside), expanded.Order);
}

void TMainWindow::AddGivenFiles(const QStringList& files, std::vector<kx::TSkippedFile> setAside,
                                const QStringList& order) {
    if ((files.isEmpty() && setAside.empty()) || queue_->Phase() != kx::bpIdle || adding_)
        return;
    addHost_->GiveFiles(files, std::move(setAside), order);
    if (files.isEmpty()) {
        addHost_->FilesSkipped({}); // only names set aside: they are told at once
        addHost_->EndAdd();
        return;
    }
    AddSeveralFiles();
}

void TMainWindow::RowAdded(int) {
    if (adding_)
        addHost_->FileHandled();
}

} // namespace kx::ui

// The add commands of the main window. Files named on the command line and
// files dropped on the list take the path of "添加多个视频文件".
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
    if (files.isEmpty() || queue_->Phase() != kx::bpIdle || adding_)
        return;
    addHost_->GiveFiles(files);
    AddSeveralFiles();
}

void TMainWindow::RowAdded(int) {
    if (adding_)
        addHost_->FileHandled();
}

} // namespace kx::ui

// The preview panel in the main window: selecting a row opens its file in
// the preview, paused; a selection that leaves no row closes it.
#include <QStatusBar>

#include "ui/mainwindow/MainWindow.h"
#include "ui/preview/PreviewPanel.h"
#include "ui/queue/ConversionList.h"

namespace kx::ui {

void TMainWindow::BuildPreview() {
    preview_ = new TPreviewPanel(settings_, *prompts_, *shell_, log_);
    preview_->SetRowSelectedQuery([this] { return list_->SelectedRow() >= 0; });
    connect(preview_, &TPreviewPanel::StatusMessage, statusBar(),
            [this](const QString& message) { statusBar()->showMessage(message); });
    connect(preview_, &TPreviewPanel::ListFocusWanted, list_->View(),
            [this] { list_->View()->setFocus(); });
}

void TMainWindow::PreviewSelectedRow() {
    if (closing_)
        return;
    const int row = list_->SelectedRow();
    if (row < 0 || row >= queue_->RowCount()) {
        if (previewedRow_ >= 0)
            preview_->ClosePreview();
        previewedRow_ = -1;
        return;
    }
    if (listRearranging_ || row == previewedRow_)
        return;
    previewedRow_ = row;
    preview_->OpenPreview(QString::fromStdString(queue_->Row(row).SourceFile));
}

} // namespace kx::ui

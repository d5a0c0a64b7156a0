// The list commands of the main window: remove, clear, move up and down.
#include <QAction>
#include <QStatusBar>

#include "ui/mainwindow/MainTexts.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/platform/UserPrompts.h"
#include "ui/queue/ConversionList.h"

namespace kx::ui {

void TMainWindow::RemoveSelected() {
    const int row = list_->SelectedRow();
    if (row < 0) {
        prompts_->ShowMessage(QString::fromUtf8(text::SelectBeforeRemove),
                              QString::fromUtf8(text::CaptionHint), TPromptIcon::Information);
        return;
    }
    queue_->Remove(row);
    list_->View()->clearSelection();
    UpdateControls();
}

void TMainWindow::ClearList() {
    queue_->Clear();
    UpdateControls();
}

// The moved row stays selected.
void TMainWindow::MoveSelected(bool up) {
    const int row = list_->SelectedRow();
    if (row < 0)
        return;
    listRearranging_ = true;
    const int moved = up ? queue_->MoveUp(row) : queue_->MoveDown(row);
    if (moved >= 0) {
        list_->SelectRow(moved);
        if (previewedRow_ == row)
            previewedRow_ = moved;
    }
    listRearranging_ = false;
}

// A failed row's reason stays at hand: selecting the row shows it in the status bar.
void TMainWindow::ShowSelectedRowMessage() {
    const int row = list_->SelectedRow();
    if (row < 0 || row >= queue_->RowCount() || queue_->Row(row).Message.empty())
        return;
    statusBar()->showMessage(QString::fromStdString(queue_->Row(row).Message));
}

} // namespace kx::ui

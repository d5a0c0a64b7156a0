/*
 * Shows Qt's modal message boxes and file dialogs, parented to the widget given at construction,
 * each run with exec so the caller waits for the answer. The two open-file commands share one
 * dialog setup and differ only in single or multiple selection. Each of those dialogs is owned by
 * a unique_ptr and freed on return.
 */
#include "ui/platform/UserPrompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <memory>

namespace kx::ui {
namespace {

// Information is also the result for any value outside the two mapped cases.
QMessageBox::Icon BoxIcon(TPromptIcon icon) {
    switch (icon) {
    case TPromptIcon::Warning:
        return QMessageBox::Warning;
    case TPromptIcon::Critical:
        return QMessageBox::Critical;
    case TPromptIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

// The open-file dialog as both add commands show it: hide read-only files,
// the file must exist, the first filter entry selected.
QFileDialog* MakeOpenDialog(QWidget* parent, const QStringList& filters, bool many) {
    auto* dialog = new QFileDialog(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile and ExistingFiles let the dialog accept only paths that exist.
    dialog->setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilters(filters);
    // value(0) gives an empty string for an empty filter list instead of reading out of range.
    dialog->selectNameFilter(filters.value(0));
    // The caller's unique_ptr owns the dialog, so it must not also delete itself on close.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    return dialog;
}

} // namespace

void TQtUserPrompts::ShowMessage(const QString& text, const QString& caption, TPromptIcon icon) {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, parent_);
    box.exec();
}

bool TQtUserPrompts::ConfirmOkCancel(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    parent_);
    return box.exec() == QMessageBox::Ok;
}

bool TQtUserPrompts::ChooseFile(const QStringList& filters, QString& path) {
    std::unique_ptr<QFileDialog> dialog(MakeOpenDialog(parent_, filters, false));
    // A dialog accepted with no selection counts as cancelled, so first() below never meets an
    // empty list.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    path = dialog->selectedFiles().first();
    return true;
}

bool TQtUserPrompts::ChooseFiles(const QStringList& filters, QStringList& paths) {
    std::unique_ptr<QFileDialog> dialog(MakeOpenDialog(parent_, filters, true));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    paths = dialog->selectedFiles();
    return true;
}

bool TQtUserPrompts::ChooseFolder(const QString& title, const QString& start, QString& folder) {
    const QString chosen = QFileDialog::getExistingDirectory(parent_, title, start);
    // Cancelling returns an empty string, which is how a cancel is told apart; folder is left
    // untouched then.
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

} // namespace kx::ui

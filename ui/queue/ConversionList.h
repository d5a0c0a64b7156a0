// The right box of the main window: the conversion list and the buttons
// "上移", "下移", "移除", "清空" and "信息" under it. Files dropped on the list
// are handed on as a request to add them.
#pragma once

#include <QStringList>
#include <QTableView>
#include <QWidget>

class QPushButton;

namespace kx::ui {

class TQueueListModel;

// The list view; it accepts local files dropped on it.
class TQueueView : public QTableView {
    Q_OBJECT
public:
    explicit TQueueView(QWidget* parent = nullptr);

signals:
    void FilesDropped(const QStringList& files);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class TConversionList : public QWidget {
    Q_OBJECT
public:
    explicit TConversionList(TQueueListModel& model, QWidget* parent = nullptr);

    TQueueView* View() const { return view_; }
    // The selected row, or -1.
    int SelectedRow() const;
    // Selects a row, marks it current and focuses the list.
    void SelectRow(int row);
    // "上移"/"下移" and "清空" active, "移除" active.
    void SetButtons(bool moveAndClear, bool remove);
    // "信息" becomes usable once the information window is there.
    void SetInformationAvailable(bool available);

signals:
    void MoveUpClicked();
    void MoveDownClicked();
    void RemoveClicked();
    void ClearClicked();
    void InformationRequested(int row);
    void SelectionChanged();

private:
    QPushButton* AddButton(const char* caption, const char* objectName);
    void SetUpView(TQueueListModel& model);

    TQueueView* view_ = nullptr;
    QPushButton* moveUp_ = nullptr;
    QPushButton* moveDown_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* information_ = nullptr;
    bool informationAvailable_ = false;
};

} // namespace kx::ui

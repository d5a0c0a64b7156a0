// The conversion list's eight columns over the queue's rows. The model
// follows the queue's structure events; it keeps its own row count because
// the queue has already changed when it reports a change.
#pragma once

#include <QAbstractTableModel>

#include "app/queue/BatchQueue.h"

namespace kx::ui {

enum TListColumn {
    lcNumber,      // "序号"
    lcSource,      // "视频源文件"
    lcSourceKind,  // "源格式"
    lcTargetKind,  // "目标格式"
    lcCurrentTime, // "当前时间"
    lcProgress,    // "转换进度"
    lcState,       // "状态"
    lcTimeLeft,    // "剩余时间": a running row's time left and speed
    ListColumnCount
};

// The column widths of the list, in pixels.
int ListColumnWidth(TListColumn column);

class TQueueListModel : public QAbstractTableModel, public kx::IQueueObserver {
    Q_OBJECT
public:
    explicit TQueueListModel(const kx::TBatchQueue& queue, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void RowAdded(int row) override;
    void RowRemoved(int row) override;
    void RowMoved(int from, int to) override;
    void RowsCleared() override;
    void RowChanged(int row, bool progress) override;

private:
    QVariant DisplayText(const kx::TBatchRow& row, int number, int column) const;
    QString TimeLeftText(const kx::TBatchRow& row, int index) const;

    const kx::TBatchQueue& queue_;
    int shownRows_ = 0; // the rows the view knows of
};

} // namespace kx::ui

/*
 * Presents the batch queue's rows as an eight-column table. data() reads each row from the queue
 * on demand and turns it into display text, tooltips and the two roles the progress delegate
 * paints from. The Row* observer methods turn queue notifications into Qt's insert, remove, reset
 * and change signals and adjust shownRows_ as they go. The queue must outlive the model, which
 * holds only a reference to it.
 */
#include "ui/queue/QueueListModel.h"

#include "app/queue/TimeLeft.h"
#include "ui/queue/ProgressDelegate.h"

namespace kx::ui {
namespace {

struct TColumnInfo {
    const char* Caption;
    int Width;
};

// Indexed by TListColumn, so the order here must match the enum; the captions are UTF-8 text.
constexpr TColumnInfo Columns[ListColumnCount] = {
    {"序号", 40},     {"视频源文件", 120}, {"源格式", 60}, {"目标格式", 60},
    {"当前时间", 80}, {"转换进度", 150},   {"状态", 64},   {"剩余时间", 110},
};

// Stopped, failed and verify-failed rows get a greyed bar.
bool BarGreyed(kx::TRowState state) {
    return state == kx::rsStopped || state == kx::rsFailed || state == kx::rsVerifyFailed;
}

} // namespace

int ListColumnWidth(TListColumn column) {
    return Columns[column].Width;
}

TQueueListModel::TQueueListModel(const kx::TBatchQueue& queue, QObject* parent)
    : QAbstractTableModel(parent), queue_(queue), shownRows_(queue.RowCount()) {}

int TQueueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

int TQueueListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ListColumnCount;
}

// number is the one-based row number shown in the first column; the time-left column converts it
// back to the zero-based queue index.
QVariant TQueueListModel::DisplayText(const kx::TBatchRow& row, int number, int column) const {
    switch (column) {
    case lcNumber:
        return number;
    case lcSource:
        return QString::fromStdString(row.SourceFile);
    case lcSourceKind:
        return QString::fromStdString(row.SourceFormat);
    case lcTargetKind:
        return QString::fromStdString(row.TargetFormat);
    case lcCurrentTime:
        return QString::fromStdString(kx::CurrentTimeText(row));
    case lcProgress:
        return row.Percent < 0 ? QString() : QStringLiteral("%1%").arg(row.Percent);
    case lcState:
        return QString::fromUtf8(kx::RowStateText(row.State));
    case lcTimeLeft:
        return TimeLeftText(row, number - 1);
    default:
        return {};
    }
}

// "00:42  2.31x" while the row runs ("00:42" before its speed is measured).
QString TQueueListModel::TimeLeftText(const kx::TBatchRow& row, int index) const {
    // A negative result from the queue means there is no estimate, so the cell stays empty.
    const double seconds = queue_.RowSecondsLeft(index);
    if (seconds < 0)
        return {};
    QString text = QString::fromStdString(kx::TimeLeftText(seconds));
    if (row.Speed > 0)
        text += QStringLiteral("  %1x").arg(row.Speed, 0, 'f', 2);
    return text;
}

QVariant TQueueListModel::data(const QModelIndex& index, int role) const {
    // The queue may already be shorter than the view believes, so rows past its count return
    // nothing.
    if (!index.isValid() || index.row() >= queue_.RowCount())
        return {};
    const kx::TBatchRow& row = queue_.Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(row, index.row() + 1, index.column());
    case Qt::ToolTipRole:
        if (!row.Message.empty())
            return QString::fromStdString(row.Message);
        // A row's message is the tooltip in every column; without one, only the source column
        // shows the file path.
        return index.column() == lcSource ? QString::fromStdString(row.SourceFile) : QVariant();
    case PercentRole:
        return index.column() == lcProgress ? QVariant(row.Percent) : QVariant();
    case BarDisabledRole:
        return BarGreyed(row.State);
    default:
        return {};
    }
}

QVariant TQueueListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ListColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(Columns[section].Caption);
    return {};
}

void TQueueListModel::RowAdded(int row) {
    beginInsertRows({}, row, row);
    ++shownRows_;
    endInsertRows();
    // The rows after it are numbered anew.
    if (row + 1 < shownRows_)
        emit dataChanged(index(row + 1, lcNumber), index(shownRows_ - 1, lcNumber));
}

void TQueueListModel::RowRemoved(int row) {
    beginRemoveRows({}, row, row);
    --shownRows_;
    endRemoveRows();
    if (row < shownRows_)
        emit dataChanged(index(row, lcNumber), index(shownRows_ - 1, lcNumber));
}

void TQueueListModel::RowMoved(int from, int to) {
    // Only the rows at from and to are refreshed, in every column; rows between them are not
    // touched.
    for (int row : {from, to})
        emit dataChanged(index(row, 0), index(row, ListColumnCount - 1));
}

void TQueueListModel::RowsCleared() {
    beginResetModel();
    shownRows_ = 0;
    endResetModel();
}

void TQueueListModel::RowChanged(int row, bool progress) {
    if (row < 0 || row >= shownRows_)
        return;
    // A progress update refreshes only from the current-time column onward, leaving the number,
    // file and formats alone.
    const int first = progress ? lcCurrentTime : 0;
    emit dataChanged(index(row, first), index(row, ListColumnCount - 1));
}

} // namespace kx::ui

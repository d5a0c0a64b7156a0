// Draws the progress cell of the conversion list as a bar of 0 to 100 percent;
// every other cell is drawn as usual.
#pragma once

#include <QProgressBar>
#include <QStyledItemDelegate>

namespace kx::ui {

// The role that carries a cell's percent (int, -1: no bar).
inline constexpr int PercentRole = Qt::UserRole + 1;
// The role that says the row's bar is greyed (stopped or failed rows).
inline constexpr int BarDisabledRole = Qt::UserRole + 2;

class TProgressDelegate : public QStyledItemDelegate {
public:
    explicit TProgressDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QProgressBar styleBar_; // gives the style a widget to draw against; never shown
};

} // namespace kx::ui

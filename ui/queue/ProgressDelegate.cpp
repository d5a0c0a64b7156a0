/*
 * Paints a cell as a progress bar when the model returns a percent of zero or more under
 * PercentRole, and otherwise falls back to the standard item painting. The bar is drawn over the
 * item's own panel, is greyed when BarDisabledRole is true, and is styled against a hidden
 * progress-bar widget.
 */
#include "ui/queue/ProgressDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>

namespace kx::ui {

void TProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QVariant percent = index.data(PercentRole);
    if (!percent.isValid() || percent.toInt() < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The item panel first, so that a selected row shows its selection here too.
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    // The text is cleared so that the panel draws no label under the bar's own percent text.
    panel.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, option.widget);

    QStyleOptionProgressBar bar;
    // A 2-pixel margin on every side keeps the bar clear of the cell's edges.
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = percent.toInt();
    bar.text = QStringLiteral("%1%").arg(bar.progress);
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    bar.state = QStyle::State_Horizontal;
    if (!index.data(BarDisabledRole).toBool())
        bar.state |= QStyle::State_Enabled;
    bar.palette = option.palette;
    if (index.data(BarDisabledRole).toBool())
        bar.palette.setCurrentColorGroup(QPalette::Disabled);
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, &styleBar_);
}

} // namespace kx::ui

/*
 * Paints the skin button's icon into a 56×56 transparent pixmap: a brown-edged oval palette with a
 * small oval hole, then five round paint spots in fixed colours and places.
 */
#include "ui/dialogs/skins/SkinIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kx::ui {

QIcon SkinButtonIcon() {
    QPixmap pixmap(56, 56);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath palette;
    palette.addEllipse(QRectF(4, 8, 48, 40));
    QPainterPath thumb;
    thumb.addEllipse(QRectF(30, 30, 10, 9));
    painter.setPen(QPen(QColor(0x7a, 0x55, 0x2e), 2));
    painter.setBrush(QColor(0xe8, 0xc8, 0x96));
    // Subtracting the thumb path cuts a real hole, so the transparent background shows through it
    // instead of an outlined, filled circle.
    painter.drawPath(palette.subtracted(thumb));
    const QColor paints[] = {QColor(0xd9, 0x30, 0x30), QColor(0xf0, 0xb0, 0x10),
                             QColor(0x2e, 0x9d, 0x3a), QColor(0x2f, 0x78, 0xc4),
                             QColor(0x8e, 0x44, 0xad)};
    const QPointF spots[] = {{16, 22}, {28, 16}, {40, 20}, {14, 34}, {22, 42}};
    painter.setPen(Qt::NoPen);
    // paints and spots are matched by index, so both arrays must keep five items in step.
    for (int i = 0; i < 5; ++i) {
        painter.setBrush(paints[i]);
        painter.drawEllipse(spots[i], 5, 5);
    }
    return QIcon(pixmap);
}

} // namespace kx::ui

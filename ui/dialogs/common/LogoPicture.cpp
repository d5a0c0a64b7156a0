/*
 * Paints the program's logo at whatever fixed size the caller gives, drawn entirely with QPainter.
 */
#include "ui/dialogs/common/LogoPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kx::ui {

TLogoPicture::TLogoPicture(QSize size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size);
    setObjectName(QStringLiteral("logoPicture"));
    setAccessibleName(QStringLiteral("KestrixPSP视频转换器图标"));
}

// A rounded square with a blue gradient, a film strip's holes at the left and
// a white play triangle, scaled to the widget.
void TLogoPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two pixels of margin on each side leave room for the 2-pixel outline; at 137 by 145 the
    // square is 133 wide, placed at (2, 6).
    const qreal side = qMin(width(), height()) - 4;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(0x3b, 0x9c, 0xf0));
    fill.setColorAt(1, QColor(0x1a, 0x3f, 0x8f));
    painter.setPen(QPen(QColor(0x12, 0x2c, 0x66), 2));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, side * 0.18, side * 0.18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 170));
    const qreal hole = side * 0.08;
    // The five holes step down by 0.16 of the side from 0.12, so the last starts at 0.76 and ends
    // near 0.86.
    for (int i = 0; i < 5; ++i)
        painter.drawRoundedRect(QRectF(box.left() + side * 0.08,
                                       box.top() + side * (0.12 + i * 0.16), hole, hole * 1.2),
                                hole * 0.25, hole * 0.25);
    QPainterPath play;
    // The triangle runs from x 0.36 to 0.80 of the side, with its tip at the square's vertical
    // centre.
    play.moveTo(box.left() + side * 0.36, box.top() + side * 0.26);
    play.lineTo(box.left() + side * 0.80, box.center().y());
    play.lineTo(box.left() + side * 0.36, box.top() + side * 0.74);
    play.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(play);
}

} // namespace kx::ui

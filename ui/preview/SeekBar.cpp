/*
 * A horizontal slider with no range until the owner sets one. A press first jumps the handle to
 * the pressed point, then lets Qt handle it, and each press and release ends with a signal.
 */
#include "ui/preview/SeekBar.h"

#include <QMouseEvent>
#include <QStyle>

#include "ui/preview/PreviewTexts.h"

namespace kx::ui {

TSeekBar::TSeekBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("previewSeekBar"));
    setAccessibleName(QString::fromUtf8(text::SeekBar));
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(5);
    // With the range 0..0 a press does not jump the handle until a larger maximum is set.
    setRange(0, 0);
}

void TSeekBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && maximum() > minimum())
        setValue(QStyle::sliderValueFromPosition(minimum(), maximum(),
                                                 static_cast<int>(event->position().x()), width()));
    // The base handler runs after the jump, so a drag starts from the new place, and MousePressed
    // is emitted last.
    QSlider::mousePressEvent(event);
    emit MousePressed();
}

void TSeekBar::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    emit MouseReleased();
}

} // namespace kx::ui

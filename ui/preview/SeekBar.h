// The preview's seek bar: a horizontal track bar that tells when the mouse
// presses and releases it. A press on the track moves the handle to the
// place pressed.
#pragma once

#include <QSlider>

namespace kx::ui {

class TSeekBar : public QSlider {
    Q_OBJECT
public:
    explicit TSeekBar(QWidget* parent = nullptr);

signals:
    void MousePressed();
    void MouseReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace kx::ui

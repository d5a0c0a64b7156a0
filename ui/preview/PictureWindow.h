// The preview's picture, larger, in a resizable window of its own: a double
// click on the picture (or F11) switches full screen on and off, Escape
// leaves full screen and, when not full screen, closes the window. Other keys
// go to the preview panel, so Space, the arrows, "," and "." steer it here too.
#pragma once

#include <QWidget>

class QKeyEvent;

namespace kx::ui {

class TVideoSurface;

class TPictureWindow : public QWidget {
    Q_OBJECT
public:
    explicit TPictureWindow(QWidget* parent = nullptr);

    TVideoSurface* Surface() const { return surface_; }
    void ToggleFullScreen();
    bool FullScreen() const { return fullScreen_; }

signals:
    void Closed();
    // A key the window does not use itself.
    void KeyPressed(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TVideoSurface* surface_ = nullptr;
    bool fullScreen_ = false;
};

} // namespace kx::ui

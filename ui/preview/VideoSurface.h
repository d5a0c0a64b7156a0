// The picture area of the preview: a black plain panel holding a native child
// window that SDL draws into. Qt never paints the child; while no file is
// open the child is hidden and the panel shows black.
#pragma once

#include <QWidget>
#include <cstdint>

namespace kx::ui {

// The native window SDL is given; Qt paints nothing into it.
class TPictureHost : public QWidget {
    Q_OBJECT
public:
    explicit TPictureHost(QWidget* parent = nullptr);
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {}
};

class TVideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit TVideoSurface(QWidget* parent = nullptr);

    // Shows the native window and returns its handle for the player; 0 where
    // the platform has no native windows (the offscreen platform of tests),
    // so the player uses a hidden window of its own.
    uintptr_t ShowPicture();
    // Back to the empty black panel.
    void ShowEmpty();
    bool PictureShown() const;
    // The size SDL draws in, in device pixels.
    QSize PictureSize() const;

private:
    TPictureHost* host_ = nullptr;
};

} // namespace kx::ui

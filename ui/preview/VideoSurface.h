// The picture area of the preview: a black panel that paints the pictures the
// player draws for it. The player draws on its play thread and hands each
// picture over (TPictureRoute); the surface paints the newest on the main
// thread, so the preview shows on every desktop, X11 and Wayland alike, and
// tests read its pixels back.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <mutex>

namespace kx {
struct TDrawnPicture;
}

namespace kx::ui {

class TVideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit TVideoSurface(QWidget* parent = nullptr);

    // Any thread: keeps the picture and asks for a repaint.
    void TakePicture(std::shared_ptr<const kx::TDrawnPicture> picture);
    // Back to the empty black panel.
    void ShowEmpty();
    // A picture has arrived since the last ShowEmpty.
    bool PictureShown() const;
    // The picture painted now (null without one), as the player drew it.
    QImage Picture() const;
    // The size the player draws in, in device pixels.
    QSize PictureSize() const;

signals:
    void DoubleClicked();
    // The picture area changed size (device pixels).
    void Resized(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    mutable std::mutex mutex_; // guards picture_
    std::shared_ptr<const kx::TDrawnPicture> picture_;
};

// Where the player's pictures go: the surface that shows them now. The main
// thread changes the target; the play thread posts through it. The target is
// never used after SetTarget has moved away from it.
class TPictureRoute {
public:
    void SetTarget(TVideoSurface* target);
    void Post(std::shared_ptr<const kx::TDrawnPicture> picture);

private:
    std::mutex mutex_; // guards target_
    TVideoSurface* target_ = nullptr;
};

} // namespace kx::ui

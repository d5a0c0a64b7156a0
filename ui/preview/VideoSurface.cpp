#include "ui/preview/VideoSurface.h"

#include <QPainter>

#include "player/FFPlay.h"
#include "ui/preview/PreviewTexts.h"

namespace kx::ui {
namespace {

// The pixels as an image (no copy): valid while `picture` lives.
QImage ImageOf(const kx::TDrawnPicture& picture) {
    return QImage(picture.Pixels.data(), picture.Width, picture.Height, picture.Pitch,
                  QImage::Format_RGB32);
}

} // namespace

TVideoSurface::TVideoSurface(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewSurface"));
    setAccessibleName(QString::fromUtf8(text::PreviewPicture));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVideoSurface::TakePicture(std::shared_ptr<const kx::TDrawnPicture> picture) {
    {
        std::lock_guard lock(mutex_);
        picture_ = std::move(picture);
    }
    // The call is dropped if the surface is gone by the time it runs.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

void TVideoSurface::ShowEmpty() {
    {
        std::lock_guard lock(mutex_);
        picture_.reset();
    }
    update();
}

bool TVideoSurface::PictureShown() const {
    std::lock_guard lock(mutex_);
    return picture_ != nullptr;
}

QImage TVideoSurface::Picture() const {
    std::lock_guard lock(mutex_);
    return picture_ ? ImageOf(*picture_).copy() : QImage();
}

QSize TVideoSurface::PictureSize() const {
    return size() * devicePixelRatio();
}

// The player drew at this surface's size; a picture of another size (drawn
// before a resize reached the player) is stretched until the next one.
void TVideoSurface::paintEvent(QPaintEvent*) {
    std::shared_ptr<const kx::TDrawnPicture> picture;
    {
        std::lock_guard lock(mutex_);
        picture = picture_;
    }
    QPainter painter(this);
    if (!picture) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), ImageOf(*picture));
}

void TVideoSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit Resized(PictureSize());
}

void TVideoSurface::mouseDoubleClickEvent(QMouseEvent*) {
    emit DoubleClicked();
}

void TPictureRoute::SetTarget(TVideoSurface* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

void TPictureRoute::Post(std::shared_ptr<const kx::TDrawnPicture> picture) {
    std::lock_guard lock(mutex_);
    if (target_ != nullptr)
        target_->TakePicture(std::move(picture));
}

} // namespace kx::ui

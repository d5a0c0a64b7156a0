#include "ui/preview/VideoSurface.h"

#include <QGuiApplication>
#include <QVBoxLayout>

#include "ui/preview/PreviewTexts.h"

namespace kx::ui {

TPictureHost::TPictureHost(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewPictureHost"));
    setAccessibleName(QString::fromUtf8(text::PreviewPicture));
    // Only this widget gets a native window; the main window stays as it is.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TVideoSurface::TVideoSurface(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewSurface"));
    setAccessibleName(QString::fromUtf8(text::PreviewPicture));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    host_ = new TPictureHost(this);
    layout->addWidget(host_);
    host_->hide();
}

uintptr_t TVideoSurface::ShowPicture() {
    host_->show();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    return static_cast<uintptr_t>(host_->winId());
}

void TVideoSurface::ShowEmpty() {
    host_->hide();
    update();
}

bool TVideoSurface::PictureShown() const {
    return host_->isVisible();
}

QSize TVideoSurface::PictureSize() const {
    return size() * devicePixelRatio();
}

} // namespace kx::ui

// Where the preview's pictures show: in the panel, or in the larger window a
// double click on the picture opens. The player draws at the size of the
// area that shows them and follows its changes.
#include <QKeyEvent>

#include "player/FFPlay.h"
#include "ui/preview/PictureWindow.h"
#include "ui/preview/PreviewPanel.h"
#include "ui/preview/VideoSurface.h"

namespace kx::ui {

void TPreviewPanel::RoutePictures() {
    route_ = std::make_shared<TPictureRoute>();
    route_->SetTarget(surface_);
    player_->SetOnPicture([route = route_](std::shared_ptr<const kx::TDrawnPicture> picture) {
        route->Post(std::move(picture));
    });
    connect(surface_, &TVideoSurface::DoubleClicked, this, &TPreviewPanel::OpenLargeView);
    connect(surface_, &TVideoSurface::Resized, this, &TPreviewPanel::PictureAreaResized);
}

TVideoSurface* TPreviewPanel::ShownSurface() const {
    return large_ ? large_->Surface() : surface_;
}

void TPreviewPanel::PictureAreaResized(QSize size) {
    if (sender() == ShownSurface())
        player_->ResizeScreen(size.width(), size.height());
}

void TPreviewPanel::OpenLargeView() {
    if (large_) {
        large_->raise();
        large_->activateWindow();
        return;
    }
    large_ = new TPictureWindow(window());
    if (!previewFile_.isEmpty())
        large_->setWindowTitle(previewFile_);
    connect(large_->Surface(), &TVideoSurface::Resized, this, &TPreviewPanel::PictureAreaResized);
    connect(large_, &TPictureWindow::Closed, this, &TPreviewPanel::LargeViewClosed);
    connect(large_, &TPictureWindow::KeyPressed, this,
            [this](QKeyEvent* event) { keyPressEvent(event); });
    route_->SetTarget(large_->Surface());
    large_->show();
    const QSize size = large_->Surface()->PictureSize();
    player_->ResizeScreen(size.width(), size.height());
}

// Pictures go back to the panel before the window goes.
void TPreviewPanel::LargeViewClosed() {
    route_->SetTarget(surface_);
    large_ = nullptr;
    const QSize size = surface_->PictureSize();
    player_->ResizeScreen(size.width(), size.height());
}

} // namespace kx::ui

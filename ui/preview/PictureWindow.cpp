/*
 * Builds a separate window around one TVideoSurface and keeps its own full-screen flag, which
 * Escape, F11 and the surface's double click all flip through ToggleFullScreen. Keys it does not
 * handle leave through KeyPressed, and the window deletes itself on close after emitting Closed.
 */
#include "ui/preview/PictureWindow.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/preview/PreviewTexts.h"
#include "ui/preview/VideoSurface.h"

namespace kx::ui {

TPictureWindow::TPictureWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("pictureWindow"));
    setWindowTitle(QString::fromUtf8(text::PreviewPicture));
    setAccessibleName(QString::fromUtf8(text::PreviewPicture));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(320, 200);
    resize(640, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    surface_ = new TVideoSurface(this);
    surface_->setObjectName(QStringLiteral("largePictureSurface"));
    // The surface takes no focus, so keys reach this window's keyPressEvent.
    surface_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(surface_);
    setFocusPolicy(Qt::StrongFocus);
    connect(surface_, &TVideoSurface::DoubleClicked, this, &TPictureWindow::ToggleFullScreen);
}

// The window's own word on full screen: without a window manager the
// platform never confirms the change, and Escape must still get out.
void TPictureWindow::ToggleFullScreen() {
    fullScreen_ = !fullScreen_;
    if (fullScreen_)
        showFullScreen();
    else
        showNormal();
}

void TPictureWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (fullScreen_)
            ToggleFullScreen();
        else
            close();
    } else if (event->key() == Qt::Key_F11) {
        ToggleFullScreen();
    } else {
        // Returned without accept here, leaving the key to whoever handles KeyPressed.
        emit KeyPressed(event);
        return;
    }
    event->accept();
}

void TPictureWindow::closeEvent(QCloseEvent* event) {
    // Emitted before the base handler runs, while the window and its surface still exist.
    emit Closed();
    QWidget::closeEvent(event);
}

} // namespace kx::ui

/*
 * A stay-on-top tool window for conversion previews. Each picture is copied into a QImage; the
 * window is sized and centred on the first one and repainted at once for each. It can be dragged
 * by its picture through the window system or by following the cursor, and closing it calls the
 * owner's callback. An installation object registers a factory that makes these windows for the
 * engine while it lives and removes it when destroyed.
 */
#include "ui/previewer/PreviewerWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cstring>

#include "media/BitmapConverter.h"

namespace kx::ui {

namespace {

QImage ImageOf(const kx::TBitmap24& picture) {
    QImage image(picture.Width(), picture.Height(), QImage::Format_BGR888);
    const size_t rowBytes = static_cast<size_t>(picture.Width()) * 3;
    // QImage pads its rows to multiples of 4 bytes, so each row is copied separately.
    for (int row = 0; row < picture.Height(); ++row)
        std::memcpy(image.scanLine(row), picture.ScanLine(row), rowBytes);
    return image;
}

} // namespace

TPreviewerWindow::TPreviewerWindow(std::function<void()> closed)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      closed_(std::move(closed)) {
    setObjectName("previewerWindow");
    setAccessibleName("转换预览");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewerWindow::ShowPicture(const kx::TBitmap24& picture, const std::string& caption) {
    picture_ = ImageOf(picture);
    setWindowTitle(QString::fromStdString(caption));
    if (!shown_)
        ShowFirstTime();
    // repaint draws now rather than on a later pass of the event loop, so each picture shows as it
    // arrives.
    repaint();
}

// Sized to the first picture, in the middle of the screen; later pictures
// are drawn at the same place whatever their size.
void TPreviewerWindow::ShowFirstTime() {
    shown_ = true;
    // The fixed size stops resizing; a larger later picture is cut at the window's edge, and a
    // smaller one leaves black around it.
    setFixedSize(picture_.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
}

void TPreviewerWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(QPoint(0, 0), picture_);
}

// A left press anywhere on the picture moves the window as its caption would.
void TPreviewerWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // startSystemMove hands the drag to the window system; when it returns false, the offset is
    // kept for mouseMoveEvent instead.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove())
        return;
    // No window manager to move it: follow the cursor ourselves.
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TPreviewerWindow::mouseMoveEvent(QMouseEvent* event) {
    // Only a hand drag sets the offset; a system move leaves it empty, so nothing moves here.
    if (dragOffset_)
        move(event->globalPosition().toPoint() - *dragOffset_);
}

void TPreviewerWindow::mouseReleaseEvent(QMouseEvent*) {
    dragOffset_.reset();
}

void TPreviewerWindow::closeEvent(QCloseEvent* event) {
    if (closed_)
        closed_();
    event->accept();
}

TPreviewerWindowsInstallation::TPreviewerWindowsInstallation() {
    kx::InstallPreviewWindowFactory([](std::function<void()> closed) {
        return std::make_unique<TPreviewerWindow>(std::move(closed));
    });
}

TPreviewerWindowsInstallation::~TPreviewerWindowsInstallation() {
    // With the factory removed, the engine no longer makes windows of this type.
    kx::InstallPreviewWindowFactory(nullptr);
}

} // namespace kx::ui

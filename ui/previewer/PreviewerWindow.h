// The conversion previewer's window: a stay-on-top tool window that shows the
// converted pictures of one running task, captioned with the picture's time.
// Dragging the picture moves the window. Closing it ends the previews of its
// task; the conversion goes on.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <optional>

#include "engine/Previewer.h"

namespace kx::ui {

class TPreviewerWindow : public QWidget, public kx::IPreviewWindow {
    Q_OBJECT

public:
    // `closed` runs when the user closes the window.
    explicit TPreviewerWindow(std::function<void()> closed);

    void ShowPicture(const kx::TBitmap24& picture, const std::string& caption) override;
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowFirstTime();

    std::function<void()> closed_;
    QImage picture_;                   // a copy of the last picture drawn
    bool shown_ = false;               // sized and shown with the first picture
    std::optional<QPoint> dragOffset_; // cursor to window corner, while moved by hand
};

// Makes the engine's previewers show their pictures in TPreviewerWindows while
// alive: first in after the main-thread dispatcher, out before it.
class TPreviewerWindowsInstallation {
public:
    TPreviewerWindowsInstallation();
    ~TPreviewerWindowsInstallation();
    TPreviewerWindowsInstallation(const TPreviewerWindowsInstallation&) = delete;
    TPreviewerWindowsInstallation& operator=(const TPreviewerWindowsInstallation&) = delete;
};

} // namespace kx::ui

/*
 * Makes a QLabel act as a hyperlink. Hovering swaps its colour through a per-label style sheet,
 * and a completed left click passes the stored address to the desktop shell.
 */
#include "ui/dialogs/common/LinkLabel.h"

#include <QMouseEvent>

#include "ui/platform/DesktopShell.h"

namespace kx::ui {

TLinkLabel::TLinkLabel(const QString& text, QString address, IDesktopShell& shell, QWidget* parent)
    : QLabel(text, parent), address_(std::move(address)), shell_(shell) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setAccessibleDescription(address_);
    SetColour("blue");
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
    SetColour("red");
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
    SetColour("blue");
    QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The release must land inside the label, so pressing and dragging off it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        shell_.OpenAddress(address_);
    QLabel::mouseReleaseEvent(event);
}

// Its own sheet wins over the window's skin: a link keeps looking like one.
void TLinkLabel::SetColour(const char* colour) {
    // The whole sheet is rewritten on each hover change; only the colour differs.
    setStyleSheet(QStringLiteral("QLabel { color: %1; text-decoration: underline; }")
                      .arg(QLatin1String(colour)));
}

} // namespace kx::ui

// A text that opens an address when clicked: hand cursor, blue and
// underlined, red while the mouse is over it.
#pragma once

#include <QLabel>

namespace kx::ui {

class IDesktopShell;

class TLinkLabel : public QLabel {
public:
    TLinkLabel(const QString& text, QString address, IDesktopShell& shell,
               QWidget* parent = nullptr);

    const QString& Address() const { return address_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetColour(const char* colour);

    QString address_;
    IDesktopShell& shell_;
};

} // namespace kx::ui

// The program's picture on the About box, the update window and the password
// window: a film strip turning into a play sign, drawn in code.
#pragma once

#include <QWidget>

namespace kx::ui {

class TLogoPicture : public QWidget {
public:
    TLogoPicture(QSize size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kx::ui

// One tab of the format chooser: a large-icon list of the tab's entries, each
// a drawn icon over its caption. A click on empty space clears the selection,
// as the chooser's rules expect.
#pragma once

#include <QListWidget>

namespace kx {
struct TProfileTab;
}

namespace kx::ui {

class TProfileIconList : public QListWidget {
    Q_OBJECT
public:
    TProfileIconList(const kx::TProfileTab& tab, QWidget* parent = nullptr);

    // The selected position, or -1.
    int SelectedPosition() const;
    // Selects a position (-1: none) without reporting it as the user's change.
    void ShowSelection(int position);

signals:
    // The user changed the selection (position -1: none left).
    void PositionChanged(int position);
    // A click ended; the selection it left is already reported.
    void Clicked();
    void DoubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool quiet_ = false; // a programmatic selection runs
};

} // namespace kx::ui

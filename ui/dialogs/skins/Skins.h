// Choosing, saving and applying the look of the windows. The choice is kept
// as [skin] SetSkin in the settings file; every window of the program takes
// the saved look each time it is shown, the main window also at once when a
// look is chosen. Menus and message boxes follow the look of their window
// (a style sheet reaches a widget's children, popups included).
#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QWidget;

namespace kx::ui {

struct TSkinEntry;

// The saved value of [skin] SetSkin; "Error" when not set.
QString SavedSkinValue();

// Applies a look to one window: its style sheet, or the designed look when
// the look's theme file is missing.
void ApplySkin(QWidget& window, const TSkinEntry& entry);
// Applies the saved look. A value that names no look changes nothing.
void ApplySavedSkin(QWidget& window);
// Applies the look to `window` at once and saves it as the choice.
void ChooseSkin(QWidget& window, const TSkinEntry& entry);

// The skin menu: the seventeen looks in menu order, each action carrying its
// stored value as data. Choosing one applies it to `window` and saves it.
QMenu* MakeSkinMenu(QWidget& window, QWidget* parent);

// Applies the saved look to every top-level window of the application when
// it is shown. Message boxes with a parent keep their window's look.
class TSkinWatcher : public QObject {
public:
    explicit TSkinWatcher(QObject* parent = nullptr) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs one watcher on the application (once).
void WatchWindowsForSkins();

} // namespace kx::ui

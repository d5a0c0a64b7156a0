// The five built-in looks: one style sheet template filled with each look's
// colours, compiled into the program.
#include <QStringList>
#include <array>

#include "ui/dialogs/skins/SkinTable.h"

namespace kx::ui {
namespace {

// Every look shares these rules. Each @NAME@ mark is a colour slot that Fill replaces wherever it
// occurs: one @BORDER@ value colours group boxes, bar edges, buttons, inputs, headers, menus and
// the status bar at once. A new mark needs an entry in kPlaceholders and a colour in every Fill
// call, or it stays in the sheet as literal text. echoMode 2 is QLineEdit::Password, so password
// fields show "*" in every built-in look. popupMode 1 is QToolButton::MenuButtonPopup, whose
// separate arrow gets the right padding and the 14-pixel menu-button.
constexpr const char* kTemplate = R"qss(
QMainWindow, QDialog { background: @WINDOW@; color: @TEXT@; }
QWidget { color: @TEXT@; }
QLabel, QCheckBox, QRadioButton, QGroupBox { background: transparent; color: @TEXT@; }
QGroupBox { border: 1px solid @BORDER@; border-radius: 4px; margin-top: 14px; padding-top: 4px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }
QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @BARTOP@, stop:1 @BAR@); border: none; border-bottom: 1px solid @BORDER@; spacing: 2px; }
QToolBar QToolButton { color: @BARTEXT@; background: transparent; border: 1px solid transparent; border-radius: 4px; padding: 2px; }
QToolBar QToolButton:hover { background: @BUTTONHI@; border-color: @BORDER@; color: @TEXT@; }
QToolBar QToolButton:disabled { color: @DISABLED@; }
QToolBar QToolButton[popupMode="1"] { padding-right: 16px; }
QToolBar QToolButton::menu-button { background: transparent; border: none; border-left: 1px solid transparent; width: 14px; }
QToolBar QToolButton::menu-button:hover { background: @BUTTONHI@; border-left-color: @BORDER@; }
QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @BUTTONHI@, stop:1 @BUTTON@); color: @TEXT@; border: 1px solid @BORDER@; border-radius: 3px; padding: 3px 10px; min-height: 18px; }
QPushButton:hover { border-color: @ACCENT@; }
QPushButton:pressed { background: @BUTTON@; }
QPushButton:disabled { color: @DISABLED@; }
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox { background: @BASE@; color: @TEXT@; border: 1px solid @BORDER@; border-radius: 2px; padding: 1px 3px; selection-background-color: @ACCENT@; selection-color: @ACCENTTEXT@; }
QLineEdit[echoMode="2"] { lineedit-password-character: 42; }
QComboBox QAbstractItemView { background: @BASE@; color: @TEXT@; selection-background-color: @ACCENT@; selection-color: @ACCENTTEXT@; }
QTableView, QListView, QTreeView { background: @BASE@; alternate-background-color: @WINDOW@; color: @TEXT@; gridline-color: @BORDER@; border: 1px solid @BORDER@; selection-background-color: @ACCENT@; selection-color: @ACCENTTEXT@; }
QHeaderView::section { background: @BAR@; color: @BARTEXT@; border: none; border-right: 1px solid @BORDER@; border-bottom: 1px solid @BORDER@; padding: 3px; }
QTabWidget::pane { border: 1px solid @BORDER@; background: @WINDOW@; }
QTabBar::tab { background: @BUTTON@; color: @TEXT@; border: 1px solid @BORDER@; padding: 4px 10px; }
QTabBar::tab:selected { background: @ACCENT@; color: @ACCENTTEXT@; }
QProgressBar { background: @BASE@; border: 1px solid @BORDER@; border-radius: 3px; text-align: center; color: @TEXT@; }
QProgressBar::chunk { background: @ACCENT@; }
QSlider::groove:horizontal { background: @BUTTON@; height: 4px; border-radius: 2px; }
QSlider::handle:horizontal { background: @ACCENT@; width: 10px; margin: -5px 0; border-radius: 5px; }
QMenu { background: @BASE@; color: @TEXT@; border: 1px solid @BORDER@; }
QMenu::item { padding: 4px 24px 4px 22px; }
QMenu::item:selected { background: @ACCENT@; color: @ACCENTTEXT@; }
QMenu::item:disabled { color: @DISABLED@; }
QMenu::separator { height: 1px; background: @BORDER@; margin: 3px 6px; }
QStatusBar { background: @BAR@; color: @BARTEXT@; border-top: 1px solid @BORDER@; }
QStatusBar QLabel { color: @BARTEXT@; }
QMessageBox { background: @WINDOW@; }
QToolTip { background: @BASE@; color: @TEXT@; border: 1px solid @BORDER@; }
)qss";

// Placeholders of the template, in the order of a look's colours.
constexpr std::array<const char*, 12> kPlaceholders = {
    "@WINDOW@",   "@TEXT@",   "@BARTOP@",     "@BAR@",  "@BARTEXT@", "@BUTTON@",
    "@BUTTONHI@", "@ACCENT@", "@ACCENTTEXT@", "@BASE@", "@BORDER@",  "@DISABLED@"};

// Fills slot i with colour i, so the two arrays must stay in the same order: colours[0] fills
// every @WINDOW@ and colours[7] every @ACCENT@.
QString Fill(const std::array<const char*, 12>& colours) {
    QString sheet = QString::fromLatin1(kTemplate);
    // Each pass replaces one mark throughout the whole sheet. The colours are "#rrggbb" text
    // without '@', so a colour already filled in can never be taken for a later mark. The template
    // is read as Latin-1, so only ASCII belongs in it.
    for (size_t i = 0; i < colours.size(); ++i)
        sheet.replace(QLatin1String(kPlaceholders[i]), QLatin1String(colours[i]));
    return sheet;
}

} // namespace

// Gives the compiled-in sheet for one look. For None, and for any value outside the enumerators,
// it gives the empty sheet, which leaves a window in its designed look.
QString BuiltinStyleSheet(TBuiltinSkin skin) {
    switch (skin) {
    case TBuiltinSkin::MacOS:
        // Each list follows kPlaceholders order: window, text, bar top, bar, bar text, button,
        // button highlight, accent, accent text, base, border, disabled. Here the window is
        // #ececec and the accent #3478f6.
        return Fill({"#ececec", "#1e1e1e", "#f4f4f4", "#cfcfcf", "#1e1e1e", "#e4e4e4", "#fbfbfb",
                     "#3478f6", "#ffffff", "#ffffff", "#b4b4b4", "#9a9a9a"});
    case TBuiltinSkin::WinXP:
        // The bar text is white (#ffffff) because this look's bar runs from #3a83f0 to #0a4fc6,
        // darker than its window.
        return Fill({"#ece9d8", "#000000", "#3a83f0", "#0a4fc6", "#ffffff", "#e3e0cf", "#fbfbf7",
                     "#316ac5", "#ffffff", "#ffffff", "#7f9db9", "#a19e8f"});
    case TBuiltinSkin::DeepBlue:
        // This is the only dark look: the text #e8eef8 sits on window #1f2f4a and base #26385a,
        // and the accent text is white on the #4c8ae0 accent.
        return Fill({"#1f2f4a", "#e8eef8", "#34507e", "#152238", "#e8eef8", "#2c4168", "#3c5582",
                     "#4c8ae0", "#ffffff", "#26385a", "#4a6590", "#7d8ca6"});
    case TBuiltinSkin::Protein:
        return Fill({"#f1f1f4", "#202028", "#c9c9d6", "#8c8ca3", "#ffffff", "#dedee6", "#f8f8fb",
                     "#6c6c9a", "#ffffff", "#ffffff", "#a5a5ba", "#9797a3"});
    case TBuiltinSkin::BlueGlass:
        return Fill({"#e6f0fa", "#0e2238", "#b9dcfb", "#5ea4e8", "#0b1f35", "#cfe4f8", "#f0f8ff",
                     "#3d8fdc", "#ffffff", "#f9fcff", "#8fb9e0", "#8aa0b5"});
    // None has no sheet of its own and falls through to the empty return below.
    case TBuiltinSkin::None:
        break;
    }
    return {};
}

} // namespace kx::ui

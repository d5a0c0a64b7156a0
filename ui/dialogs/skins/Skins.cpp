/*
 * Connects the table of looks to windows and to the settings file. The saved value is read from
 * the settings file again on each apply, so whatever ChooseSkin writes is what every later window
 * gets. Menu actions call ChooseSkin. TSkinWatcher, installed once on the application, calls
 * ApplySavedSkin whenever a top-level window or dialog is shown.
 */
#include "ui/dialogs/skins/Skins.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>

#include "platform/FileUtils.h"
#include "platform/AppSettings.h"
#include "platform/IniFile.h"
#include "ui/dialogs/skins/SkinTable.h"

namespace kx::ui {
namespace {

constexpr const char* kSection = "skin";
constexpr const char* kKey = "SetSkin";

QString AppDirectoryText() {
    return QString::fromStdString(kx::AppDirectory());
}

void SetSheet(QWidget& window, const QString& sheet) {
    // An equal sheet is skipped because the watcher runs this on every show, and setting a sheet
    // restyles the whole widget tree.
    if (window.styleSheet() != sheet)
        window.setStyleSheet(sheet);
}

} // namespace

QString SavedSkinValue() {
    const kx::TIniFile settings(kx::SettingsFileName());
    // kx::SettingNotSet is returned when the key is absent. FindSkin matches no entry for it, so
    // the window keeps its look.
    return QString::fromStdString(settings.ReadString(kSection, kKey, kx::SettingNotSet));
}

void ApplySkin(QWidget& window, const TSkinEntry& entry) {
    SetSheet(window, SkinStyleSheet(entry, AppDirectoryText()));
}

void ApplySavedSkin(QWidget& window) {
    if (const TSkinEntry* entry = FindSkin(SavedSkinValue()))
        ApplySkin(window, *entry);
}

void ChooseSkin(QWidget& window, const TSkinEntry& entry) {
    ApplySkin(window, entry);
    kx::TIniFile settings(kx::SettingsFileName());
    settings.WriteString(kSection, kKey, entry.Value);
}

QMenu* MakeSkinMenu(QWidget& window, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("skinMenu"));
    menu->setAccessibleName(QStringLiteral("皮肤"));
    for (const TSkinEntry& entry : SkinEntries()) {
        if (entry.MenuText == nullptr)
            continue;
        QAction* action = menu->addAction(QString::fromUtf8(entry.MenuText));
        action->setObjectName(QStringLiteral("skinAction_") + QLatin1String(entry.Value));
        action->setData(QString::fromLatin1(entry.Value));
        // The lambda holds references: entry points into the static table, and window is the
        // connection's context, so the connection is dropped when window is destroyed.
        QObject::connect(action, &QAction::triggered, &window,
                         [&window, &entry] { ChooseSkin(window, entry); });
    }
    return menu;
}

bool TSkinWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    const Qt::WindowType type = widget->windowType();
    // Only Qt::Window and Qt::Dialog types pass, so popups, tool tips and other window types are
    // left alone here.
    if (!widget->isWindow() || (type != Qt::Window && type != Qt::Dialog))
        return false;
    // A message box without a parent is a window of its own and takes the saved look. One with a
    // parent is skipped because it gets its parent's sheet.
    if (widget->parentWidget() != nullptr && qobject_cast<QMessageBox*>(widget) != nullptr)
        return false;
    ApplySavedSkin(*widget);
    // It always returns false, so the show event still reaches the widget.
    return false;
}

void WatchWindowsForSkins() {
    static TSkinWatcher* watcher = nullptr;
    // The static pointer makes later calls do nothing. Without an application object, nothing is
    // installed, and a later call can still install the watcher.
    if (watcher != nullptr || qApp == nullptr)
        return;
    watcher = new TSkinWatcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace kx::ui

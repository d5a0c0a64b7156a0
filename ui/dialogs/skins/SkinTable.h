// The looks a user can choose: the value stored as [skin] SetSkin, the skin
// menu's entry and where the look's style sheet comes from (one of the five
// built-in sheets, or a ".sui" style sheet file in the program's "skins" folder).
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace kx::ui {

enum class TBuiltinSkin { None, MacOS, WinXP, DeepBlue, Protein, BlueGlass };

struct TSkinEntry {
    const char* Value;     // "skin1" ... "skin18"
    const char* MenuText;  // nullptr: not offered in the menu
    const char* ThemeFile; // relative to the program directory; nullptr for a built-in look
    TBuiltinSkin Builtin;
};

// All looks, the menu's entries first in menu order.
const std::vector<TSkinEntry>& SkinEntries();
// The entry stored as `value` (exact, case-sensitive); nullptr for any other text.
const TSkinEntry* FindSkin(const QString& value);

// The style sheet of a look. A theme file that is missing or unreadable gives
// the empty sheet: the window's designed look.
QString SkinStyleSheet(const TSkinEntry& entry, const QString& appDirectory);
// The compiled-in sheet of a built-in look.
QString BuiltinStyleSheet(TBuiltinSkin skin);

} // namespace kx::ui

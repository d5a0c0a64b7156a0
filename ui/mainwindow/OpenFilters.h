// The filter list of both open-file dialogs, in its fixed order.
#pragma once

#include <QStringList>

namespace kx::ui {

struct TOpenFilter {
    const char* Description;
    const char* Patterns; // ";"-separated, as the list states them
};

// The twenty entries; the first is the default selection.
const TOpenFilter* OpenFilterTable(int& count);

// The entries in Qt's form "description (pattern pattern ...)". File names on
// this system are case-sensitive while the list was written for a system that
// is not, so each pattern is offered in its lower- and upper-case forms too.
QStringList OpenFileFilters();

} // namespace kx::ui

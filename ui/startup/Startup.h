// What the program sets up before its first window and takes down after the
// last: the floating-point state, the core's process-wide objects, the font.
#pragma once

#include <QStringList>
#include <cfenv>

class QApplication;

namespace kx::ui {

// Keeps every floating-point exception masked while the program runs (the
// media libraries rely on it) and restores the previous state at exit.
class TFloatingPointScope {
public:
    TFloatingPointScope();
    ~TFloatingPointScope();
    TFloatingPointScope(const TFloatingPointScope&) = delete;
    TFloatingPointScope& operator=(const TFloatingPointScope&) = delete;

private:
    std::fenv_t saved_;
};

// Creates, in this order, the library loader (pointed at the "LibAV" folder),
// the codec lock and the logger. The libraries themselves load on demand.
void CreateCoreObjects();

// The application's title, a font that has the Chinese texts' glyphs, and the
// saved skin applied to every window when it is shown.
void SetUpApplication(QApplication& app);

// The files named on the command line, as absolute paths.
QStringList FilesFromArguments(const QStringList& arguments);

} // namespace kx::ui

// The desktop facilities the windows hand work to: opening a folder in the
// file manager, a web or mail address, a document; powering the computer off.
// Tests replace the shell with a recording one.
#pragma once

#include <QString>
#include <QStringList>

namespace kx::ui {

class IDesktopShell {
public:
    virtual ~IDesktopShell() = default;
    // Opens an existing folder in the file manager; false when it is no folder.
    virtual bool OpenFolder(const QString& folder) = 0;
    // Opens a "https:" or "mailto:" address, or a local document, with its default program.
    virtual bool OpenAddress(const QString& address) = 0;
    // Asks the system for a normal power-off (never a forced one).
    virtual bool PowerOff() = 0;
};

class TQtDesktopShell : public IDesktopShell {
public:
    bool OpenFolder(const QString& folder) override;
    bool OpenAddress(const QString& address) override;
    bool PowerOff() override;
};

// The power-off command: $KESTRIX_SHUTDOWN_COMMAND split at blanks when set,
// else "systemctl poweroff" (logind; it never forces other sessions' programs).
QStringList PowerOffCommand();

} // namespace kx::ui

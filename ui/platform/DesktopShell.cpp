/*
 * Carries out the desktop requests with Qt: folders and addresses go to QDesktopServices as URLs,
 * and power-off starts a detached process from PowerOffCommand.
 */
#include "ui/platform/DesktopShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace kx::ui {

bool TQtDesktopShell::OpenFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool TQtDesktopShell::OpenAddress(const QString& address) {
    // An existing path becomes a file URL, so a local document opens even with spaces or no
    // scheme; anything else is parsed as an address such as "mailto:" ones.
    const QUrl url = QFileInfo::exists(address) ? QUrl::fromLocalFile(address) : QUrl(address);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool TQtDesktopShell::PowerOff() {
    QStringList command = PowerOffCommand();
    // The first word is the program and the rest are its arguments.
    const QString program = command.takeFirst();
    return QProcess::startDetached(program, command);
}

QStringList PowerOffCommand() {
    const QString configured = qEnvironmentVariable("KESTRIX_SHUTDOWN_COMMAND").trimmed();
    if (!configured.isEmpty())
        return configured.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return {QStringLiteral("systemctl"), QStringLiteral("poweroff")};
}

} // namespace kx::ui

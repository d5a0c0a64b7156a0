// The update check without its window: fetching the update description over
// HTTP with a time-out and a size cap, reading it, and comparing versions.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace kx::ui {

// The program's own version as the update description names versions.
inline constexpr const char* ProgramVersion = "1.63";

// $KESTRIX_UPDATE_URL when set, else the maker's description file.
QUrl UpdateAddress();
// "update.ini" in the folder of the settings file.
QString UpdateFileName();

struct TFetchLimits {
    int TimeoutMs = 15000;       // for the whole transfer
    qint64 MaxBytes = 64 * 1024; // a description is a few lines
};

// Fetches `address` and, only when the server answered 200 with a body within
// the cap before the time-out, writes the body to `fileName` (through a
// temporary file renamed at the end). Runs the event loop while it waits;
// the caller keeps its commands from starting a second fetch meanwhile.
// False on any failure; the file is then left as it was.
bool FetchToFile(const QUrl& address, const QString& fileName, const TFetchLimits& limits);

struct TUpdateInfo {
    QString Version; // [version] new
    QString Date;    // [version] date
    QString Link;    // [version] links1, an http or https address
    QString Size;    // [version] size
};

// The description's [version] section; nothing when a key is missing, the
// version is empty or no dotted number, or the link is not http(s).
std::optional<TUpdateInfo> ReadUpdateInfo(const QString& fileName);

// Compares dotted version numbers part by part ("1.63" < "1.64" < "2.0");
// negative, zero or positive. Nothing when either is not a dotted number.
std::optional<int> CompareVersions(const QString& a, const QString& b);

} // namespace kx::ui

// The start-up password's key in the machine-wide INI file, which an
// administrator sets up; the program only reads it. The key is the section
// "Software\Microsoft\Windows\CurrentVersion\Raved_ArO", its value "ps" the
// password with every byte XOR 0x4C. The value is read raw, up to the line's
// end; "ps=hex:" followed by hexadecimal digits gives the bytes in a form
// that survives any byte (line breaks, quotes, NUL).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace kx::ui {

// $KESTRIX_MACHINE_INI when set, else /etc/kestrix/machine.ini.
std::string MachineIniFileName();

struct TPasswordKey {
    bool Exists = false;
    // The scrambled password; empty when the key has no "ps". Nothing when
    // "ps" holds an unreadable hexadecimal form: no typed text matches then.
    std::optional<QByteArray> Scrambled = QByteArray();
};

TPasswordKey ReadPasswordKey(const std::string& iniFileName);

// The typed text scrambled as the key stores it: its UTF-8 bytes, each XOR 0x4C.
QByteArray ScramblePassword(const QString& typed);

} // namespace kx::ui

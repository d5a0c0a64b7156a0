/*
 * Reads the start-up password key from the machine INI file with a plain line scan. Each line is
 * either a section header, which sets whether later lines belong to the key's section, or a
 * name=value pair that only counts inside that section. DecodeValue turns a raw value into bytes,
 * and ScramblePassword puts typed text into the same form, so the window compares the two as byte
 * arrays. MachineIniFileName picks the file that ReadPasswordKey scans.
 */
#include "ui/dialogs/password/PasswordKey.h"

#include <QFile>
#include <QList>

namespace kx::ui {
namespace {

constexpr const char* kSection = "Software\\Microsoft\\Windows\\CurrentVersion\\Raved_ArO";
constexpr const char* kValueName = "ps";
constexpr const char* kHexPrefix = "hex:";
// A machine INI file is short; a larger one is not read at all.
constexpr qint64 kMaxFileBytes = 1 << 20;

// Both sides are compared after trimming and ignoring ASCII case, so a line " PS =x" still matches
// kValueName.
bool SameName(const QByteArray& a, const char* b) {
    return a.trimmed().compare(QByteArray(b), Qt::CaseInsensitive) == 0;
}

// "[name]" with blanks around it: the name; else nothing.
std::optional<QByteArray> SectionName(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']'))
        return std::nullopt;
    return trimmed.mid(1, trimmed.size() - 2);
}

// A value without the prefix is kept as is, blanks included. With the prefix, the rest is trimmed
// and must be an even count of hex digits that round-trips exactly: "hex:4C0d" gives two bytes,
// while "hex:4c0" or "hex:4g" gives nothing.
std::optional<QByteArray> DecodeValue(const QByteArray& raw) {
    if (!raw.startsWith(kHexPrefix))
        return raw;
    const QByteArray digits = raw.mid(int(qstrlen(kHexPrefix))).trimmed();
    const QByteArray bytes = QByteArray::fromHex(digits);
    if (digits.size() % 2 != 0 || bytes.toHex() != digits.toLower())
        return std::nullopt;
    return bytes;
}

} // namespace

std::string MachineIniFileName() {
    const QByteArray configured = qgetenv("KESTRIX_MACHINE_INI");
    return configured.isEmpty() ? std::string("/etc/kestrix/machine.ini")
                                : configured.toStdString();
}

TPasswordKey ReadPasswordKey(const std::string& iniFileName) {
    TPasswordKey key;
    QFile file(QString::fromStdString(iniFileName));
    // A file that cannot be opened, or is over the cap, gives a key with Exists false, so no
    // password is asked.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return key;
    bool inSection = false;
    // Another header ends the section. A later "ps" line overwrites an earlier one, and a repeated
    // section keeps Exists true. A line such as "=x" is skipped because equals must be above 0.
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (const auto name = SectionName(line)) {
            inSection = SameName(*name, kSection);
            key.Exists = key.Exists || inSection;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inSection && equals > 0 && SameName(line.left(equals), kValueName))
            key.Scrambled = DecodeValue(line.mid(equals + 1));
    }
    return key;
}

QByteArray ScramblePassword(const QString& typed) {
    QByteArray bytes = typed.toUtf8();
    for (char& byte : bytes)
        byte = char(byte ^ 0x4C);
    return bytes;
}

} // namespace kx::ui

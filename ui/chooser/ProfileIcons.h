// The chooser's icons, drawn here: one glyph per device group (a handheld
// console, a phone, a television, a disc, a note for sound ...) on a coloured
// tile, with the profile's output format written across its foot.
#pragma once

#include <QPixmap>

namespace kx::ui {

enum class TDeviceGroup {
    Handheld,
    Console,
    Phone,
    Tablet,
    Television,
    Player,
    Computer,
    Disc,
    Web,
    Camera,
    Audio,
};

inline constexpr int ProfileIconSize = 60;

// The group of a catalogue entry, read from its tab and caption.
TDeviceGroup DeviceGroupOf(int profile);
// The 60x60 icon of a catalogue entry.
QPixmap ProfileIcon(int profile);

} // namespace kx::ui

// Which process wrote something, told apart from every other process: the
// machine it ran on, the boot of that machine's system, and its process id
// with its start time, which a later process given the same id does not share.
// Files named with a tag can be judged later: is their writer still running?
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

struct TProcessTag {
    uint32_t Host = 0;       // hash of the machine's name
    uint32_t Boot = 0;       // hash of the system's boot id
    int Pid = 0;             // process id
    uint64_t StartTicks = 0; // start time in clock ticks after boot; 0 when unknown
    bool operator==(const TProcessTag&) const = default;
};

// This process's tag (read once).
const TProcessTag& OwnProcessTag();

// "kx-<host>-<boot>-<pid>-<start>", host and boot as 8 hex digits: no dot, no
// slash, nothing a file name cannot hold.
std::string ProcessTagText(const TProcessTag& tag);
// The tag of a text made by ProcessTagText; nothing for any other text.
std::optional<TProcessTag> ParseProcessTag(std::string_view text);

enum class TProcessLife {
    Alive,   // the process runs (or may: its id exists and its start time matches)
    Gone,    // it ended: its id is free, taken by another process, or the system restarted
    Unknown, // it ran on another machine: nothing here can tell
};
TProcessLife ProcessLife(const TProcessTag& tag);

} // namespace kx

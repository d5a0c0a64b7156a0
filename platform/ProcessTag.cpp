/*
 * Builds a tag for the running process from hashes of the host name and boot id, plus the pid and
 * the start time read from /proc. It turns tags into the "kx-" text and back, and judges whether a
 * tagged process still runs. The own tag is read once and cached. ProcessLife compares a tag
 * against it: host, then boot, then the pid's existence, state and start time, and each mismatch
 * decides early.
 */
#include "platform/ProcessTag.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace kx {
namespace {

// FNV-1a: a short, stable digest of a name.
uint32_t Hash32(std::string_view text) {
    uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string FirstLineOf(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

uint32_t HostHash() {
    char name[HOST_NAME_MAX + 1] = {};
    // A failed gethostname gives 0; one byte of the zeroed buffer is held back, so the name always
    // ends with a zero.
    if (::gethostname(name, sizeof name - 1) != 0)
        return 0;
    return Hash32(name);
}

uint32_t BootHash() {
    const std::string id = FirstLineOf("/proc/sys/kernel/random/boot_id");
    return id.empty() ? 0 : Hash32(id);
}

struct TProcStat {
    char State = '?';
    uint64_t StartTicks = 0;
};

// State and start time from /proc/<pid>/stat; nothing when it cannot be read.
// The command name (field 2) may hold blanks and parentheses: the fields that
// follow are counted from its last ')'.
std::optional<TProcStat> ReadProcStat(int pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::ifstream in(path);
    std::string text;
    if (!std::getline(in, text))
        return std::nullopt;
    // For "12 (a) b) S 1 …" the last ')' skips the whole name, so after[0] is "S".
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::vector<std::string> after;
    for (std::string field; fields >> field;)
        after.push_back(field);
    // Field 3 (state) is after[0]; field 22 (start time) is after[19].
    if (after.size() < 20 || after[0].empty())
        return std::nullopt;
    TProcStat stat;
    stat.State = after[0][0];
    const std::string& start = after[19];
    if (std::from_chars(start.data(), start.data() + start.size(), stat.StartTicks).ec !=
        std::errc())
        return std::nullopt;
    return stat;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value, int base) {
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole part must be consumed: "12x" fails, and so does an empty part.
    return error == std::errc() && end == text.data() + text.size();
}

TProcessTag ReadOwnTag() {
    TProcessTag tag;
    tag.Host = HostHash();
    tag.Boot = BootHash();
    tag.Pid = static_cast<int>(::getpid());
    // When /proc cannot be read, StartTicks stays 0, and ProcessLife then skips the start-time
    // check.
    if (const auto stat = ReadProcStat(tag.Pid))
        tag.StartTicks = stat->StartTicks;
    return tag;
}

} // namespace

const TProcessTag& OwnProcessTag() {
    static const TProcessTag own = ReadOwnTag();
    return own;
}

std::string ProcessTagText(const TProcessTag& tag) {
    char text[80];
    std::snprintf(text, sizeof text, "kx-%08x-%08x-%d-%llu", tag.Host, tag.Boot, tag.Pid,
                  static_cast<unsigned long long>(tag.StartTicks));
    return text;
}

std::optional<TProcessTag> ParseProcessTag(std::string_view text) {
    std::vector<std::string_view> parts;
    for (size_t from = 0;;) {
        const size_t dash = text.find('-', from);
        // Splits on every '-': "kx-a-b-1-2" gives five parts, and an empty text still gives one
        // empty part.
        parts.push_back(text.substr(from, dash == std::string_view::npos ? dash : dash - from));
        if (dash == std::string_view::npos)
            break;
        from = dash + 1;
    }
    TProcessTag tag;
    // Host and boot must be exactly 8 hex digits, as ProcessTagText writes them, so "kx-1-2-3-4"
    // is refused.
    if (parts.size() != 5 || parts[0] != "kx" || parts[1].size() != 8 || parts[2].size() != 8 ||
        !ParseNumber(parts[1], tag.Host, 16) || !ParseNumber(parts[2], tag.Boot, 16) ||
        !ParseNumber(parts[3], tag.Pid, 10) || !ParseNumber(parts[4], tag.StartTicks, 10) ||
        tag.Pid <= 0)
        return std::nullopt;
    return tag;
}

TProcessLife ProcessLife(const TProcessTag& tag) {
    const TProcessTag& own = OwnProcessTag();
    // A process on another machine cannot be looked at from here; a host or boot id that could not
    // be read hashes to 0 on both sides.
    if (tag.Host != own.Host)
        return TProcessLife::Unknown;
    if (tag.Boot != own.Boot)
        return TProcessLife::Gone;
    // Signal 0 only checks the id. ESRCH means no such process; EPERM means the process exists
    // under another user, so the checks go on.
    if (::kill(tag.Pid, 0) != 0 && errno == ESRCH)
        return TProcessLife::Gone;
    const std::optional<TProcStat> stat = ReadProcStat(tag.Pid);
    if (!stat)
        return TProcessLife::Alive; // the id exists but cannot be looked at: assume the writer
    // A zombie has ended; it only waits for its parent to collect it.
    if (stat->State == 'Z' || stat->State == 'X')
        return TProcessLife::Gone;
    // A zero start time in the tag cannot be compared, so only the pid's existence counts;
    // otherwise a different start time means the id was reused.
    if (tag.StartTicks != 0 && stat->StartTicks != tag.StartTicks)
        return TProcessLife::Gone;
    return TProcessLife::Alive;
}

} // namespace kx

// How long a batch still takes: the rows that run go on at their measured
// speed, the rows that wait take the first free place in list order at the
// speed their profile was seen to reach on this machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct TRowWork {
    bool Running = false;
    int64_t RemainingUs = -1; // media time still to convert; negative: unknown
    double Speed = -1;        // media time per wall-clock time; not positive: unknown
};

// Wall-clock seconds until every row has ended with `slots` rows converting at
// once; -1 when some row's time cannot be told.
double BatchSecondsLeft(const std::vector<TRowWork>& rows, int slots);

// "01:23:45" (hours only when there are some: "12:34"); "--:--" for a negative time.
const char* const UnknownTimeLeft = "--:--";
std::string TimeLeftText(double seconds);

} // namespace kx

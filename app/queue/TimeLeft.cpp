/*
 * Works out when a batch ends by giving each waiting row to whichever converting place frees
 * first, and formats seconds as clock text.
 */
#include "app/queue/TimeLeft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kx {

double BatchSecondsLeft(const std::vector<TRowWork>& rows, int slots) {
    // When each place frees up: the running rows hold theirs until they end.
    std::vector<double> places;
    std::vector<double> waiting;
    for (const TRowWork& row : rows) {
        if (row.RemainingUs < 0 || row.Speed <= 0)
            return -1;
        const double seconds = static_cast<double>(row.RemainingUs) / 1e6 / row.Speed;
        (row.Running ? places : waiting).push_back(seconds);
    }
    // Slots below 1 count as 1; places are padded up to the slot count but never cut, so extra
    // running rows keep their own places.
    const size_t count = static_cast<size_t>(std::max(slots, 1));
    while (places.size() < count)
        places.push_back(0);
    double end = 0;
    for (double seconds : places)
        end = std::max(end, seconds);
    // Running rows of 10 s and 4 s with 3 slots give places 10, 4, 0; waiting rows of 5 s and 6 s
    // go to 0 (now 5), then 4 (now 10), so the end is 10 s.
    for (double seconds : waiting) {
        auto first = std::min_element(places.begin(), places.end());
        *first += seconds;
        end = std::max(end, *first);
    }
    return end;
}

std::string TimeLeftText(double seconds) {
    if (seconds < 0)
        return UnknownTimeLeft;
    const long total = std::lround(seconds);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%02ld:%02ld", total / 60, total % 60);
    return text;
}

} // namespace kx

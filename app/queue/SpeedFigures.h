// The speed figures of a running task, measured against the wall clock from
// the moment the task started.
#pragma once

#include <cstdint>

namespace kx {

// Media time converted per wall-clock time; -1 before any time has passed.
double SpeedAgainstRealTime(int64_t positionUs, int64_t elapsedUs);

// Frames made per wall-clock second, rounded; `fallback` before any time has passed.
int FramesPerSecond(int frames, int64_t elapsedUs, int fallback);

} // namespace kx

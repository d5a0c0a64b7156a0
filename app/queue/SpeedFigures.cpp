/*
 * Turns a running task's media position and frame count into rates over the wall-clock time since
 * it started.
 */
#include "app/queue/SpeedFigures.h"

namespace kx {

double SpeedAgainstRealTime(int64_t positionUs, int64_t elapsedUs) {
    if (elapsedUs <= 0 || positionUs < 0)
        return -1;
    return static_cast<double>(positionUs) / static_cast<double>(elapsedUs);
}

int FramesPerSecond(int frames, int64_t elapsedUs, int fallback) {
    if (elapsedUs <= 0 || frames < 0)
        return fallback;
    // 250 frames in 10 s: 25.0 + 0.5, truncated to 25.
    return static_cast<int>(static_cast<double>(frames) * 1e6 / static_cast<double>(elapsedUs) +
                            0.5);
}

} // namespace kx

/*
 * Puts a task's settings back to their declared defaults.
 */
#include "engine/detail/FFmpegSettings.h"

namespace kx {

void ResetSettings(TFFmpegSettings& settings) {
    settings = TFFmpegSettings{};
}

} // namespace kx

/*
 * Each call adds one task for a copy of the source's input options, reads input 0's duration in
 * microseconds and clears every task; it returns -1 without the libraries or when the add fails.
 */
#include "profiles/EngineBindings.h"

namespace kx {

TDurationSource EngineDurationSource(TCustomFFmpegVCL& engine) {
    return [&engine](const TInputOptions& source) -> int64_t {
        if (!engine.LibrariesLoaded())
            return -1;
        TInputOptions input = source;
        const int task = engine.AddTask(input.FileName, &input);
        // An unknown duration counts as a failed read.
        const int64_t durationUs = task >= 0 ? engine.InputDurationUs(task, 0) : -1;
        engine.ClearTasks();
        return durationUs;
    };
}

} // namespace kx

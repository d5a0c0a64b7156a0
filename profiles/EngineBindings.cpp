#include "profiles/EngineBindings.h"

#include "media/FFmpegApi.h"

namespace kx {

TDurationSource EngineDurationSource(TCustomFFmpegVCL& engine) {
    return [&engine](const TInputOptions& source) -> int64_t {
        if (!engine.LibrariesLoaded())
            return -1;
        TInputOptions input = source;
        const int task = engine.AddTask(input.FileName, &input);
        int64_t durationUs = -1;
        if (task >= 0) {
            const AVFormatContext* context = engine.InputFormatContext(task, 0);
            // An unknown duration (no time stamp) counts as a failed read.
            if (context != nullptr && context->duration != AV_NOPTS_VALUE)
                durationUs = context->duration;
        }
        engine.ClearTasks();
        return durationUs;
    };
}

} // namespace kx

// Frame sizes that an encoder accepts. Some encoders take only sizes that are
// multiples of a number (the engine tells which: EncoderSizeMultiple); a kept
// source size that does not fit is brought down to the nearest size that does.
#pragma once

#include <string>
#include <string_view>

#include "engine/EngineQueries.h"
#include "engine/FFmpegRecords.h"

namespace kx {

struct TFrameSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TFrameSize&) const = default;
};

// The nearest size at or below `source` whose sides are multiples of what
// `encoder` needs (never below one multiple).
TFrameSize FitFrameSize(std::string_view encoder, TFrameSize source);

// The encoder an output will use for video: its VideoCodecName, else the
// default video encoder of its container (by FormatName, else by FileName).
// Empty when that cannot be told (libraries not loaded, unknown container).
std::string OutputVideoEncoder(const TOutputOptions& output);

// Where a profile keeps the source's frame size (no FrameSize, video on, no
// disc target) and that size does not fit the output's encoder, sets FrameSize
// to the fitted size and logs it. True when it changed the record.
bool FitKeptFrameSize(TOutputOptions& output, TFrameSize source, const std::string& encoder);

} // namespace kx

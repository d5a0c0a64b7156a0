// Frame sizes that an encoder accepts. Some encoders take only sizes that are
// multiples of a number; a kept source size that does not fit is brought down
// to the nearest size that does.
#pragma once

#include <string>
#include <string_view>

#include "engine/FFmpegRecords.h"

namespace kx {

struct TFrameSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TFrameSize&) const = default;
};

struct TSizeMultiple {
    int Width = 1;
    int Height = 1;
};

// The multiples `encoder` needs of a picture's width and height (1 x 1 for
// an encoder that takes any size).
TSizeMultiple EncoderSizeMultiple(std::string_view encoder);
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

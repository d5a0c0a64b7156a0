/*
 * Fits a kept source frame size to the output's encoder: the engine gives the side multiples, each
 * side is rounded down to one, and the record gets a "W*H" size only when that differs from the
 * source.
 */
#include "profiles/FrameSizeFit.h"

#include <algorithm>

#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"

namespace kx {
namespace {

int RoundDown(int value, int multiple) {
    // Subtracting the remainder rounds down, and std::max keeps at least one multiple: 1366 with
    // 16 gives 1360, 10 with 16 gives 0, raised to 16.
    return std::max(multiple, value - value % multiple);
}

} // namespace

TFrameSize FitFrameSize(std::string_view encoder, TFrameSize source) {
    const TSizeMultiple multiple = EncoderSizeMultiple(encoder);
    return {RoundDown(source.Width, multiple.Width), RoundDown(source.Height, multiple.Height)};
}

std::string OutputVideoEncoder(const TOutputOptions& output) {
    if (!output.VideoCodecName.empty())
        return output.VideoCodecName;
    return ContainerDefaultVideoEncoder(output); // empty without the libraries
}

bool FitKeptFrameSize(TOutputOptions& output, TFrameSize source, const std::string& encoder) {
    // A set FrameSize, disabled video, a disc target, an unknown encoder or an unknown source size
    // leaves the record unchanged.
    if (!output.FrameSize.empty() || output.VideoDisabled || output.TargetKind != 0 ||
        encoder.empty() || source.Width <= 0 || source.Height <= 0)
        return false;
    const TFrameSize fitted = FitFrameSize(encoder, source);
    if (fitted == source)
        return false;
    output.FrameSize = Format("%d*%d", fitted.Width, fitted.Height);
    LogFmt(nullptr, llInfo, "Frame size %dx%d does not suit encoder %s; using %dx%d", source.Width,
           source.Height, encoder.c_str(), fitted.Width, fitted.Height);
    return true;
}

} // namespace kx

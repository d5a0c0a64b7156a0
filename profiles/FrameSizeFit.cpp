#include "profiles/FrameSizeFit.h"

#include <algorithm>

#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"

namespace kx {
namespace {

// The encoders the profiles name that refuse some sizes when opened: RealVideo 1
// is coded in whole macroblocks, RealVideo 2 takes its size in units of 4, the
// x264 and Xvid libraries need even sides of their 4:2:0 pictures, WMV 8 an
// even width. The others take any size.
constexpr struct {
    std::string_view Encoder;
    TSizeMultiple Multiple;
} kMultiples[] = {
    {"rv10", {16, 16}},  {"rv20", {4, 4}}, {"libx264", {2, 2}},
    {"libxvid", {2, 2}}, {"wmv2", {2, 1}},
};

int RoundDown(int value, int multiple) {
    return std::max(multiple, value - value % multiple);
}

} // namespace

TSizeMultiple EncoderSizeMultiple(std::string_view encoder) {
    for (const auto& row : kMultiples)
        if (row.Encoder == encoder)
            return row.Multiple;
    return {1, 1};
}

TFrameSize FitFrameSize(std::string_view encoder, TFrameSize source) {
    const TSizeMultiple multiple = EncoderSizeMultiple(encoder);
    return {RoundDown(source.Width, multiple.Width), RoundDown(source.Height, multiple.Height)};
}

std::string OutputVideoEncoder(const TOutputOptions& output) {
    if (!output.VideoCodecName.empty())
        return output.VideoCodecName;
    if (!FFLoader().Loaded(EngineLibraries))
        return {};
    const char* shortName = output.FormatName.empty() ? nullptr : output.FormatName.c_str();
    const AVOutputFormat* format =
        lav::av_guess_format(shortName, output.FileName.c_str(), nullptr);
    if (format == nullptr || format->video_codec == AV_CODEC_ID_NONE)
        return {};
    const AVCodec* codec = lav::avcodec_find_encoder(format->video_codec);
    return codec ? codec->name : std::string();
}

bool FitKeptFrameSize(TOutputOptions& output, TFrameSize source, const std::string& encoder) {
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

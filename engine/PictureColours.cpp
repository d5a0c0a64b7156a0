/*
 * Plans the colour conversion of a scaling step. Source and output each get a matrix and range:
 * RGB formats take the RGB matrix at full range, and YUV fills untagged values from picture size
 * and format. Primaries and transfer come from the source's tags, with size-based or BT.709
 * defaults when these are unset.
 */
#include "engine/detail/PictureColours.h"

#include "media/FFmpegApi.h"

namespace kx {

namespace {

// What players take for HD when a picture names no matrix.
bool IsHd(int width, int height) {
    // 1280x720 counts as HD; 720x576 does not, since its width is under 1280 and its height is not
    // above 576.
    return width >= 1280 || height > 576;
}

bool IsRgb(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = lav::av_pix_fmt_desc_get(format);
    return desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

// Only the YUVJ pixel formats imply full range; every other format is taken as limited unless
// tagged.
bool IsFullRangeFormat(AVPixelFormat format) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

// The matrix of untagged pictures of this size: BT.709 for HD; for SD the
// 625-line and 525-line variants of BT.601 (the same coefficients).
AVColorSpace StandardMatrix(int width, int height) {
    if (IsHd(width, height))
        return AVCOL_SPC_BT709;
    // For example, 720x576 and 352x288 give BT470BG, while 720x480 gives SMPTE170M.
    return height == 576 || height == 288 ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
}

AVColorPrimaries StandardPrimaries(int width, int height) {
    if (IsHd(width, height))
        return AVCOL_PRI_BT709;
    return height == 576 || height == 288 ? AVCOL_PRI_BT470BG : AVCOL_PRI_SMPTE170M;
}

bool Known(AVColorSpace m) {
    // Unspecified, reserved and out-of-enum values all count as untagged.
    return m != AVCOL_SPC_UNSPECIFIED && m != AVCOL_SPC_RESERVED && m < AVCOL_SPC_NB;
}

TColourSide SideOf(AVColorSpace matrix, AVColorRange range, int width, int height,
                   AVPixelFormat format) {
    TColourSide side;
    if (IsRgb(format)) {
        side.Matrix = AVCOL_SPC_RGB;
        side.Range = AVCOL_RANGE_JPEG;
        return side;
    }
    side.Matrix = Known(matrix) ? matrix : StandardMatrix(width, height);
    // An explicit MPEG or JPEG range tag wins over what the pixel format implies.
    if (range == AVCOL_RANGE_MPEG || range == AVCOL_RANGE_JPEG)
        side.Range = range;
    else
        side.Range = IsFullRangeFormat(format) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    return side;
}

} // namespace

TPictureColours PlanPictureColours(AVColorSpace matrix, AVColorRange range,
                                   AVColorPrimaries primaries,
                                   AVColorTransferCharacteristic transfer, int sourceWidth,
                                   int sourceHeight, AVPixelFormat sourceFormat, int outputWidth,
                                   int outputHeight, AVPixelFormat outputFormat) {
    TPictureColours plan;
    plan.Source = SideOf(matrix, range, sourceWidth, sourceHeight, sourceFormat);
    // The output has no tags of its own, so its matrix and range follow only its size and format.
    plan.Output = SideOf(AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, outputWidth, outputHeight,
                         outputFormat);
    // Same coefficients under two names: nothing to convert.
    const auto isBt601 = [](AVColorSpace m) {
        return m == AVCOL_SPC_BT470BG || m == AVCOL_SPC_SMPTE170M;
    };
    // For example, a 720x576 BT470BG source scaled to 720x480 (SMPTE170M) keeps BT470BG on both
    // sides, so no matrix conversion is planned.
    if (isBt601(plan.Source.Matrix) && isBt601(plan.Output.Matrix))
        plan.Output.Matrix = plan.Source.Matrix;
    plan.Primaries = primaries != AVCOL_PRI_UNSPECIFIED && primaries != AVCOL_PRI_RESERVED &&
                             primaries != AVCOL_PRI_RESERVED0
                         ? primaries
                         : StandardPrimaries(sourceWidth, sourceHeight);
    plan.Transfer = transfer != AVCOL_TRC_UNSPECIFIED && transfer != AVCOL_TRC_RESERVED &&
                            transfer != AVCOL_TRC_RESERVED0
                        ? transfer
                        : AVCOL_TRC_BT709; // SD and HD video share this curve
    return plan;
}

} // namespace kx

// The colour description of re-encoded pictures. Players read untagged
// pictures as BT.709 when they are HD and as BT.601 otherwise, so every output
// uses the matrix its size calls for: the pixels are converted when the
// source's matrix differs, and the output is tagged with matrix, range,
// primaries and transfer where its codec and container can keep them.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace kx {

struct TColourSide {
    AVColorSpace Matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange Range = AVCOL_RANGE_UNSPECIFIED;
};

struct TPictureColours {
    TColourSide Source; // as tagged, or what a player assumes for its size
    TColourSide Output;
    AVColorPrimaries Primaries = AVCOL_PRI_UNSPECIFIED; // of the source, tagged or assumed
    AVColorTransferCharacteristic Transfer = AVCOL_TRC_UNSPECIFIED;
    bool NeedsConversion() const {
        return Source.Matrix != Output.Matrix || Source.Range != Output.Range;
    }
};

// The source's tags (unspecified ones are assumed from its size and pixel
// format) and the output's size and pixel format. RGB outputs carry no matrix.
TPictureColours PlanPictureColours(AVColorSpace matrix, AVColorRange range,
                                   AVColorPrimaries primaries,
                                   AVColorTransferCharacteristic transfer, int sourceWidth,
                                   int sourceHeight, AVPixelFormat sourceFormat, int outputWidth,
                                   int outputHeight, AVPixelFormat outputFormat);

} // namespace kx

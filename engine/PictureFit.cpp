#include "engine/detail/PictureFit.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr double ShapeTolerance = 0.03;

// The nearest multiple of `align` to v, at least `align`, at most `limit`.
int Aligned(double v, int align, int limit) {
    const int rounded = static_cast<int>(std::lround(v / align)) * align;
    return std::min(limit, std::max(align, rounded));
}

} // namespace

TPictureFit FitPicture(int sourceWidth, int sourceHeight, double sourceSampleAspect, int frameWidth,
                       int frameHeight, double frameSampleAspect, int alignX, int alignY) {
    TPictureFit fit{0, 0, frameWidth, frameHeight};
    if (sourceWidth <= 0 || sourceHeight <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return fit;
    alignX = std::max(2, alignX);
    alignY = std::max(2, alignY);
    const double sourceShape =
        sourceWidth * (sourceSampleAspect > 0 ? sourceSampleAspect : 1.0) / sourceHeight;
    const double frameShape =
        frameWidth * (frameSampleAspect > 0 ? frameSampleAspect : 1.0) / frameHeight;
    const double ratio = sourceShape / frameShape;
    if (std::fabs(ratio - 1) <= ShapeTolerance)
        return fit;
    if (ratio > 1) // wider than the frame: bars above and below
        fit.Height = Aligned(frameHeight / ratio, alignY, frameHeight);
    else // narrower: bars left and right
        fit.Width = Aligned(frameWidth * ratio, alignX, frameWidth);
    fit.X = (frameWidth - fit.Width) / 2 / alignX * alignX;
    fit.Y = (frameHeight - fit.Height) / 2 / alignY * alignY;
    return fit;
}

} // namespace kx

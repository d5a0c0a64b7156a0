#include "engine/PictureFit.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

int EvenAtLeastTwo(double v) { return std::max(2, static_cast<int>(std::lround(v / 2)) * 2); }

} // namespace

TPictureFit FitPicture(int sourceWidth, int sourceHeight, double sourceSampleAspect, int frameWidth,
                       int frameHeight, double frameSampleAspect) {
    TPictureFit fit{0, 0, frameWidth, frameHeight};
    if (sourceWidth <= 0 || sourceHeight <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return fit;
    const double sourceShape = sourceWidth * (sourceSampleAspect > 0 ? sourceSampleAspect : 1.0) /
                               sourceHeight;
    const double frameShape =
        frameWidth * (frameSampleAspect > 0 ? frameSampleAspect : 1.0) / frameHeight;
    const double ratio = sourceShape / frameShape;
    if (std::fabs(ratio - 1) <= 0.01)
        return fit;
    if (ratio > 1) // wider than the frame: bars above and below
        fit.Height = std::min(frameHeight, EvenAtLeastTwo(frameHeight / ratio));
    else           // narrower: bars left and right
        fit.Width = std::min(frameWidth, EvenAtLeastTwo(frameWidth * ratio));
    fit.X = (frameWidth - fit.Width) / 2 & ~1;
    fit.Y = (frameHeight - fit.Height) / 2 & ~1;
    return fit;
}

} // namespace kx

// Placing a source picture in the output frame: its display shape is kept,
// bars fill the rest, and the place lines up with the chroma subsampling.
#include <gtest/gtest.h>

#include "engine/detail/PictureFit.h"

namespace kx {
namespace {

// Each case gives a source size and pixel aspect, a frame size and pixel aspect, and alignX, the
// step that X and Width follow. For example, 640x360 square pixels placed in a square-pixel
// 320x240 frame gets width 320 and height 320*9/16=180, centred at Y=(240-180)/2=30.
TEST(PictureFit, KeepsTheSourceShapeInsideTheFrame) {
    struct Case {
        const char* name;
        int sourceWidth, sourceHeight;
        double sourceAspect;
        int frameWidth, frameHeight;
        double frameAspect;
        int alignX;
        TPictureFit expected;
    };
    const Case cases[] = {
        {"16:9 in a 4:3 frame", 640, 360, 1, 320, 240, 1, 2, {0, 30, 320, 180}},
        {"anamorphic 16:9 in a 4:3 frame", 720, 576, 64.0 / 45, 320, 240, 1, 2, {0, 30, 320, 180}},
        {"4:3 in a frame shown at 16:9", 640, 480, 1, 320, 240, 4.0 / 3, 2, {40, 0, 240, 240}},
        {"same shape", 640, 480, 1, 320, 240, 1, 2, {0, 0, 320, 240}},
        {"ITU 4:3 counts as 4:3", 720, 576, 12.0 / 11, 320, 240, 1, 2, {0, 0, 320, 240}},
        {"unknown aspects count as square", 640, 360, 0, 640, 360, -1, 2, {0, 0, 640, 360}},
        {"4:1:1 chroma: multiples of 4", 640, 480, 1, 720, 480, 32.0 / 27, 4, {88, 0, 540, 480}},
        {"a sliver keeps its alignment", 16, 1000, 1, 320, 240, 1, 2, {158, 0, 4, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the 4:1:1 row, 32/27 pixels make the 720x480 frame 16:9. A 4:3 source then needs
        // 480*4/3*27/32=540 pixels, which centres at 90, and alignX 4 brings that down to 88. In
        // the sliver row, a width of 3.84 becomes 4, centred at (320-4)/2=158.
        const TPictureFit fit = FitPicture(c.sourceWidth, c.sourceHeight, c.sourceAspect,
                                           c.frameWidth, c.frameHeight, c.frameAspect, c.alignX);
        EXPECT_EQ(fit.X, c.expected.X);
        EXPECT_EQ(fit.Y, c.expected.Y);
        EXPECT_EQ(fit.Width, c.expected.Width);
        EXPECT_EQ(fit.Height, c.expected.Height);
    }
}

} // namespace
} // namespace kx

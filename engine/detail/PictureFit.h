// How a source picture is placed in an output frame: the frame keeps its
// chosen size and display aspect, the picture is scaled into it with its own
// display shape kept and centred, and the rest is left for black bars.
#pragma once

namespace kx {

struct TPictureFit {
    int X = 0, Y = 0;          // top-left corner of the picture in the frame
    int Width = 0, Height = 0; // the picture's scaled size
    bool Fills(int frameWidth, int frameHeight) const {
        return X == 0 && Y == 0 && Width == frameWidth && Height == frameHeight;
    }
};

// Sample aspects are width / height of one pixel; 0 or less counts as square.
// A source whose shape is within 3 % of the frame's fills the frame: that
// covers the 4:3 sources with ITU sample aspects (10:11, 12:11). Sizes and
// offsets are multiples of alignX and alignY (the chroma subsampling, at
// least 2) so that the chroma planes line up.
TPictureFit FitPicture(int sourceWidth, int sourceHeight, double sourceSampleAspect, int frameWidth,
                       int frameHeight, double frameSampleAspect, int alignX = 2, int alignY = 2);

} // namespace kx

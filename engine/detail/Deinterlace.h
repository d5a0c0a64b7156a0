// Deinterlacing in place, without holding a picture back.
#pragma once

struct AVFrame;

namespace kx {

// Replaces every line of the bottom field with a vertical low-pass of the
// lines around it, weights (-1 4 2 4 -1)/8, so the combing of two fields taken
// at different moments goes while the size stays. The top field is kept.
// False (picture unchanged) for formats that are not planar 8-bit.
bool DeinterlaceInPlace(AVFrame* picture);

} // namespace kx

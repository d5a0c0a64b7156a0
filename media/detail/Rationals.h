// Helpers on the libraries' rationals (time bases, aspect ratios, frame
// rates), for the core parts that hold them.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

namespace kx {

int RationalCompare(AVRational a, AVRational b);
double RationalToDouble(AVRational q);
// The best fraction with terms not above `max` (1.3333 -> 4/3, 1.7778 -> 16/9 with 255).
AVRational DoubleToRational(double value, int max);

} // namespace kx

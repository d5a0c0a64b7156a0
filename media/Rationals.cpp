/*
 * Compares rationals exactly by the sign of a cross product, turns them into doubles by plain
 * division, and finds a bounded best fraction for a double.
 */
#include "media/detail/Rationals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "media/FFmpegApi.h"

namespace kx {

int RationalCompare(AVRational a, AVRational b) {
    // 64-bit products: 32-bit ones overflow for ordinary time bases.
    const int64_t diff = static_cast<int64_t>(a.num) * b.den - static_cast<int64_t>(b.num) * a.den;
    return diff > 0 ? 1 : diff < 0 ? -1 : 0;
}

double RationalToDouble(AVRational q) {
    return static_cast<double>(q.num) / q.den;
}

AVRational DoubleToRational(double value, int max) {
    if (std::isnan(value) || std::isinf(value))
        return AVRational{0, 0};
    if (std::fabs(value) > static_cast<double>(INT32_MAX) + 3.0)
        return AVRational{value < 0 ? -1 : 1, 0};
    // Scales by a power of two chosen from the value's size, so that value times den stays near
    // 2^61. For example, 1.5 gives exponent 1 and den 2^60, which av_reduce brings down to 3/2.
    const int exponent =
        std::max(static_cast<int>(std::lround(std::log(std::fabs(value) + 1e-20) / M_LN2)), 0);
    const int64_t den = int64_t{1} << (61 - exponent);
    AVRational q{0, 1};
    lav::av_reduce(&q.num, &q.den, static_cast<int64_t>(std::floor(value * den + 0.5)), den, max);
    return q;
}

} // namespace kx

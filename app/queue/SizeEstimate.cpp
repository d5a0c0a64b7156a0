/*
 * Estimates how long an output runs and how many bytes it takes, from its options and its source's
 * length, and turns byte counts into display text. The size goes through LengthToConvertUs, so a
 * clip's start and length shape it.
 */
#include "app/queue/SizeEstimate.h"

#include <algorithm>
#include <cstdio>

namespace kx {
namespace {

constexpr int64_t OpenVideoBitRate = 1000000;
constexpr int64_t OpenAudioBitRate = 128000;
constexpr double ContainerShare = 1.03; // packet headers and indexes
constexpr int64_t HeaderBytes = 16384;

} // namespace

// Source 60 s, clip start 10 s, clip length 30 s: 60 − 10 = 50, then min(50, 30) = 30 s. A start
// past the source's end gives 0; an unknown source with no clip length is returned as passed.
int64_t LengthToConvertUs(const TOutputOptions& output, int64_t sourceLengthUs) {
    int64_t lengthUs = sourceLengthUs;
    if (output.StartTime != NoTimestamp && lengthUs > 0)
        lengthUs = std::max<int64_t>(lengthUs - output.StartTime, 0);
    if (output.Duration != NoTimestamp && output.Duration > 0)
        lengthUs = lengthUs > 0 ? std::min(lengthUs, output.Duration) : output.Duration;
    return lengthUs;
}

int64_t EstimatedOutputBytes(const TOutputOptions& output, int64_t sourceLengthUs) {
    const int64_t lengthUs = LengthToConvertUs(output, sourceLengthUs);
    if (lengthUs <= 0)
        return 0;
    int64_t bitRate = 0;
    if (!output.VideoDisabled)
        bitRate += output.VideoBitRate > 0 ? output.VideoBitRate : OpenVideoBitRate;
    if (!output.AudioDisabled)
        bitRate += output.AudioBitRate > 0 ? output.AudioBitRate : OpenAudioBitRate;
    // 30 s with both rates left open: (1,000,000 + 128,000) / 8 × 30 = 4,230,000 bytes, × 1.03 =
    // 4,356,900, plus 16,384 = 4,373,284.
    const double bytes = static_cast<double>(bitRate) / 8.0 * static_cast<double>(lengthUs) / 1e6;
    return static_cast<int64_t>(bytes * ContainerShare) + HeaderBytes;
}

std::string SizeText(int64_t bytes) {
    const double value = static_cast<double>(bytes);
    char text[48];
    if (bytes >= (int64_t{1} << 30))
        std::snprintf(text, sizeof text, "%.1f GB", value / (1 << 30));
    else if (bytes >= (1 << 20))
        std::snprintf(text, sizeof text, "%.1f MB", value / (1 << 20));
    else if (bytes >= (1 << 10))
        std::snprintf(text, sizeof text, "%.1f KB", value / (1 << 10));
    else
        std::snprintf(text, sizeof text, "%lld 字节", static_cast<long long>(bytes));
    return text;
}

} // namespace kx

// The size an output will take, from its options and its source's length.
#include <gtest/gtest.h>

#include "app/queue/SizeEstimate.h"

namespace kx {
namespace {

constexpr int64_t S = 1000000;

TOutputOptions Options(int videoBitRate, int audioBitRate, bool video = true) {
    TOutputOptions output;
    output.VideoBitRate = videoBitRate;
    output.AudioBitRate = audioBitRate;
    output.VideoDisabled = !video;
    return output;
}

TEST(SizeEstimate, BitRatesTimesTheLengthToConvertPlusTheContainersShare) {
    // 500 kbit/s of video and 128 kbit/s of sound for 10 s: 785 000 bytes.
    const int64_t tenSeconds = static_cast<int64_t>(785000 * 1.03) + 16384;
    EXPECT_EQ(EstimatedOutputBytes(Options(500000, 128000), 10 * S), tenSeconds);
    TOutputOptions clip = Options(500000, 128000);
    clip.StartTime = 50 * S;
    clip.Duration = 10 * S;
    EXPECT_EQ(EstimatedOutputBytes(clip, 120 * S), tenSeconds);
    clip.StartTime = 115 * S; // the clip runs past the end: 5 s are left
    EXPECT_EQ(EstimatedOutputBytes(clip, 120 * S), static_cast<int64_t>(392500 * 1.03) + 16384);
    // Sound only; bit rates the options leave open count as typical ones.
    EXPECT_EQ(EstimatedOutputBytes(Options(-1, 128000, false), 10 * S),
              static_cast<int64_t>(160000 * 1.03) + 16384);
    EXPECT_EQ(EstimatedOutputBytes(Options(-1, -1), 8 * S),
              static_cast<int64_t>(1128000 * 1.03) + 16384);
    EXPECT_EQ(EstimatedOutputBytes(Options(500000, 128000), -1), 0); // length not known
}

TEST(SizeEstimate, SizesInWords) {
    EXPECT_EQ(SizeText(100), "100 字节");
    EXPECT_EQ(SizeText(12 * 1024), "12.0 KB");
    EXPECT_EQ(SizeText(820 * 1024 * 1024), "820.0 MB");
    EXPECT_EQ(SizeText(int64_t{3} << 29), "1.5 GB");
}

} // namespace
} // namespace kx

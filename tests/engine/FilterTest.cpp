// The picture path: the "vf" filter chain (flips, negative and their
// combinations, as the profiles use them), cropping with and without a
// chain, and a chain that cannot be built.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "tests/engine/TranscodeTestSupport.h"

using namespace kx;
using namespace kx::test;

namespace {

enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };

struct FilterCase {
    const char* name;
    const char* filters; // the "vf" text
    bool mirror, flip, negate;
};

std::ostream& operator<<(std::ostream& os, const FilterCase& c) {
    return os << c.name;
}

class FilterTest : public ::testing::TestWithParam<FilterCase> {
protected:
    static void SetUpTestSuite() {
        LoadLibrariesOrDie();
        dir_ = new TempDir;
        source_ = dir_->File("source.mp4");
        TestMediaSpec spec = H264AacMp4(1.0);
        spec.audioCodec.clear();
        MakeTestMedia(source_, spec);
        // The same pattern as packed 4:2:2 pixels, two to a four-byte group.
        packed_ = dir_->File("packed.avi");
        spec.container = "avi";
        spec.videoCodec = "rawvideo";
        spec.pixelFormat = "yuyv422";
        MakeTestMedia(packed_, spec);
        plain_ = Picture("plain.mp4", OutputOptions("vcodec=mpeg4\nqscale=2"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static ScannedStream Picture(const std::string& name, const TOutputOptions& options,
                                 bool fromPacked = false) {
        const std::string output = dir_->File(name);
        const Conversion run = Convert(fromPacked ? packed_ : source_, output, options);
        EXPECT_TRUE(run.Result.Completed) << run.SetupError << run.Result.ErrorMessage;
        return StreamOfType(ScanMedia(output, true), "video");
    }
    static TempDir* dir_;
    static std::string source_;
    static std::string packed_;
    static ScannedStream plain_;
};

TempDir* FilterTest::dir_ = nullptr;
std::string FilterTest::source_;
std::string FilterTest::packed_;
ScannedStream FilterTest::plain_;

// Each corner of the filtered first picture against the unfiltered one:
// mirrored corners swap left and right, flipped ones top and bottom, and the
// negative inverts the luma.
TEST_P(FilterTest, CornersMoveAsTheChainSays) {
    const FilterCase& c = GetParam();
    TOutputOptions options = OutputOptions("vcodec=mpeg4\nqscale=2");
    options.VideoFilters = c.filters;
    const ScannedStream filtered = Picture(std::string(c.name) + ".mp4", options);
    ASSERT_EQ(filtered.width, 320);
    ASSERT_EQ(filtered.height, 240);
    ASSERT_EQ(filtered.markerLuma.size(), 25u);
    for (int corner = TopLeft; corner <= BottomRight; ++corner) {
        int from = corner;
        if (c.mirror)
            from ^= 1;
        if (c.flip)
            from ^= 2;
        const double expected =
            c.negate ? 255 - plain_.firstCorners[from] : plain_.firstCorners[from];
        EXPECT_NEAR(filtered.firstCorners[corner], expected, 8) << "corner " << corner;
    }
}

const FilterCase Cases[] = {
    {"hflip", "hflip", true, false, false},
    {"vflip", "vflip", false, true, false},
    {"negate", "negate", false, false, true},
    {"hflip_vflip", "hflip,vflip", true, true, false},
    {"vflip_negate", "vflip,negate", false, true, true},
    {"hflip_vflip_negate", "hflip,vflip,negate", true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Chains, FilterTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Cropping 80 columns on the left and 60 rows at the top keeps the marker
// box in the bottom-right corner, by the scaler's path and by the chain's,
// from planar and from packed pixels.
TEST_F(FilterTest, CropKeepsTheBottomRightCorner) {
    struct Case {
        const char* name;
        const char* filters;
        const char* size; // "s"; empty: the cropped size
        int width, height;
        bool negate;
        bool packed;
    };
    const Case cases[] = {
        {"crop", "", "", 240, 180, false, false},
        {"crop-scaled", "", "s=160x120", 160, 120, false, false},
        {"crop-chain", "negate", "", 240, 180, true, false},
        {"crop-chain-scaled", "hflip,hflip", "s=160x120", 160, 120, false, false},
        {"crop-packed", "", "", 240, 180, false, true},
        {"crop-packed-scaled", "", "s=160x120", 160, 120, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOutputOptions options = OutputOptions(std::string("vcodec=mpeg4\nqscale=2\n") + c.size);
        options.CropLeft = 80;
        options.CropTop = 60;
        options.VideoFilters = c.filters;
        const ScannedStream cropped = Picture(std::string(c.name) + ".mp4", options, c.packed);
        EXPECT_EQ(cropped.width, c.width);
        EXPECT_EQ(cropped.height, c.height);
        const double box = cropped.firstCorners[BottomRight];
        const double expected =
            c.negate ? 255 - plain_.firstCorners[BottomRight] : plain_.firstCorners[BottomRight];
        EXPECT_NEAR(box, expected, 8);
    }
}

TEST_F(FilterTest, ChainThatCannotBeBuiltFailsTheTask) {
    TOutputOptions options = OutputOptions("vcodec=mpeg4");
    options.VideoFilters = "hflip,nosuchfilter";
    const Conversion run = Convert(source_, dir_->File("broken.mp4"), options);
    EXPECT_TRUE(run.Result.Failed);
    EXPECT_EQ(run.Result.ErrorMessage.rfind("Error opening filters: ", 0), 0u)
        << run.Result.ErrorMessage;
}

} // namespace

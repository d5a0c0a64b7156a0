// Deinterlacing: a picture whose lines alternate between two fields loses its
// combing, keeps its size, and no picture is delayed or lost.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "support/TestMediaFacts.h"
#include "tests/engine/TranscodeTestSupport.h"

using namespace kx;
using namespace kx::test;

namespace {

// The test pattern woven with a dark field: every odd line is nearly black.
TestMediaSpec WovenClip(const std::string& codec, const std::string& pixelFormat) {
    TestMediaSpec spec = H264AacMkv(1.0);
    spec.audioCodec.clear();
    spec.container.clear();
    spec.videoCodec = codec;
    spec.pixelFormat = pixelFormat;
    spec.videoChain = "geq=lum='if(mod(Y,2),16,lum(X,Y))':cb='cb(X,Y)':cr='cr(X,Y)'";
    return spec;
}

struct DeinterlaceCase {
    const char* name;
    const char* codec;       // of the woven input, lossless so the lines stay as woven
    const char* pixelFormat; // the decoder's format, which the deinterlacer works on
    bool deinterlaced;       // false: the format is refused and the picture goes on woven
};

TEST(DeinterlaceTest, WovenFieldsBecomeOnePicture) {
    LoadLibrariesOrDie();
    TempDir dir;
    const DeinterlaceCase cases[] = {
        {"planar 4:2:0", "ffv1", "yuv420p", true},
        {"planar 4:4:4", "ffv1", "yuv444p", true},
        {"packed RGB", "rawvideo", "bgr24", false},
    };
    for (const DeinterlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.File(std::string(c.name) + ".nut");
        MakeTestMedia(source, WovenClip(c.codec, c.pixelFormat));
        const std::string woven = dir.File(std::string(c.name) + "-woven.nut");
        const std::string result = dir.File(std::string(c.name) + "-deint.nut");
        ASSERT_TRUE(Convert(source, woven, OutputOptions("vcodec=ffv1")).Result.Completed);
        LogLines log;
        const Conversion run = Convert(source, result, OutputOptions("vcodec=ffv1\ndeinterlace=1"));
        ASSERT_TRUE(run.Result.Completed) << run.SetupError << run.Result.ErrorMessage;

        const ScannedStream before = StreamOfType(ScanMedia(woven, true), "video");
        const ScannedStream after = StreamOfType(ScanMedia(result, true), "video");
        EXPECT_GT(before.firstCombing, 40);
        if (c.deinterlaced)
            EXPECT_LT(after.firstCombing, 2);
        else
            EXPECT_NEAR(after.firstCombing, before.firstCombing, 1);
        EXPECT_EQ(log.Contains("Deinterlacing failed."), !c.deinterlaced);
        EXPECT_EQ(after.width, 320);
        EXPECT_EQ(after.height, 240);
        EXPECT_EQ(after.packets, 25);
        EXPECT_EQ(after.markerLuma.size(), 25u);
        EXPECT_DOUBLE_EQ(after.firstPtsSec, before.firstPtsSec);
        EXPECT_NEAR(ReadMediaFacts(result).durationSec, ReadMediaFacts(woven).durationSec, 1e-3);
    }
}

} // namespace

// Frame sizes fitted to the encoders, checked against the encoders themselves.
#include <gtest/gtest.h>

#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "profiles/FrameSizeFit.h"
#include "support/TestEnv.h"

namespace kx {
namespace {

// Opens `encoder` for pictures of `size` as a conversion would; true on success.
bool EncoderOpens(const std::string& encoder, TFrameSize size) {
    const AVCodec* codec = lav::avcodec_find_encoder_by_name(encoder.c_str());
    if (codec == nullptr)
        return false;
    AVCodecContext* context = lav::avcodec_alloc_context3(codec);
    context->width = size.Width;
    context->height = size.Height;
    context->time_base = AVRational{1, 25};
    context->framerate = AVRational{25, 1};
    context->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    context->bit_rate = 500000;
    context->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL; // mjpeg's YUV range
    int result = 0;
    {
        CodecLockGuard lock;
        result = lav::avcodec_open2(context, codec, nullptr);
    }
    lav::avcodec_free_context(&context);
    return result >= 0;
}

TEST(FrameSizeFit, PureRule) {
    EXPECT_EQ(FitFrameSize("rv10", {640, 360}), (TFrameSize{640, 352}));
    EXPECT_EQ(FitFrameSize("rv10", {10, 10}), (TFrameSize{16, 16})); // never below one multiple
    EXPECT_EQ(FitFrameSize("rv20", {642, 362}), (TFrameSize{640, 360}));
    EXPECT_EQ(FitFrameSize("libx264", {641, 361}), (TFrameSize{640, 360}));
    EXPECT_EQ(FitFrameSize("wmv2", {641, 361}), (TFrameSize{640, 361}));
    EXPECT_EQ(FitFrameSize("mpeg4", {641, 361}), (TFrameSize{641, 361}));
}

TEST(FrameSizeFit, KeptSizeOnlyWhereTheProfileKeepsIt) {
    TOutputOptions output;
    ResetOutputOptions(output);
    EXPECT_TRUE(FitKeptFrameSize(output, {640, 360}, "rv10"));
    EXPECT_EQ(output.FrameSize, "640*352");
    ResetOutputOptions(output);
    output.TargetKind = 3;
    EXPECT_FALSE(FitKeptFrameSize(output, {640, 360}, "rv10"));
    output.TargetKind = 0;
    output.VideoDisabled = true;
    EXPECT_FALSE(FitKeptFrameSize(output, {640, 360}, "rv10"));
    output.VideoDisabled = false;
    EXPECT_FALSE(FitKeptFrameSize(output, {0, 0}, "rv10"));
    EXPECT_FALSE(FitKeptFrameSize(output, {640, 360}, ""));
    EXPECT_EQ(output.FrameSize, "");
}

// Every video encoder the profiles name, directly or as a container's default,
// opens with the fitted size of awkward source sizes, and no size is changed
// that the encoder would take as it is.
TEST(FrameSizeFit, FittedSizesOpenTheEncoders) {
    test::LoadLibrariesOrDie();
    const char* encoders[] = {"mpeg4", "msmpeg4", "libxvid", "libx264",    "mjpeg",     "rv10",
                              "rv20",  "wmv2",    "flv",     "mpeg1video", "mpeg2video"};
    const TFrameSize sizes[] = {{640, 360},   {641, 361}, {642, 362}, {638, 358}, {853, 480},
                                {1920, 1080}, {176, 144}, {333, 201}, {720, 576}};
    for (const char* encoder : encoders)
        for (const TFrameSize size : sizes) {
            const TFrameSize fitted = FitFrameSize(encoder, size);
            EXPECT_TRUE(EncoderOpens(encoder, fitted))
                << encoder << " " << fitted.Width << "x" << fitted.Height;
            // A size is changed only when the encoder refuses it. (libx264 is not
            // asked: it leaks memory when it refuses a size.)
            if (fitted != size && std::string(encoder) != "libx264") {
                EXPECT_FALSE(EncoderOpens(encoder, size))
                    << encoder << " " << size.Width << "x" << size.Height;
            }
        }
    // The case the rule exists for: a 16:9 source kept by the RealVideo profile.
    EXPECT_FALSE(EncoderOpens("rv10", {640, 360}));
}

TEST(FrameSizeFit, OutputEncoderFromTheRecordOrTheContainer) {
    test::LoadLibrariesOrDie();
    TOutputOptions output;
    ResetOutputOptions(output);
    output.FileName = "/o/clip.rm";
    EXPECT_EQ(OutputVideoEncoder(output), "rv10");
    output.FileName = "/o/clip.flv";
    EXPECT_EQ(OutputVideoEncoder(output), "flv");
    output.FileName = "/o/clip.mpg";
    EXPECT_EQ(OutputVideoEncoder(output), "mpeg1video");
    output.VideoCodecName = "rv20";
    EXPECT_EQ(OutputVideoEncoder(output), "rv20");
    output.VideoCodecName.clear();
    output.FileName = "/o/clip.unknownext";
    EXPECT_EQ(OutputVideoEncoder(output), "");
}

} // namespace
} // namespace kx

// What a user sees and hears in converted files: a 5.1 source mixed down to
// stereo keeps its peaks below full scale. The conversions go through the same
// logic as kestrix-cli; the outputs are decoded with the libraries directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/cli/BatchRun.h"
#include "media/FFmpegApi.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

namespace kx::cli {
namespace {

class NoNews : public IBatchObserver {
  public:
    void Progress(const TProgressState&) override {}
    void FileEnded(int, const TFileResult&) override {}
};

// The output file of one source converted with a profile's defaults.
std::string ConvertWith(int profile, const std::string& source, const std::string& outFolder) {
    TConvertRequest request;
    request.Profile = profile;
    request.Files = {source};
    request.OutputFolder = outFolder;
    NoNews news;
    const std::atomic<bool> noStop{false};
    const TFileResult result = RunConversions(request, news, noStop).at(0);
    EXPECT_EQ(result.Status, fsCompleted) << result.Message;
    return result.Output;
}

// ---- reading back --------------------------------------------------------------------------

struct InputCloser {
    void operator()(AVFormatContext* c) const { lav::avformat_close_input(&c); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { lav::avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { lav::av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { lav::av_packet_free(&p); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A file opened with a decoder for its first stream of one type.
struct OpenStream {
    InputPtr input;
    CodecPtr decoder;
    int index = -1;
};

OpenStream OpenFirst(const std::string& path, AVMediaType type) {
    OpenStream s;
    AVFormatContext* raw = nullptr;
    if (lav::avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return s;
    s.input.reset(raw);
    if (lav::avformat_find_stream_info(raw, nullptr) < 0)
        return s;
    const AVCodec* codec = nullptr;
    const int index = lav::av_find_best_stream(raw, type, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr)
        return s;
    s.decoder.reset(lav::avcodec_alloc_context3(codec));
    lav::avcodec_parameters_to_context(s.decoder.get(), raw->streams[index]->codecpar);
    if (lav::avcodec_open2(s.decoder.get(), codec, nullptr) < 0)
        return s;
    s.index = index;
    return s;
}

// Calls `use` for every decoded frame of the stream until it returns false.
template <typename Use>
void DecodeFrames(OpenStream& s, Use use) {
    std::unique_ptr<AVPacket, PacketFree> packet(lav::av_packet_alloc());
    FramePtr frame(lav::av_frame_alloc());
    bool more = true;
    auto drain = [&] {
        while (more && lav::avcodec_receive_frame(s.decoder.get(), frame.get()) >= 0) {
            more = use(frame.get());
            lav::av_frame_unref(frame.get());
        }
    };
    while (more && lav::av_read_frame(s.input.get(), packet.get()) >= 0) {
        if (packet->stream_index == s.index && lav::avcodec_send_packet(s.decoder.get(), packet.get()) >= 0)
            drain();
        lav::av_packet_unref(packet.get());
    }
    lav::avcodec_send_packet(s.decoder.get(), nullptr);
    drain();
}

// The largest magnitude of any decoded sample of the first audio stream, in
// parts of full scale.
double AudioPeak(const std::string& path) {
    OpenStream s = OpenFirst(path, AVMEDIA_TYPE_AUDIO);
    if (s.index < 0)
        return -1;
    double peak = 0;
    DecodeFrames(s, [&](const AVFrame* f) {
        const auto format = static_cast<AVSampleFormat>(f->format);
        const bool planar = lav::av_sample_fmt_is_planar(format) != 0;
        const int channels = f->ch_layout.nb_channels;
        const int planes = planar ? channels : 1;
        const int perPlane = f->nb_samples * (planar ? 1 : channels);
        for (int p = 0; p < planes; ++p) {
            for (int i = 0; i < perPlane; ++i) {
                double v = 0;
                switch (lav::av_get_packed_sample_fmt(format)) {
                case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(f->extended_data[p])[i]; break;
                case AV_SAMPLE_FMT_DBL: v = reinterpret_cast<const double*>(f->extended_data[p])[i]; break;
                case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(f->extended_data[p])[i] / 32768.0; break;
                case AV_SAMPLE_FMT_S32: v = reinterpret_cast<const int32_t*>(f->extended_data[p])[i] / 2147483648.0; break;
                default: v = 2; // unexpected: fails the check
                }
                peak = std::max(peak, std::fabs(v));
            }
        }
        return true;
    });
    return peak;
}

class Fidelity : public ::testing::Test {
  protected:
    void SetUp() override {
        test::LoadLibrariesOrDie();
        std::filesystem::create_directories(out);
    }

    std::string Make(const std::string& name, const test::TestMediaSpec& spec) {
        const std::string path = dir.File(name);
        test::MakeTestMedia(path, spec);
        return path;
    }

    test::TempDir dir;
    std::string out = dir.File("out");
};

// ---- channel mix-down ----------------------------------------------------------------------

// A tone at 0.75 of full scale in all six channels: the plain mix adds the
// centre and a surround to each side at 0.707 (2.4 times the level) and clips.
TEST_F(Fidelity, SurroundMixedDownToStereoAacStaysBelowFullScale) {
    test::TestMediaSpec spec = test::H264AacMkv(1.0);
    spec.audioCodec = "pcm_s16le";
    spec.channels = 6;
    spec.sampleRate = 48000;
    spec.toneGain = 6; // 6/8 of full scale
    spec.toneInEveryChannel = true;
    const std::string source = Make("surround.mkv", spec);
    ASSERT_GT(AudioPeak(source), 0.6);
    for (const int profile : {300, 203, 1}) {
        const std::string output = ConvertWith(profile, source, out);
        const double peak = AudioPeak(output);
        EXPECT_GT(peak, 0.3) << "profile " << profile;
        EXPECT_LT(peak, 1.0) << "profile " << profile;
    }
}

} // namespace
} // namespace kx::cli

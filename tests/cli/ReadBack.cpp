#include "ReadBack.h"

#include <gtest/gtest.h>

#include <atomic>

#include "app/cli/BatchRun.h"

namespace kx::cli {
namespace {

class NoNews : public IBatchObserver {
  public:
    void Progress(const TProgressState&) override {}
    void FileEnded(int, const TFileResult&) override {}
};

} // namespace

std::string Converted(const TConvertRequest& request) {
    NoNews news;
    const std::atomic<bool> noStop{false};
    const TFileResult result = RunConversions(request, news, noStop).at(0);
    EXPECT_EQ(result.Status, fsCompleted) << result.Message;
    return result.Output;
}

TConvertRequest RequestFor(int profile, const std::string& source, const std::string& outFolder) {
    TConvertRequest request;
    request.Profile = profile;
    request.Files = {source};
    request.OutputFolder = outFolder;
    return request;
}

std::string ConvertWith(int profile, const std::string& source, const std::string& outFolder) {
    return Converted(RequestFor(profile, source, outFolder));
}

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
    s.decoder->pkt_timebase = raw->streams[index]->time_base;
    if (lav::avcodec_open2(s.decoder.get(), codec, nullptr) < 0)
        return s;
    s.index = index;
    return s;
}

double SampleAt(const AVFrame* f, int plane, int i) {
    const auto format = static_cast<AVSampleFormat>(f->format);
    const uint8_t* data = f->extended_data[plane];
    switch (lav::av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(data)[i];
    case AV_SAMPLE_FMT_DBL: return reinterpret_cast<const double*>(data)[i];
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(data)[i] / 32768.0;
    case AV_SAMPLE_FMT_S32: return reinterpret_cast<const int32_t*>(data)[i] / 2147483648.0;
    default: return 2;
    }
}

int SamplesPerPlane(const AVFrame* f) {
    const bool planar = lav::av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format)) != 0;
    return f->nb_samples * (planar ? 1 : f->ch_layout.nb_channels);
}

int PlaneCount(const AVFrame* f) {
    const bool planar = lav::av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format)) != 0;
    return planar ? f->ch_layout.nb_channels : 1;
}

} // namespace kx::cli

/*
 * Runs one conversion through the batch runner, then reads its output back through the libav calls
 * to measure where events land in time. Each request goes to RunConversions with an observer that
 * drops all events and a stop flag that is never set. OpenFirst opens a file, probes it, picks the
 * best stream of a type and opens a decoder for it, leaving index at -1 on any failure. The
 * header's DecodeFrames then hands each decoded frame to a callback. The readers here use that
 * callback to turn frame timestamps into seconds with the stream's time base, and return an empty
 * list or -1 when no decodable stream is found.
 */
#include "ReadBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "app/cli/BatchRun.h"

namespace kx::cli {
namespace {

// Observer with empty handlers, so a conversion can run without anything watching its progress.
class NoNews : public IBatchObserver {
public:
    void Progress(const TProgressState&) override {}
    void FileEnded(int, const TFileResult&) override {}
};

} // namespace

std::string Converted(const TConvertRequest& request) {
    NoNews news;
    const std::atomic<bool> noStop{false};
    // Only the first file's result is read; at throws if the run returned none. A failed status is
    // recorded by EXPECT_EQ, but the output path is still returned and the caller carries on.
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
    // The context is owned from here on, so the later early returns still close the input.
    s.input.reset(raw);
    if (lav::avformat_find_stream_info(raw, nullptr) < 0)
        return s;
    const AVCodec* codec = nullptr;
    const int index = lav::av_find_best_stream(raw, type, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr)
        return s;
    s.decoder.reset(lav::avcodec_alloc_context3(codec));
    lav::avcodec_parameters_to_context(s.decoder.get(), raw->streams[index]->codecpar);
    // Setting the packet time base lets the decoder give best_effort_timestamp in the stream's
    // time base, which is what the readers multiply by.
    s.decoder->pkt_timebase = raw->streams[index]->time_base;
    if (lav::avcodec_open2(s.decoder.get(), codec, nullptr) < 0)
        return s;
    // The index is stored last, so a set index means both the input and the decoder are open.
    s.index = index;
    return s;
}

double SampleAt(const AVFrame* f, int plane, int i) {
    const auto format = static_cast<AVSampleFormat>(f->format);
    const uint8_t* data = f->extended_data[plane];
    // Mapping to the packed counterpart lets one case read both planar and packed data. Integers
    // are divided by 2^15 or 2^31, so int16 -16384 gives -0.5.
    switch (lav::av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(data)[i];
    case AV_SAMPLE_FMT_DBL:
        return reinterpret_cast<const double*>(data)[i];
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const int16_t*>(data)[i] / 32768.0;
    case AV_SAMPLE_FMT_S32:
        return reinterpret_cast<const int32_t*>(data)[i] / 2147483648.0;
    default:
        return 2;
    }
}

int SamplesPerPlane(const AVFrame* f) {
    const bool planar = lav::av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format)) != 0;
    // Packed frames interleave every channel in one plane: 1024 stereo samples give 2048 here, or
    // 1024 when the format is planar.
    return f->nb_samples * (planar ? 1 : f->ch_layout.nb_channels);
}

int PlaneCount(const AVFrame* f) {
    const bool planar = lav::av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format)) != 0;
    return planar ? f->ch_layout.nb_channels : 1;
}

// The times at which the top half of the picture turns white, in seconds of
// the output's time line.
std::vector<double> FlashOnsets(const std::string& path) {
    std::vector<double> onsets;
    OpenStream s = OpenFirst(path, AVMEDIA_TYPE_VIDEO);
    if (s.index < 0)
        return onsets;
    const AVRational timeBase = s.Stream()->time_base;
    bool wasBright = false;
    DecodeFrames(s, [&](const AVFrame* f) {
        // Luma of the middle of the top half, also when bars are put around the picture.
        int64_t sum = 0;
        int count = 0;
        // Averages the window from h/8 to 3h/8 and from w/4 to 3w/4 of plane 0, one byte per
        // pixel. For 160×120 that is rows 15–44 and columns 40–119, which is 2400 values.
        for (int y = f->height / 8; y < 3 * f->height / 8; ++y)
            for (int x = f->width / 4; x < 3 * f->width / 4; ++x, ++count)
                sum += f->data[0][static_cast<ptrdiff_t>(y) * f->linesize[0] + x];
        // count is 0 when the window is empty, as for a picture 2 rows high; such frames count as
        // dark.
        const bool bright = count > 0 && sum / count > 128;
        // Only a dark-to-bright change is recorded. A frame without a timestamp still updates
        // wasBright, so a flash that begins on such a frame is not reported.
        if (bright && !wasBright && f->best_effort_timestamp != AV_NOPTS_VALUE)
            onsets.push_back(static_cast<double>(f->best_effort_timestamp) * av_q2d(timeBase));
        wasBright = bright;
        return true;
    });
    return onsets;
}

// The beeps of the first channel, in seconds of the output's time line: a
// beep starts with a loud sample after a silence.
std::vector<Beep> Beeps(const std::string& path) {
    std::vector<Beep> beeps;
    OpenStream s = OpenFirst(path, AVMEDIA_TYPE_AUDIO);
    if (s.index < 0)
        return beeps;
    const AVRational timeBase = s.Stream()->time_base;
    // Expected start of the next frame, used in place of a missing timestamp.
    double nextSec = 0;
    DecodeFrames(s, [&](const AVFrame* f) {
        const double startSec =
            f->best_effort_timestamp != AV_NOPTS_VALUE
                ? static_cast<double>(f->best_effort_timestamp) * av_q2d(timeBase)
                : nextSec;
        // For planar data, plane 0 already holds the first channel alone. Packed data interleaves
        // the channels, so for stereo the first channel's i-th sample sits at index 2i.
        const int step = PlaneCount(f) > 1 ? 1 : f->ch_layout.nb_channels; // first channel only
        for (int i = 0; i < f->nb_samples; ++i) {
            // Samples below a quarter of full scale count as silence; an unread format gives 2, so
            // all of its samples count as loud.
            if (std::fabs(SampleAt(f, 0, i * step)) < 0.25)
                continue;
            const double timeSec = startSec + static_cast<double>(i) / f->sample_rate;
            // A loud sample more than 0.1 s after the last beep's last loud sample starts a new
            // beep; a nearer one extends it. With a last loud sample at 1.00 s, one at 1.15 s
            // starts a new beep.
            if (beeps.empty() || timeSec - beeps.back().endSec > 0.1)
                beeps.push_back({timeSec, timeSec});
            beeps.back().endSec = timeSec;
        }
        nextSec = startSec + static_cast<double>(f->nb_samples) / f->sample_rate;
        return true;
    });
    return beeps;
}

std::vector<double> BeepOnsets(const std::string& path) {
    std::vector<double> onsets;
    for (const Beep& beep : Beeps(path))
        onsets.push_back(beep.startSec);
    return onsets;
}

double FirstFrameSec(const std::string& path, AVMediaType type) {
    double first = -1;
    OpenStream s = OpenFirst(path, type);
    if (s.index < 0)
        return first;
    const AVRational timeBase = s.Stream()->time_base;
    DecodeFrames(s, [&](const AVFrame* f) {
        if (f->best_effort_timestamp == AV_NOPTS_VALUE)
            return true;
        first = static_cast<double>(f->best_effort_timestamp) * av_q2d(timeBase);
        // Returning false stops DecodeFrames at the first frame that has a timestamp.
        return false;
    });
    return first;
}

double DecodedEndSec(const std::string& path, AVMediaType type) {
    double end = -1;
    OpenStream s = OpenFirst(path, type);
    if (s.index < 0)
        return end;
    const AVRational timeBase = s.Stream()->time_base;
    const AVRational rate = s.Stream()->avg_frame_rate;
    DecodeFrames(s, [&](const AVFrame* f) {
        if (f->best_effort_timestamp == AV_NOPTS_VALUE)
            return true;
        // Frame length is nb_samples/sample_rate for audio (1024 at 48000 Hz is about 0.0213 s),
        // otherwise the packet duration, otherwise one frame at the average rate (0.04 s at 25
        // fps).
        double lengthSec = rate.num > 0 ? av_q2d(av_inv_q(rate)) : 0;
        if (f->sample_rate > 0)
            lengthSec = static_cast<double>(f->nb_samples) / f->sample_rate;
        else if (f->pkt_duration > 0)
            lengthSec = static_cast<double>(f->pkt_duration) * av_q2d(timeBase);
        // Taking the maximum keeps the end right when frames come out of order.
        end = std::max(end, static_cast<double>(f->best_effort_timestamp) * av_q2d(timeBase) +
                                lengthSec);
        return true;
    });
    return end;
}

} // namespace kx::cli

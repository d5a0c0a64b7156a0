/*
 * Opens a media file with the decoding libraries, picks the best stream of one type and decodes it
 * frame by frame, passing each frame to a callback. OpenFirst fills an OpenStream whose index
 * stays -1 on any failure, so callers check index before calling DecodeFrames. FlashesOf and
 * BeepsOf are both built on this pair and turn frame timestamps into seconds with TimeOf. The
 * owning pointers release contexts, packets and frames on every return path.
 */
#include "DecodedOutput.h"

#include <cmath>

namespace kx::test {

namespace {

// The deleters take the pointer by value so the library free call, which needs the pointer's
// address, can be given that local copy.
struct FrameFree {
    void operator()(AVFrame* f) const { lav::av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { lav::av_packet_free(&p); }
};

// The mean luma of the middle half of a picture with an 8-bit luma plane.
double MiddleLuma(const AVFrame* f) {
    double sum = 0;
    int count = 0;
    // Only rows and columns from a quarter to three quarters are read: for 640x480 that is x
    // 160..479 and y 120..359, 76800 samples. linesize is the row stride because rows may be
    // padded. A picture too small to have a middle gives count 0 and a mean of 0.
    for (int y = f->height / 4; y < f->height * 3 / 4; ++y)
        for (int x = f->width / 4; x < f->width * 3 / 4; ++x, ++count)
            sum += f->data[0][static_cast<ptrdiff_t>(y) * f->linesize[0] + x];
    return count > 0 ? sum / count : 0;
}

} // namespace

// The timestamp becomes double before it is scaled by the time base, so large values do not
// overflow: pts 90000 with a 1/90000 base gives 1.0 s.
double OpenStream::TimeOf(int64_t pts) const {
    const AVStream* st = input->streams[index];
    return static_cast<double>(pts) * st->time_base.num / st->time_base.den;
}

// Each early return leaves index at -1. Once input owns the context, it is closed even on a later
// failure. pkt_timebase lets the decoder read packet timestamps in the stream's own base, and
// index is set only after the decoder opens.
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

// Each packet of the chosen stream is sent, and every frame ready after it is drained. Packets of
// other streams are skipped but still unreferenced. `more` stops both loops as soon as `use`
// returns false. A frame is unreferenced right after `use`, so its pointer is valid only during
// the call.
void DecodeFrames(OpenStream& s, const std::function<bool(const AVFrame*)>& use) {
    std::unique_ptr<AVPacket, PacketFree> packet(lav::av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(lav::av_frame_alloc());
    bool more = true;
    auto drain = [&] {
        while (more && lav::avcodec_receive_frame(s.decoder.get(), frame.get()) >= 0) {
            more = use(frame.get());
            lav::av_frame_unref(frame.get());
        }
    };
    while (more && lav::av_read_frame(s.input.get(), packet.get()) >= 0) {
        if (packet->stream_index == s.index &&
            lav::avcodec_send_packet(s.decoder.get(), packet.get()) >= 0)
            drain();
        lav::av_packet_unref(packet.get());
    }
    // A null packet puts the decoder into draining mode so that frames it still holds come out.
    lav::avcodec_send_packet(s.decoder.get(), nullptr);
    drain();
}

// Planar formats map to their packed forms, so one switch covers both layouts. Integers are
// divided by 2^15 or 2^31 to fall in [-1, 1), and 2 lies outside that range. `index` counts values
// in the plane, so callers of interleaved data compute it themselves.
double SampleAt(const AVFrame* f, int plane, int index) {
    const uint8_t* data = f->extended_data[plane];
    switch (lav::av_get_packed_sample_fmt(static_cast<AVSampleFormat>(f->format))) {
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(data)[index];
    case AV_SAMPLE_FMT_DBL: return reinterpret_cast<const double*>(data)[index];
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(data)[index] / 32768.0;
    case AV_SAMPLE_FMT_S32: return reinterpret_cast<const int32_t*>(data)[index] / 2147483648.0;
    default: return 2;
    }
}

Flashes FlashesOf(const std::string& path) {
    Flashes flashes;
    OpenStream s = OpenFirst(path, AVMEDIA_TYPE_VIDEO);
    if (s.index < 0)
        return flashes;
    DecodeFrames(s, [&](const AVFrame* f) {
        const double at = s.TimeOf(f->best_effort_timestamp);
        if (flashes.firstPictureSec < 0)
            flashes.firstPictureSec = at;
        // 200 on the 0..255 luma scale. Every bright frame is recorded, not only the first of a
        // run.
        if (MiddleLuma(f) > 200)
            flashes.timesSec.push_back(at);
        return true;
    });
    return flashes;
}

// lastLoudSec starts far in the past, so the first loud sample is always an onset. It is captured
// by reference, so a quiet spell is measured across frame boundaries. With packed data the first
// channel's samples are nb_channels values apart. With planar data they are consecutive in plane
// 0. At 48000 Hz, loud samples 1/48000 s apart continue one beep, while a gap over 0.05 s starts a
// new onset.
Beeps BeepsOf(const std::string& path, double beepLevel) {
    Beeps beeps;
    OpenStream s = OpenFirst(path, AVMEDIA_TYPE_AUDIO);
    if (s.index < 0)
        return beeps;
    const double quietSec = 0.05; // a pause this long ends a beep
    double lastLoudSec = -1e9;
    DecodeFrames(s, [&](const AVFrame* f) {
        const double start = s.TimeOf(f->best_effort_timestamp);
        if (beeps.firstSampleSec < 0)
            beeps.firstSampleSec = start;
        const int step = lav::av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format))
                             ? 1
                             : f->ch_layout.nb_channels;
        for (int i = 0; i < f->nb_samples; ++i) {
            if (std::fabs(SampleAt(f, 0, i * step)) < beepLevel / 2)
                continue;
            const double at = start + static_cast<double>(i) / f->sample_rate;
            if (at - lastLoudSec > quietSec)
                beeps.onsetsSec.push_back(at);
            lastLoudSec = at;
        }
        return true;
    });
    return beeps;
}

} // namespace kx::test

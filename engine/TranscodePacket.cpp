// ProcessPacket: one packet of an input stream (or its end) decoded where a
// stream is re-encoded and handed to the output routines, or passed through
// unchanged to copied streams.
#include <algorithm>
#include <cmath>

#include "engine/detail/FilterChain.h"
#include "engine/detail/TranscodeTypes.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"

namespace kx {

namespace {

// Rescales a stream timestamp to microseconds (AV_TIME_BASE_Q is 1/1000000), so 90000 ticks in a
// 1/90000 time base become 1000000.
int64_t ToUs(int64_t ts, AVRational tb) {
    return lav::av_rescale_q(ts, tb, AV_TIME_BASE_Q);
}

// Prefers the decoder's frame rate, then the stream's average rate, and takes r_frame_rate without
// a check; PictureDurationUs guards against a zero or negative result.
AVRational FrameRateOf(const TInputStreamState& ist) {
    if (ist.Decoder != nullptr && ist.Decoder->framerate.num > 0 && ist.Decoder->framerate.den > 0)
        return ist.Decoder->framerate;
    if (ist.Stream->avg_frame_rate.num > 0 && ist.Stream->avg_frame_rate.den > 0)
        return ist.Stream->avg_frame_rate;
    return ist.Stream->r_frame_rate;
}

// repeatPict counts extra half-pictures, so one picture lasts (2 + repeatPict) / 2 frame periods.
// At 25/1, a repeat of 0 gives 1000000*2*1/(2*25) = 40000 us and a repeat of 1 gives 60000 us.
int64_t PictureDurationUs(const TInputStreamState& ist, int repeatPict) {
    const AVRational rate = FrameRateOf(ist);
    if (rate.num <= 0 || rate.den <= 0)
        return 0;
    return lav::av_rescale(1000000LL * (2 + repeatPict), rate.den, 2LL * rate.num);
}

// How far a packet moves the stream's time: its duration when the demuxer
// knows it, else one picture or one codec frame of samples.
int64_t PacketDurationUs(const TInputStreamState& ist, const AVPacket* pkt) {
    // The demuxer's duration is in the stream time base and is converted. Otherwise audio uses
    // frame_size samples, so 1024 samples at 48000 Hz give 21333 us after truncation. A frame_size
    // of 0 gives 0.
    if (pkt->duration > 0)
        return ToUs(pkt->duration, ist.Stream->time_base);
    const AVCodecParameters* par = ist.Stream->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO)
        return par->sample_rate > 0 ? 1000000LL * par->frame_size / par->sample_rate : 0;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO)
        return PictureDurationUs(ist, 0);
    return 0;
}

// Fixed point with 256 as unity: adding 128 before the shift by 8 rounds to nearest. Sample 1000
// at volume 512 gives (512000+128)>>8 = 2000. The int64 product keeps int32 samples from
// overflowing before the clamp.
template <class T>
void ScaleSamples(uint8_t* data, int count, int volume, T low, T high) {
    T* samples = reinterpret_cast<T*>(data);
    for (int i = 0; i < count; ++i) {
        const int64_t v = (static_cast<int64_t>(samples[i]) * volume + 128) >> 8;
        samples[i] = static_cast<T>(std::clamp<int64_t>(v, low, high));
    }
}

// The factor is volume/256, so 128 halves the signal, and results are clamped to the nominal float
// range [-1, 1].
template <class T>
void ScaleFloatSamples(uint8_t* data, int count, int volume) {
    T* samples = reinterpret_cast<T*>(data);
    const T factor = static_cast<T>(volume) / 256;
    for (int i = 0; i < count; ++i)
        samples[i] = std::clamp<T>(samples[i] * factor, -1, 1);
}

// The volume rule: every sample x volume / 256, clamped to the format's range.
void ApplyVolume(AVFrame* frame, int volume) {
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = lav::av_sample_fmt_is_planar(format) != 0;
    const int channels = frame->ch_layout.nb_channels;
    // Planar audio has one plane per channel, each nb_samples long, while packed audio has one
    // interleaved plane. Stereo with 1024 samples gives 2 planes of 1024 if planar, or 1 plane of
    // 2048 if packed.
    const int planes = planar ? channels : 1;
    const int count = frame->nb_samples * (planar ? 1 : channels);
    for (int p = 0; p < planes; ++p) {
        uint8_t* data = frame->extended_data[p];
        // Planar formats are mapped to their packed twin, so one case handles both layouts with
        // the per-plane count above.
        switch (lav::av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            for (int i = 0; i < count; ++i) {
                // U8 is centred on 128: it is shifted to signed, scaled, and shifted back. 192 at
                // volume 512 gives ((64*512+128)>>8)+128 = 256, clamped to 255.
                const int v = (((data[i] - 128) * volume + 128) >> 8) + 128;
                data[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
            break;
        case AV_SAMPLE_FMT_S16:
            ScaleSamples<int16_t>(data, count, volume, INT16_MIN, INT16_MAX);
            break;
        case AV_SAMPLE_FMT_S32:
            ScaleSamples<int32_t>(data, count, volume, INT32_MIN, INT32_MAX);
            break;
        case AV_SAMPLE_FMT_FLT:
            ScaleFloatSamples<float>(data, count, volume);
            break;
        case AV_SAMPLE_FMT_DBL:
            ScaleFloatSamples<double>(data, count, volume);
            break;
        default:
            break; // 64-bit integers: left as they are
        }
    }
}

} // namespace

// Decoded pictures and samples from before the start are dropped: before
// "ss", and before 0 when an input was seeked to its start and the demuxer
// went back to the key frame before it. Packets of copied streams count only
// with "ss": their first packets may carry an encoder's priming before 0.
bool TTranscoder::ReachedStartTime(int64_t timeUs, bool decoded) const {
    // With no "ss", every copied packet passes, including negative priming times. Decoded data is
    // still compared against 0.
    if (!decoded && s_.StartTimeUs == 0)
        return true;
    return timeUs >= s_.StartTimeUs;
}

// A block of samples that reaches over the start keeps the samples from the
// start on, so that the sound starts exactly there. False: nothing is left.
bool TTranscoder::CutBeforeStart(TInputStreamState& ist, AVFrame* frame) const {
    // Without a sample rate the cut cannot be computed, and the block is treated as wholly before
    // the start.
    if (frame->sample_rate <= 0)
        return false;
    // The number of samples between the block's time and the start. At 48000 Hz with PtsUs 990000
    // and a start of 1000000, 10000 us gives a cut of 480 samples.
    const int64_t cut = lav::av_rescale(s_.StartTimeUs - ist.PtsUs, frame->sample_rate, 1000000);
    // The whole block lies before the start, so the caller drops it.
    if (cut >= frame->nb_samples)
        return false;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = lav::av_sample_fmt_is_planar(format) != 0;
    const int channels = frame->ch_layout.nb_channels;
    // Bytes to skip in each plane: packed data interleaves channels, so 480 S16 stereo samples
    // give 480*2*2 = 1920 bytes.
    const int64_t bytes = cut * lav::av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    for (int plane = 0; plane < (planar ? channels : 1); ++plane) {
        frame->extended_data[plane] += bytes;
        // When extended_data is the data array itself, one advance already moved both. Otherwise
        // the first data pointers are advanced too, so the two stay in step.
        if (frame->extended_data != frame->data && plane < AV_NUM_DATA_POINTERS)
            frame->data[plane] += bytes;
    }
    frame->nb_samples -= static_cast<int>(cut);
    // The kept samples now begin exactly at the start, and this is the time the outputs receive.
    ist.PtsUs = s_.StartTimeUs;
    return true;
}

void TTranscoder::EmulateRate(const TInputStreamState& ist) const {
    if (!s_.RateEmulation)
        return;
    // Sleeps until the wall-clock time since StartUs catches up with the stream's time, allowing 1
    // ms of lead. PtsUs 2000000 with 1500000 elapsed sleeps 500000 us, rounded down to whole
    // milliseconds.
    const int64_t elapsedUs = lav::av_gettime_relative() - ist.StartUs;
    if (ist.PtsUs > elapsedUs + 1000)
        lav::av_usleep(static_cast<unsigned>((ist.PtsUs - elapsedUs) / 1000 * 1000));
}

int TTranscoder::ProcessPacket(TInputStreamState& ist, int index, AVPacket* pkt) {
    // On the first call the predicted times are unknown, so prediction starts from the current
    // times.
    if (ist.NextPtsUs == AV_NOPTS_VALUE)
        ist.NextPtsUs = ist.PtsUs;
    if (ist.NextDtsUs == AV_NOPTS_VALUE)
        ist.NextDtsUs = ist.DtsUs;
    if (pkt != nullptr) {
        // A packet without dts takes the time predicted from the previous packet's dts plus its
        // duration.
        ist.DtsUs =
            pkt->dts != AV_NOPTS_VALUE ? ToUs(pkt->dts, ist.Stream->time_base) : ist.NextDtsUs;
        ist.NextDtsUs = ist.DtsUs + PacketDurationUs(ist, pkt);
    }
    // A stream that is only copied has no decoder to drain at the end, and its presentation time
    // follows dts.
    if (!ist.Decoding) {
        if (pkt == nullptr)
            return 0;
        ist.PtsUs = ist.DtsUs;
        ist.NextPtsUs = ist.NextDtsUs;
        EmulateRate(ist);
        CopyToOutputs(ist, index, pkt);
        return 0;
    }
    // A decoding stream of any other media type keeps the -1 and fails.
    int result = -1;
    switch (ist.Stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
    case AVMEDIA_TYPE_VIDEO:
        result = DecodeFrames(ist, index, pkt);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        result = DecodeSubtitle(ist, index, pkt);
        break;
    default:
        break;
    }
    if (result < 0)
        return -1;
    // The same packet also reaches the outputs that copy this stream while others re-encode it. A
    // null packet is the end-of-stream call and is not copied.
    if (pkt != nullptr)
        CopyToOutputs(ist, index, pkt);
    return 0;
}

int TTranscoder::DecodeFrames(TInputStreamState& ist, int index, AVPacket* pkt) {
    // A null packet asks the decoder to drain. EAGAIN means its pending frames must be received
    // before it takes more input, so they are taken and the packet is sent again.
    int sent = lav::avcodec_send_packet(ist.Decoder, pkt);
    if (sent == AVERROR(EAGAIN)) {
        if (ReceiveFrames(ist, index) < 0)
            return -1;
        sent = lav::avcodec_send_packet(ist.Decoder, pkt);
    }
    // AVERROR_EOF, returned when the decoder is already drained, is not treated as an error.
    if (sent < 0 && sent != AVERROR_EOF)
        return -1;
    return ReceiveFrames(ist, index);
}

int TTranscoder::ReceiveFrames(TInputStreamState& ist, int index) {
    AVFrame* frame = ist.Frame.get();
    for (;;) {
        const int got = lav::avcodec_receive_frame(ist.Decoder, frame);
        // EAGAIN (more input needed) and EOF (fully drained) both end the loop normally.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return 0;
        if (got < 0)
            return -1;
        if (ist.Decoder->codec_type == AVMEDIA_TYPE_VIDEO)
            HandleVideoFrame(ist, index, frame);
        else
            HandleAudioFrame(ist, index, frame);
        // Unreferencing lets the same frame object receive the next picture or block.
        lav::av_frame_unref(frame);
    }
}

void TTranscoder::HandleVideoFrame(TInputStreamState& ist, int index, AVFrame* frame) {
    const int64_t pts = frame->best_effort_timestamp;
    // Without a best-effort timestamp, the time predicted from the previous picture is used.
    ist.PtsUs = pts != AV_NOPTS_VALUE ? ToUs(pts, ist.Stream->time_base) : ist.NextPtsUs;
    ist.NextPtsUs = ist.PtsUs + PictureDurationUs(ist, frame->repeat_pict);
    ist.Quality = frame->quality;
    // Preprocessing and rate emulation run before the start check, so pictures that are dropped
    // afterwards still pass through the hooks.
    PreprocessPicture(ist, frame);
    EmulateRate(ist);
    if (!ReachedStartTime(ist.PtsUs, true))
        return;
    if (!ist.Graph) {
        EncodePicture(ist, index, frame);
        return;
    }
    // The chain receives the time in microseconds, and the filtered pts are read back into PtsUs
    // without rescaling.
    frame->pts = ist.PtsUs;
    if (frame->sample_aspect_ratio.num == 0)
        frame->sample_aspect_ratio = ist.Decoder->sample_aspect_ratio;
    // KEEP_REF gives the source its own reference, so the frame stays valid for the caller, which
    // unreferences it afterwards.
    if (lav::av_buffersrc_add_frame_flags(ist.FilterSource, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
        throw FFmpegException("Error while feeding the filter chain");
    // Drains every picture the chain can give for this input, while TakeFilteredPicture reports 1.
    while (TakeFilteredPicture(ist) == 1) {
        if (ist.Filtered->pts != AV_NOPTS_VALUE)
            ist.PtsUs = ist.Filtered->pts;
        EncodePicture(ist, index, ist.Filtered.get());
        lav::av_frame_unref(ist.Filtered.get());
    }
}

void TTranscoder::EncodePicture(TInputStreamState& ist, int index, AVFrame* picture) {
    for (TOutputStreamState& ost : outputStreams_) {
        if (ost.Source != index || !ost.Encoding)
            continue;
        ++mediaFramesTaken_;
        // With a chain, the chain's aspect ratio replaces the encoder's before encoding.
        if (ist.Graph && picture->sample_aspect_ratio.num != 0)
            ost.Side->Enc->sample_aspect_ratio = picture->sample_aspect_ratio;
        const int bytes = EncodeVideoFrame(ost, ist, picture);
        // A statistics line is written only when a file name is set and the encoder produced
        // bytes.
        if (!s_.StatsFileName.empty() && bytes > 0)
            report_.WriteStatsLine(*ost.Side, bytes);
    }
}

void TTranscoder::HandleAudioFrame(TInputStreamState& ist, int index, AVFrame* frame) {
    const int64_t pts = frame->best_effort_timestamp;
    ist.PtsUs = pts != AV_NOPTS_VALUE ? ToUs(pts, ist.Stream->time_base) : ist.NextPtsUs;
    // The next time follows from the sample count: 1024 samples at 48000 Hz add 21333 us.
    ist.NextPtsUs = frame->sample_rate > 0
                        ? ist.PtsUs + 1000000LL * frame->nb_samples / frame->sample_rate
                        : ist.PtsUs;
    // The volume changes the samples in place, so it runs only when a writable frame is obtained;
    // otherwise the block goes out unchanged.
    if (s_.AudioVolume != 256 && lav::av_frame_make_writable(frame) >= 0)
        ApplyVolume(frame, s_.AudioVolume);
    EmulateRate(ist);
    // A block before the start is trimmed, and it is dropped only when nothing remains after the
    // cut.
    if (!ReachedStartTime(ist.PtsUs, true) && !CutBeforeStart(ist, frame))
        return;
    for (TOutputStreamState& ost : outputStreams_) {
        if (ost.Source != index || !ost.Encoding)
            continue;
        // A block counts as taken only when the audio output reports that it used it.
        if (audio_.DoAudioOut(ost, ist, frame))
            ++mediaFramesTaken_;
    }
}

int TTranscoder::DecodeSubtitle(TInputStreamState& ist, int index, AVPacket* pkt) {
    // Subtitles have no drain step at the end of the stream.
    if (pkt == nullptr)
        return 0;
    AVSubtitle subtitle{};
    int got = 0;
    if (lav::avcodec_decode_subtitle2(ist.Decoder, &subtitle, &got, pkt) < 0)
        return -1;
    if (got == 0)
        return 0;
    // Frees the decoded subtitle on every return after a successful decode.
    struct TFreeSubtitle {
        AVSubtitle* S;
        ~TFreeSubtitle() { lav::avsubtitle_free(S); }
    } release{&subtitle};
    // A subtitle takes its time from the packet's dts, while the packet's own pts is passed on
    // separately.
    ist.PtsUs = ist.DtsUs;
    const int64_t packetPtsUs =
        pkt->pts != AV_NOPTS_VALUE ? ToUs(pkt->pts, ist.Stream->time_base) : AV_NOPTS_VALUE;
    if (!ReachedStartTime(ist.PtsUs, true))
        return 0;
    for (TOutputStreamState& ost : outputStreams_)
        if (ost.Source == index && ost.Encoding)
            EncodeSubtitle(ost, ist, &subtitle, packetPtsUs);
    return 0;
}

void TTranscoder::CopyToOutputs(TInputStreamState& ist, int index, const AVPacket* pkt) {
    // Copied packets are checked by dts with decoded set to false, so the start only applies when
    // "ss" is given.
    if (!ReachedStartTime(ist.DtsUs, false))
        return;
    for (TOutputStreamState& ost : outputStreams_)
        if (ost.Source == index && !ost.Encoding)
            CopyPacket(ost, ist, pkt);
}

// Stream copy: the packet as it came, on the output's time line; a copy
// starts at a key frame unless "copyinkf" is set.
void TTranscoder::CopyPacket(TOutputStreamState& ost, TInputStreamState& ist, const AVPacket* pkt) {
    TEncoderSide& side = *ost.Side;
    // FrameNumber stays 0 until a packet is written, so non-key packets are skipped only until the
    // first key packet.
    if (side.FrameNumber == 0 && (pkt->flags & AV_PKT_FLAG_KEY) == 0 &&
        s_.CopyInitialNonKeyframes == 0)
        return;
    const int type = ist.Stream->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO)
        ++mediaFramesTaken_;
    if (type == AVMEDIA_TYPE_AUDIO) {
        report_.CountAudioBytes(pkt->size);
    } else if (type == AVMEDIA_TYPE_VIDEO) {
        report_.CountVideoBytes(pkt->size);
        // Each copied video packet advances the sync counter, as an encoded picture does.
        ++side.SyncCounter;
    }
    AVPacket* out = copyPacket_.get();
    // The reusable output packet takes a new reference to the input's data, so its timestamps can
    // change without touching the input.
    if (lav::av_packet_ref(out, pkt) < 0)
        throw FFmpegException("av_mallocz fail");
    const AVRational in = ist.Stream->time_base;
    const AVRational tb = side.PacketTimeBase;
    // The start is subtracted in the output time base so the copy begins near 0. With "ss" 10 s
    // and 1/1000, start is 10000, and a pts of 10500 becomes 500.
    const int64_t start = lav::av_rescale_q(s_.StartTimeUs, AV_TIME_BASE_Q, tb);
    out->pts =
        pkt->pts != AV_NOPTS_VALUE ? lav::av_rescale_q(pkt->pts, in, tb) - start : AV_NOPTS_VALUE;
    // A missing dts is taken from the stream's predicted dts in microseconds.
    out->dts = (pkt->dts != AV_NOPTS_VALUE ? lav::av_rescale_q(pkt->dts, in, tb)
                                           : lav::av_rescale_q(ist.DtsUs, AV_TIME_BASE_Q, tb)) -
               start;
    out->duration = lav::av_rescale_q(pkt->duration, in, tb);
    // A copied packet carries no coded-picture information from an encoder.
    side.Coded = TCodedPicture{};
    WritePacket(side, out);
    ++side.FrameNumber;
}

} // namespace kx

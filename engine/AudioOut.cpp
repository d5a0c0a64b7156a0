// Audio output (TAudioOut) and the sample buffers it works in.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/detail/TranscodeTypes.h"
#include "platform/Exceptions.h"
#include "media/AudioFormat.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"

namespace kx {

namespace {

constexpr int MaxPlanes = 64;

int PlaneCount(int format, int channels) {
    return lav::av_sample_fmt_is_planar(static_cast<AVSampleFormat>(format)) ? channels : 1;
}

void CheckBufferSize(int64_t samples, int channels, int format) {
    const int64_t bytes =
        samples * channels * lav::av_get_bytes_per_sample(static_cast<AVSampleFormat>(format));
    if (bytes > INT_MAX)
        throw FFmpegException("Buffer sizes too large in do_audio_out");
}

} // namespace

TSampleBuffer::~TSampleBuffer() {
    Release();
}

void TSampleBuffer::Release() {
    if (planes_[0] != nullptr)
        lav::av_freep(&planes_[0]);
    std::fill(std::begin(planes_), std::end(planes_), nullptr);
    capacity_ = 0;
}

bool TSampleBuffer::Reserve(int samples, int channels, int sampleFormat) {
    if (samples <= capacity_ && channels == channels_ && sampleFormat == format_)
        return true;
    if (channels <= 0 || channels > 64)
        return false;
    Release();
    // Grow by half again, so that slowly growing blocks do not reallocate each time.
    const int wanted = std::max(samples, capacity_ + capacity_ / 2);
    if (lav::av_samples_alloc(planes_, nullptr, channels, wanted,
                              static_cast<AVSampleFormat>(sampleFormat), 0) < 0)
        return false;
    capacity_ = wanted;
    channels_ = channels;
    format_ = sampleFormat;
    return true;
}

TAudioOut::TAudioOut(TTranscoder& run) : run_(run), task_(run.task_), s_(run.s_) {}

bool TAudioOut::DoAudioOut(TOutputStreamState& ost, TInputStreamState& ist, const AVFrame* frame) {
    TEncoderSide& side = *ost.Side;
    const AVCodecContext* enc = side.Enc;
    if (!FollowInputFormat(ost, frame) || !EnsureAudioConverters(ost, frame))
        return false;
    if (!side.Fifo) {
        side.Fifo.reset(
            lav::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
        if (!side.Fifo)
            throw FFmpegException("av_fifo_alloc fail");
    }

    const uint8_t* data[MaxPlanes] = {};
    const int planes = PlaneCount(frame->format, frame->ch_layout.nb_channels);
    for (int p = 0; p < planes; ++p)
        data[p] = frame->extended_data[p];
    int samples = frame->nb_samples;
    const double syncIpts = (run_.inputStreams_[ost.SyncSource].PtsUs - s_.StartTimeUs) / 1e6;
    // A sync method aligns the start by itself: the sync counter includes the priming.
    if (side.AlignSamples != 0 && s_.AudioSyncMethod == 0 &&
        !AlignAudioStart(side, frame, data, samples))
        return true;
    if (s_.AudioSyncMethod != 0) {
        if (!SyncAudio(ost, ist, frame, syncIpts, data, samples))
            return true;
    } else {
        side.SyncCounter =
            llrint(syncIpts * enc->sample_rate) - lav::av_audio_fifo_size(side.Fifo.get());
    }
    if (QueueSamples(ost, frame, data, samples))
        EncodeQueuedAudio(ost);
    return true;
}

// Every frame is checked against the format the converters were set up for:
// a stream may change its sample format, rate or channels between frames
// (joined recordings, a damaged header). On a change the old resampler gives
// out what it holds, so the sound goes on without a gap, and the converters
// are set up again for the new input; the output's format stays. False for a
// frame no converter can take.
bool TAudioOut::FollowInputFormat(TOutputStreamState& ost, const AVFrame* frame) {
    if (UnusableAudioFrame(frame))
        return RefuseResampling(ost, frame);
    if (ost.AudioInput.Matches(frame))
        return !ost.AudioRefused;
    const AVCodecContext* enc = ost.Side->Enc;
    if (ost.AudioInput.Known()) {
        TAudioFormat next;
        next.Set(frame);
        LogFmt(&task_, llWarning, "Audio of output stream #%d:%d changes from %s to %s", ost.File,
               ost.Index, ost.AudioInput.Describe().c_str(), next.Describe().c_str());
        DrainResampler(ost);
        ost.Resampler.reset();
        ost.Reformatter.reset();
        ost.ReformatPair = -1;
    }
    ost.AudioInput.Set(frame);
    ost.AudioRefused = false;
    ost.AudioResample = frame->sample_rate != enc->sample_rate ||
                        frame->ch_layout.nb_channels != enc->ch_layout.nb_channels ||
                        s_.AudioSyncMethod > 1;
    return true;
}

// Frames that cannot be converted are left out and the conversion goes on;
// the first refusal of a stream is logged with `reason`.
bool TAudioOut::RefuseFrames(TOutputStreamState& ost, const std::string& reason) {
    ost.AudioRefused = true;
    if (!ost.AudioRefusalLogged)
        Log(&task_, llError, reason);
    ost.AudioRefusalLogged = true;
    return false;
}

bool TAudioOut::RefuseResampling(TOutputStreamState& ost, const AVFrame* frame) {
    const AVCodecContext* enc = ost.Side->Enc;
    return RefuseFrames(ost, Format("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                    frame->ch_layout.nb_channels, frame->sample_rate,
                                    enc->ch_layout.nb_channels, enc->sample_rate));
}

bool TAudioOut::EnsureAudioConverters(TOutputStreamState& ost, const AVFrame* frame) {
    const AVCodecContext* enc = ost.Side->Enc;
    if (ost.AudioResample && !ost.Resampler)
        return CreateResampler(ost, frame);
    if (ost.AudioResample || frame->format == enc->sample_fmt)
        return true;
    const int pair = enc->sample_fmt + 64 * frame->format;
    return pair == ost.ReformatPair || CreateReformatter(ost, frame, pair);
}

// Rate and channel changes (filter length 16, 2^10 phases, cutoff 0.8).
bool TAudioOut::CreateResampler(TOutputStreamState& ost, const AVFrame* frame) {
    const AVCodecContext* enc = ost.Side->Enc;
    AVChannelLayout inLayout = LayoutOf(frame);
    SwrContext* swr = nullptr;
    AVChannelLayout* outLayout = const_cast<AVChannelLayout*>(&enc->ch_layout);
    int ret = lav::swr_alloc_set_opts2(&swr, outLayout, enc->sample_fmt, enc->sample_rate,
                                       &inLayout, static_cast<AVSampleFormat>(frame->format),
                                       frame->sample_rate, 0, nullptr);
    lav::av_channel_layout_uninit(&inLayout);
    ost.Resampler.reset(swr);
    if (ret >= 0) {
        lav::av_opt_set_int(swr, "filter_size", 16, 0);
        lav::av_opt_set_int(swr, "phase_shift", 10, 0);
        lav::av_opt_set_int(swr, "linear_interp", 0, 0);
        lav::av_opt_set_double(swr, "cutoff", 0.8, 0);
        // A channel mix-down is scaled so that no output sample can exceed
        // full scale; the library does that only for integer formats.
        lav::av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
        // Drift compensation needs the resampler even at equal rates.
        if (s_.AudioSyncMethod > 1)
            lav::av_opt_set_int(swr, "swr_flags", SWR_FLAG_RESAMPLE, 0);
        ret = lav::swr_init(swr);
    }
    if (ret < 0) {
        ost.Resampler.reset();
        return RefuseResampling(ost, frame);
    }
    return true;
}

// Only the sample format changes: the same layout and rate on both sides.
bool TAudioOut::CreateReformatter(TOutputStreamState& ost, const AVFrame* frame, int pair) {
    const AVCodecContext* enc = ost.Side->Enc;
    ost.Reformatter.reset();
    SwrContext* swr = nullptr;
    AVChannelLayout* layout = const_cast<AVChannelLayout*>(&enc->ch_layout);
    int ret = lav::swr_alloc_set_opts2(&swr, layout, enc->sample_fmt, enc->sample_rate, layout,
                                       static_cast<AVSampleFormat>(frame->format), enc->sample_rate,
                                       0, nullptr);
    ost.Reformatter.reset(swr);
    if (ret >= 0)
        ret = lav::swr_init(swr);
    if (ret < 0) {
        ost.Reformatter.reset();
        const char* in = lav::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
        const char* out = lav::av_get_sample_fmt_name(enc->sample_fmt);
        return RefuseFrames(ost,
                            Format("Cannot convert %s sample format to %s sample format",
                                   in != nullptr ? in : "none", out != nullptr ? out : "none"));
    }
    ost.ReformatPair = pair;
    return true;
}

// Compares the samples queued so far with the input's time. At the start and
// after a large drift samples are dropped or silence is inserted; a small
// drift is left to the resampler when "async" is above 1. False when the
// whole block was dropped.
bool TAudioOut::SyncAudio(TOutputStreamState& ost, TInputStreamState& ist, const AVFrame* frame,
                          double syncIpts, const uint8_t** data, int& samples) {
    TEncoderSide& side = *ost.Side;
    const int outRate = side.Enc->sample_rate;
    const int inRate = frame->sample_rate > 0 ? frame->sample_rate : outRate;
    const double queued =
        static_cast<double>(side.SyncCounter) + lav::av_audio_fifo_size(side.Fifo.get());
    const double delta = syncIpts * outRate - queued;
    if (run_.fillLimit_.IsTimestampJump(ost, delta / outRate) || std::fabs(delta) <= 50)
        return true;
    const int method = s_.AudioSyncMethod;
    if (ist.IsStart || std::fabs(delta) > s_.AudioDriftThreshold * outRate) {
        // In input samples.
        const int64_t sampleDelta = static_cast<int64_t>(delta * inRate / outRate);
        if (sampleDelta < 0) {
            DropSamples(frame, data, samples,
                        static_cast<int>(std::min<int64_t>(-sampleDelta, samples)));
            if (s_.Verbosity > 2)
                LogFmt(&task_, llVerbose, "discarding %d audio samples", static_cast<int>(-delta));
            if (samples == 0)
                return false;
        } else {
            InsertSilence(frame, data, samples,
                          run_.fillLimit_.Clamp(sampleDelta, queued / outRate, 1.0 / inRate));
            if (s_.Verbosity > 2)
                LogFmt(&task_, llVerbose, "adding %d audio samples of silence",
                       static_cast<int>(delta));
        }
        ist.IsStart = false;
        return true;
    }
    if (method >= 2) {
        const int compensation = std::clamp(static_cast<int>(delta), -method, method);
        Assert(ost.AudioResample && ost.Resampler != nullptr);
        if (s_.Verbosity > 2)
            LogFmt(&task_, llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d",
                   delta, compensation, outRate);
        lav::swr_set_compensation(ost.Resampler.get(), compensation, outRate);
    }
    return true;
}

// The block starts `count` samples later.
void TAudioOut::DropSamples(const AVFrame* frame, const uint8_t** data, int& samples, int count) {
    const int channels = frame->ch_layout.nb_channels;
    const int planes = PlaneCount(frame->format, channels);
    const int bytes = lav::av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
    const int stride = planes > 1 ? bytes : bytes * channels;
    for (int p = 0; p < planes; ++p)
        data[p] += static_cast<ptrdiff_t>(count) * stride;
    samples -= count;
}

// `count` samples of silence, then the block, in the silence buffer.
void TAudioOut::InsertSilence(const AVFrame* frame, const uint8_t** data, int& samples,
                              int64_t count) {
    const int channels = frame->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    CheckBufferSize(count + samples, channels, format);
    const int total = static_cast<int>(count) + samples;
    if (!silence_.Reserve(total, channels, format))
        throw FFmpegException("Out of memory in do_audio_out");
    lav::av_samples_set_silence(silence_.Planes(), 0, static_cast<int>(count), channels, format);
    lav::av_samples_copy(silence_.Planes(), const_cast<uint8_t* const*>(data),
                         static_cast<int>(count), 0, samples, channels, format);
    for (int p = 0; p < PlaneCount(format, channels); ++p)
        data[p] = silence_.Planes()[p];
    samples = total;
}

// Resamples or converts the block as needed and appends it to the fifo;
// false when a failed conversion dropped it.
bool TAudioOut::QueueSamples(TOutputStreamState& ost, const AVFrame* frame, const uint8_t** data,
                             int samples) {
    TEncoderSide& side = *ost.Side;
    const AVCodecContext* enc = side.Enc;
    const int outChannels = enc->ch_layout.nb_channels;
    const uint8_t* const* queued = data;
    int count = samples;
    if (ost.AudioResample) {
        const int capacity = lav::swr_get_out_samples(ost.Resampler.get(), samples);
        CheckBufferSize(capacity, outChannels, enc->sample_fmt);
        if (capacity < 0 ||
            !converted_.Reserve(std::max(capacity, 1), outChannels, enc->sample_fmt))
            throw FFmpegException("Out of memory in do_audio_out");
        count = lav::swr_convert(ost.Resampler.get(), converted_.Planes(), capacity, data, samples);
        if (count < 0)
            throw FFmpegException(Format(
                "Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                frame->ch_layout.nb_channels, frame->sample_rate, outChannels, enc->sample_rate));
        queued = converted_.Planes();
    } else if (frame->format != enc->sample_fmt) {
        CheckBufferSize(samples, outChannels, enc->sample_fmt);
        if (!converted_.Reserve(std::max(samples, 1), outChannels, enc->sample_fmt))
            throw FFmpegException("Out of memory in do_audio_out");
        count =
            lav::swr_convert(ost.Reformatter.get(), converted_.Planes(), samples, data, samples);
        if (count < 0) {
            if (s_.ExitOnError)
                throw FFmpegException("av_audio_convert() failed");
            Log(&task_, llError, "av_audio_convert() failed");
            return false;
        }
        queued = converted_.Planes();
    }
    if (count > 0 && lav::av_audio_fifo_write(
                         side.Fifo.get(), reinterpret_cast<void**>(const_cast<uint8_t**>(queued)),
                         count) < count)
        throw FFmpegException("av_fifo_realloc2() failed");
    return true;
}

// Whole encoder frames out of the fifo; an encoder without a fixed frame
// size (PCM and the like) takes everything queued at once.
void TAudioOut::EncodeQueuedAudio(TOutputStreamState& ost) {
    TEncoderSide& side = *ost.Side;
    AVAudioFifo* fifo = side.Fifo.get();
    const int frameSize = side.Enc->frame_size;
    if (frameSize > 1) {
        while (lav::av_audio_fifo_size(fifo) >= frameSize)
            EncodeAudioFrame(side, frameSize, false);
        return;
    }
    const int queued = lav::av_audio_fifo_size(fifo);
    if (queued > 0)
        EncodeAudioFrame(side, queued, false);
}

// `samples` from the fifo to the encoder; with `pad` silence fills the rest of a whole frame.
void TAudioOut::EncodeAudioFrame(TEncoderSide& side, int samples, bool pad) {
    AVCodecContext* enc = side.Enc;
    const int count = pad ? std::max(enc->frame_size, samples) : samples;
    if (!side.AudioFrame)
        side.AudioFrame = NewFrame();
    AVFrame* frame = side.AudioFrame.get();
    if (side.AudioFrameCapacity < count) {
        lav::av_frame_unref(frame);
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        frame->nb_samples = count;
        if (lav::av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 ||
            lav::av_frame_get_buffer(frame, 0) < 0)
            throw FFmpegException("Out of memory in do_audio_out");
        side.AudioFrameCapacity = count;
    } else {
        // The encoder may still hold the last frame's buffer.
        frame->nb_samples = side.AudioFrameCapacity;
        if (lav::av_frame_make_writable(frame) < 0)
            throw FFmpegException("Out of memory in do_audio_out");
    }
    frame->nb_samples = count;
    const int read = lav::av_audio_fifo_read(
        side.Fifo.get(), reinterpret_cast<void**>(frame->extended_data), samples);
    if (read < count)
        lav::av_samples_set_silence(frame->extended_data, std::max(read, 0),
                                    count - std::max(read, 0), enc->ch_layout.nb_channels,
                                    enc->sample_fmt);
    frame->pts = side.SamplesSent + side.SamplesOffset;
    side.SamplesSent += count;
    side.SyncCounter += count;
    ++side.FrameNumber;
    run_.SendToEncoder(side, frame, "Audio encoding failed");
}

// The samples the resampler still holds, into the fifo.
void TAudioOut::DrainResampler(TOutputStreamState& ost) {
    if (!ost.Encoding || !ost.Resampler || !ost.Side->Fifo)
        return;
    const AVCodecContext* enc = ost.Side->Enc;
    for (;;) {
        const int capacity = lav::swr_get_out_samples(ost.Resampler.get(), 0);
        if (capacity <= 0 ||
            !converted_.Reserve(capacity, enc->ch_layout.nb_channels, enc->sample_fmt))
            return;
        const int count =
            lav::swr_convert(ost.Resampler.get(), converted_.Planes(), capacity, nullptr, 0);
        if (count <= 0)
            return;
        if (lav::av_audio_fifo_write(ost.Side->Fifo.get(),
                                     reinterpret_cast<void**>(converted_.Planes()), count) < count)
            throw FFmpegException("av_fifo_realloc2() failed");
    }
}

// The end of an audio stream: whole frames, then the rest as a smaller last
// frame where the encoder accepts one (else padded with silence), then what
// the encoder still holds.
void TAudioOut::FlushAudioEncoder(TOutputStreamState& ost) {
    TEncoderSide& side = *ost.Side;
    const AVCodecContext* enc = side.Enc;
    if (side.Fifo) {
        EncodeQueuedAudio(ost);
        const int rest = lav::av_audio_fifo_size(side.Fifo.get());
        if (rest > 0) {
            const bool smaller =
                enc->frame_size <= 1 ||
                (enc->codec->capabilities &
                 (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
            EncodeAudioFrame(side, rest, !smaller);
        }
    }
    run_.SendToEncoder(side, nullptr, "Audio encoding failed");
}

} // namespace kx

// The audio path of a playback: decoding, resampling to the device's format,
// the SDL audio callback, and the clocks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"
#include "player/detail/Playback.h"

namespace kx::player {

namespace {

int BytesPerSecond(const TPlaybackState* pb) {
    return pb->DeviceRate * 2 * pb->DeviceChannels;
}

// Frames no resampler takes are left out; the first one is logged.
bool RefuseFrames(TPlaybackState* pb, const AVFrame* frame) {
    pb->ResamplerRefused = true;
    if (pb->RefusalLogged)
        return false;
    pb->RefusalLogged = true;
    const char* from = lav::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
    pb->Player->LogError(Format("Cannot convert %s sample format to %s sample format",
                                from != nullptr ? from : "?", "s16"),
                         false);
    return false;
}

// A resampler from the frame's format, rate and channel layout to signed
// 16-bit samples at the device's rate and channel count; set up again
// whenever the frames' format changes.
bool PrepareResampler(TPlaybackState* pb, const AVFrame* frame) {
    if (UnusableAudioFrame(frame))
        return RefuseFrames(pb, frame);
    if (pb->ResamplerInput.Matches(frame))
        return !pb->ResamplerRefused;
    if (pb->ResamplerInput.Known()) {
        TAudioFormat next;
        next.Set(frame);
        Log(pb->Player, llInfo,
            "Audio changes from " + pb->ResamplerInput.Describe() + " to " + next.Describe());
    }
    lav::swr_free(&pb->Resampler);
    pb->ResamplerInput.Set(frame);
    pb->ResamplerRefused = false;
    AVChannelLayout outLayout{};
    lav::av_channel_layout_default(&outLayout, pb->DeviceChannels);
    int ret = lav::swr_alloc_set_opts2(
        &pb->Resampler, &outLayout, AV_SAMPLE_FMT_S16, pb->DeviceRate,
        const_cast<AVChannelLayout*>(&pb->ResamplerInput.Layout()),
        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    if (ret >= 0)
        ret = lav::swr_init(pb->Resampler);
    if (ret < 0) {
        lav::swr_free(&pb->Resampler);
        return RefuseFrames(pb, frame);
    }
    return true;
}

// The number of samples this frame should become so that the audio follows
// the master clock; only when the master is not the audio clock. At most
// kSampleCorrectionPercent more or fewer.
int WantedSamples(TPlaybackState* pb, int samples, int rate) {
    const bool videoMaster = pb->SyncType == stVideoMaster && pb->VideoStream != nullptr;
    if (!videoMaster && pb->SyncType != stExternalClock)
        return samples;
    const double diff = AudioClockSec(pb) - MasterClockSec(pb);
    if (!(std::fabs(diff) < kNoSyncThresholdSec)) {
        pb->AudioDiffCum = 0;
        pb->AudioDiffCount = 0;
        return samples;
    }
    pb->AudioDiffCum = diff + pb->AudioDiffCoef * pb->AudioDiffCum;
    if (pb->AudioDiffCount < kAudioDiffAverageCount) {
        ++pb->AudioDiffCount;
        return samples;
    }
    if (std::fabs(pb->AudioDiffCum * (1.0 - pb->AudioDiffCoef)) < pb->AudioDiffThreshold)
        return samples;
    const int wanted = samples + static_cast<int>(std::lrint(diff * rate));
    const int low = samples * (100 - kSampleCorrectionPercent) / 100;
    const int high = samples * (100 + kSampleCorrectionPercent) / 100;
    return std::clamp(wanted, low, high);
}

// Converts one decoded frame into AudioBuffer; the byte count, or -1.
int ConvertFrame(TPlaybackState* pb, AVFrame* frame) {
    if (!PrepareResampler(pb, frame))
        return -1;
    const int wanted = WantedSamples(pb, frame->nb_samples, frame->sample_rate);
    if (wanted != frame->nb_samples &&
        lav::swr_set_compensation(
            pb->Resampler, (wanted - frame->nb_samples) * pb->DeviceRate / frame->sample_rate,
            wanted * pb->DeviceRate / frame->sample_rate) < 0)
        return -1;
    const int outCount =
        static_cast<int>(static_cast<int64_t>(wanted) * pb->DeviceRate / frame->sample_rate) + 256;
    const int size = lav::av_samples_get_buffer_size(nullptr, pb->DeviceChannels, outCount,
                                                     AV_SAMPLE_FMT_S16, 1);
    if (size < 0)
        return -1;
    if (pb->AudioBuffer.size() < static_cast<size_t>(size))
        pb->AudioBuffer.resize(static_cast<size_t>(size));
    uint8_t* out = pb->AudioBuffer.data();
    const int converted =
        lav::swr_convert(pb->Resampler, &out, outCount,
                         const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        pb->Player->LogError("av_audio_convert() failed", false);
        return -1;
    }
    return converted * pb->DeviceChannels * 2;
}

void ToSampleRing(TPlaybackState* pb, const uint8_t* data, int bytes) {
    const auto* samples = reinterpret_cast<const int16_t*>(data);
    const int count = bytes / 2;
    std::lock_guard lock(pb->RingMutex);
    for (int i = 0; i < count; ++i) {
        pb->SampleRing[pb->SampleRingIndex] = samples[i];
        pb->SampleRingIndex = (pb->SampleRingIndex + 1) % kSampleRingSize;
    }
}

// Takes the next packet without waiting; false when there is none to take.
bool FeedDecoder(TPlaybackState* pb) {
    TPacketQueue::TKind kind;
    AVPacket* packet = pb->AudioPacket;
    if (pb->AudioQueue.Get(packet, kind, false) <= 0)
        return false;
    if (kind == TPacketQueue::pkFlush) {
        lav::avcodec_flush_buffers(pb->AudioCodec);
        pb->AudioDraining = false;
    } else if (kind == TPacketQueue::pkEmpty) {
        if (!pb->AudioDraining)
            lav::avcodec_send_packet(pb->AudioCodec, nullptr);
        pb->AudioDraining = true;
    } else {
        if (lav::avcodec_send_packet(pb->AudioCodec, packet) < 0)
            Log(pb->Player, llInfo, "avcodec_decode_audio2() failed");
        lav::av_packet_unref(packet);
    }
    return true;
}

// Decodes and converts the next audio frame into AudioBuffer: its size in
// bytes, or -1 when there is nothing to play now (paused, starved, ended).
int DecodeAudioFrame(TPlaybackState* pb) {
    AVFrame* frame = pb->AudioFrame;
    for (;;) {
        if (pb->Paused || pb->AbortRequest)
            return -1;
        const int ret = lav::avcodec_receive_frame(pb->AudioCodec, frame);
        if (ret == 0) {
            const double durationSec =
                frame->sample_rate > 0 ? static_cast<double>(frame->nb_samples) / frame->sample_rate
                                       : 0;
            const bool known = frame->pts != AV_NOPTS_VALUE;
            const double ptsSec = known ? frame->pts * av_q2d(pb->AudioStream->time_base) : 0;
            if (known && ptsSec + durationSec < pb->SeekTargetSec) {
                lav::av_frame_unref(frame);
                continue; // before the seek target
            }
            const int size = ConvertFrame(pb, frame);
            lav::av_frame_unref(frame);
            if (size < 0)
                continue;
            std::lock_guard lock(pb->AudioClockMutex);
            pb->AudioClock = (known ? ptsSec : pb->AudioClock) + durationSec;
            pb->AudioBufferSize = size;
            pb->AudioBufferIndex = 0;
            return size;
        }
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
            Log(pb->Player, llInfo, "avcodec_decode_audio2() failed");
        if (!FeedDecoder(pb))
            return -1;
    }
}

} // namespace

bool OpenAudioDevice(TPlaybackState* pb) {
    const AVCodecContext* codec = pb->AudioCodec;
    const int channels = codec->ch_layout.nb_channels;
    SDL_AudioSpec wanted{};
    SDL_AudioSpec obtained{};
    wanted.freq = codec->sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels == 1 || channels == 2 ? channels : 2);
    wanted.silence = 0;
    wanted.samples = kAudioBufferSamples;
    wanted.callback = AudioCallback;
    wanted.userdata = pb;
    pb->AudioDevice = wanted.freq > 0
                          ? lav::SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE |
                                                         SDL_AUDIO_ALLOW_CHANNELS_CHANGE)
                          : 0;
    if (pb->AudioDevice == 0) {
        pb->Player->LogError(std::string("SDL_OpenAudio() failed: ") + lav::SDL_GetError(), false);
        return false;
    }
    pb->DeviceRate = obtained.freq;
    pb->DeviceChannels = obtained.channels;
    pb->AudioFrame = lav::av_frame_alloc();
    pb->AudioPacket = lav::av_packet_alloc();
    return true;
}

// Closing the device waits for a running callback, so nothing of the audio
// path is in use afterwards.
void CloseAudio(TPlaybackState* pb) {
    if (pb->AudioDevice != 0)
        lav::SDL_CloseAudioDevice(pb->AudioDevice);
    pb->AudioDevice = 0;
    lav::av_frame_free(&pb->AudioFrame);
    lav::av_packet_free(&pb->AudioPacket);
    lav::swr_free(&pb->Resampler);
    pb->ResamplerInput.Clear();
}

// SDL's audio thread asks for `length` bytes. It never waits for packets:
// when there is nothing to play it hands out silence.
void AudioCallback(void* opaque, Uint8* stream, int length) {
    auto* pb = static_cast<TPlaybackState*>(opaque);
    TCustomPlayer* player = pb->Player;
    const int requested = length;
    player->LastAudioFillUs() = lav::av_gettime_relative();
    std::memset(stream, 0, static_cast<size_t>(length));
    while (length > 0) {
        int size = 0, index = 0;
        {
            std::lock_guard lock(pb->AudioClockMutex);
            size = pb->AudioBufferSize;
            index = pb->AudioBufferIndex;
        }
        if (index >= size) {
            const int decoded = DecodeAudioFrame(pb);
            if (pb->AudioQueue.Aborted())
                return;
            if (decoded < 0) {
                const int silence = std::min(length, kSilenceBytes);
                stream += silence;
                length -= silence;
            } else if (pb->ShowMode != 0) {
                ToSampleRing(pb, pb->AudioBuffer.data(), decoded);
            }
            continue;
        }
        const int chunk = std::min(size - index, length);
        if (!player->Mute())
            lav::SDL_MixAudioFormat(stream, pb->AudioBuffer.data() + index, AUDIO_S16SYS,
                                    static_cast<Uint32>(chunk), player->AudioVolume());
        stream += chunk;
        length -= chunk;
        std::lock_guard lock(pb->AudioClockMutex);
        pb->AudioBufferIndex += chunk;
    }
    std::lock_guard lock(pb->AudioClockMutex);
    const int bytesPerSecond = BytesPerSecond(pb);
    pb->HandedClock =
        pb->AudioClock -
        static_cast<double>(pb->AudioBufferSize - pb->AudioBufferIndex) / bytesPerSecond;
    pb->HandedAtUs = lav::av_gettime_relative();
    pb->HandedSec = static_cast<double>(requested) / bytesPerSecond;
}

// The time of the sample the device plays now: what the last callback handed
// over is played during the period after it, so the clock moves on smoothly
// from its start and stops at its end (starved, paused).
double AudioClockSec(TPlaybackState* pb) {
    std::lock_guard lock(pb->AudioClockMutex);
    if (pb->HandedAtUs == 0)
        return pb->AudioClock;
    const double elapsed = (lav::av_gettime_relative() - pb->HandedAtUs) / 1e6;
    return pb->HandedClock - pb->HandedSec + std::min(elapsed, pb->HandedSec);
}

double VideoClockSecLocked(TPlaybackState* pb) {
    if (pb->Paused)
        return pb->CurrentPts;
    if (pb->CurrentPtsDrift != 0)
        return pb->CurrentPtsDrift + NowSec();
    return pb->StartTimeUs / 1e6;
}

double VideoClockSec(TPlaybackState* pb) {
    std::lock_guard lock(pb->PictMutex);
    return VideoClockSecLocked(pb);
}

double MasterClockSec(TPlaybackState* pb) {
    const bool useVideo =
        pb->SyncType == stVideoMaster ? pb->VideoStream != nullptr : pb->AudioStream == nullptr;
    return useVideo ? VideoClockSec(pb) : AudioClockSec(pb);
}

} // namespace kx::player

// Creating the streams of an output file: NewVideoStream, NewAudioStream,
// NewSubtitleStream. Every per-stream setting is consumed by the stream that
// uses it, so that the next stream starts from the defaults again.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/detail/FFmpeg.h"
#include "engine/detail/PrivateOptions.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"

namespace kx {

namespace {

// "start,end,q/start,end,q...": three integers separated by single characters per group.
std::vector<RcOverride> ParseRcOverride(const std::string& text) {
    std::vector<RcOverride> overrides;
    const char* p = text.c_str();
    while (*p != '\0') {
        int values[3] = {};
        for (int k = 0; k < 3; ++k) {
            char* end = nullptr;
            const long value = std::strtol(p, &end, 10);
            if (end == p || (k < 2 && *end == '\0'))
                throw FFmpegException("error parsing rc_override");
            values[k] = static_cast<int>(value);
            p = k < 2 ? end + 1 : end;
        }
        RcOverride item{};
        item.start_frame = values[0];
        item.end_frame = values[1];
        if (values[2] >= 1) {
            item.qscale = values[2];
            item.quality_factor = 1.0f;
        } else {
            item.qscale = 0;
            item.quality_factor = -values[2] / 100.0f;
        }
        overrides.push_back(item);
        p = std::strchr(p, '/');
        if (p == nullptr)
            break;
        ++p;
    }
    return overrides;
}

uint16_t* CopyMatrix(const std::vector<uint16_t>& matrix) {
    auto* copy = static_cast<uint16_t*>(lav::av_mallocz(64 * sizeof(uint16_t)));
    if (copy != nullptr)
        std::memcpy(copy, matrix.data(), 64 * sizeof(uint16_t));
    return copy;
}

template <class T, class End>
bool ListContains(const T* list, T value, End isEnd) {
    for (; !isEnd(*list); ++list)
        if (*list == value)
            return true;
    return false;
}

const AVCodec* EffectiveEncoder(const TOutputStream& stream) {
    return stream.Encoder != nullptr ? stream.Encoder
                                     : lav::avcodec_find_encoder(stream.Enc->codec_id);
}

} // namespace

TOutputStream& TCustomFFmpeg::AddOutputStream(TOutputFile& output, int mediaType,
                                              const AVCodec* encoder) {
    if (output.Streams.size() >= static_cast<size_t>(MaxStreams))
        throw FFmpegException(
            Format("An output file cannot hold more than %d streams", MaxStreams));
    auto stream = std::make_unique<TOutputStream>();
    // The encoder's own defaults: some encoders (libx264) refuse the generic ones.
    stream->Enc = lav::avcodec_alloc_context3(encoder);
    if (stream->Enc != nullptr)
        stream->Stream = lav::avformat_new_stream(output.Context, nullptr);
    if (stream->Stream == nullptr)
        throw FFmpegException("Could not alloc stream");
    const int index = static_cast<int>(output.Streams.size());
    stream->Stream->id = settings_.StreamIdMap[index];
    stream->Enc->codec_type = static_cast<AVMediaType>(mediaType);
    stream->Stream->codecpar->codec_type = static_cast<AVMediaType>(mediaType);
    output.Streams.push_back(std::move(stream));
    return *output.Streams.back();
}

const AVCodec* TCustomFFmpeg::ResolveEncoder(TOutputFile& output, int mediaType,
                                             const std::string& name, int& codecId,
                                             const AVCodec*& slot) {
    slot = nullptr;
    codecId = AV_CODEC_ID_NONE;
    // The strictness of the template, so that a "strict" option given earlier counts.
    const AVCodecContext* typeTemplate = optionContexts_.Codec[mediaType];
    const int strict = typeTemplate != nullptr ? typeTemplate->strict_std_compliance : 0;
    if (!name.empty()) {
        if (!FindCodecByName(name, mediaType, true, strict, codecId, &slot))
            throw FFmpegException(lastErrorText_);
        return slot;
    }
    if (mediaType == AVMEDIA_TYPE_SUBTITLE)
        return nullptr; // subtitles are encoded only when named
    codecId = lav::av_guess_codec(output.Context->oformat, nullptr, output.Context->url, nullptr,
                                  static_cast<AVMediaType>(mediaType));
    return lav::avcodec_find_encoder(static_cast<AVCodecID>(codecId));
}

// Keeps the encoder-private options of this media type that the stream's encoder knows.
void TCustomFFmpeg::ApplyEncoderOptions(TOutputStream& stream, int mediaType) {
    const AVCodec* encoder = EffectiveEncoder(stream);
    for (const auto& [name, value] : settings_.EncoderPrivateOptions[mediaType])
        if (EncoderKnowsOption(encoder, name))
            stream.EncoderOptions.emplace_back(name, value);
}

void TCustomFFmpeg::NewVideoStream(TOutputFile& output) {
    TFFmpegSettings& s = settings_;
    struct TConsume {
        TFFmpegSettings& S;
        ~TConsume() {
            S.VideoDisabled = false;
            S.VideoCodecName.clear();
            S.VideoStreamCopy = false;
            S.PixelFormat = AV_PIX_FMT_NONE;
        }
    } consume{s};

    int codecId = AV_CODEC_ID_NONE;
    const AVCodec* slot = nullptr;
    const AVCodec* encoder =
        s.VideoStreamCopy ? nullptr
                          : ResolveEncoder(output, AVMEDIA_TYPE_VIDEO, s.VideoCodecName, codecId, slot);
    TOutputStream& stream = AddOutputStream(output, AVMEDIA_TYPE_VIDEO, encoder);
    AVCodecContext* enc = stream.Enc;
    stream.Encoder = slot;
    enc->codec_id = static_cast<AVCodecID>(codecId);
    stream.BitstreamFilters = std::move(s.VideoBitstreamFilters);
    s.VideoBitstreamFilters.clear();
    if (s.VideoCodecTag != 0)
        enc->codec_tag = s.VideoCodecTag;
    AVCodecContext* videoTemplate = optionContexts_.Codec[AVMEDIA_TYPE_VIDEO];
    if ((s.VideoGlobalHeader & 1) != 0 ||
        (s.VideoGlobalHeader == 0 && (output.Context->oformat->flags & AVFMT_GLOBALHEADER) != 0)) {
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (videoTemplate != nullptr)
            videoTemplate->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if ((s.VideoGlobalHeader & 2) != 0) {
        enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
        if (videoTemplate != nullptr)
            videoTemplate->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    }
    const double pictureAspect = s.FrameWidth * s.FrameHeight != 0
                                     ? static_cast<double>(s.FrameAspectRatio) * s.FrameHeight /
                                           s.FrameWidth
                                     : s.FrameAspectRatio * 3.0 / 4.0;
    const AVRational sampleAspect = DoubleToRational(pictureAspect, 255);
    if (s.VideoStreamCopy) {
        stream.StreamCopy = true;
        enc->sample_aspect_ratio = stream.Stream->sample_aspect_ratio = sampleAspect;
    } else {
        SetVideoEncoderParams(stream);
        enc->sample_aspect_ratio = stream.Stream->sample_aspect_ratio = sampleAspect;
    }
    if (!s.VideoLanguage.empty()) {
        lav::av_dict_set(&stream.Stream->metadata, "language", s.VideoLanguage.c_str(), 0);
        s.VideoLanguage.clear();
    }
}

void TCustomFFmpeg::SetVideoEncoderParams(TOutputStream& stream) {
    TFFmpegSettings& s = settings_;
    AVCodecContext* enc = stream.Enc;
    AVRational rate = s.FrameRate.num != 0 && s.FrameRate.den != 0 ? s.FrameRate : AVRational{25, 1};
    CopyContextOptions(enc, optionContexts_.Codec[AVMEDIA_TYPE_VIDEO],
                       AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM, optionContexts_.Names);
    ApplyEncoderOptions(stream, AVMEDIA_TYPE_VIDEO);
    const AVCodec* encoder = EffectiveEncoder(stream);

    if (encoder != nullptr && encoder->supported_framerates != nullptr && !s.ForceFps)
        rate = encoder->supported_framerates[lav::av_find_nearest_q_idx(rate, encoder->supported_framerates)];
    enc->time_base = AVRational{rate.den, rate.num};
    enc->framerate = rate;
    enc->width = s.FrameWidth;
    enc->height = s.FrameHeight;
    enc->pix_fmt = static_cast<AVPixelFormat>(s.PixelFormat);
    if (encoder != nullptr && encoder->pix_fmts != nullptr) {
        const auto isEnd = [](AVPixelFormat f) { return f == AV_PIX_FMT_NONE; };
        const bool mjpegLoose = encoder->id == AV_CODEC_ID_MJPEG && enc->strict_std_compliance < 0 &&
                                (enc->pix_fmt == AV_PIX_FMT_YUV420P || enc->pix_fmt == AV_PIX_FMT_YUV422P);
        if (!mjpegLoose && !ListContains(encoder->pix_fmts, enc->pix_fmt, isEnd))
            enc->pix_fmt = encoder->pix_fmts[0];
    }
    if (s.IntraOnly)
        enc->gop_size = 0;
    if (s.VideoQScale != 0 || s.SameQuant) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = static_cast<int>(FF_QP2LAMBDA * s.VideoQScale);
    }
    if (!s.IntraMatrix.empty())
        enc->intra_matrix = CopyMatrix(s.IntraMatrix);
    if (!s.InterMatrix.empty())
        enc->inter_matrix = CopyMatrix(s.InterMatrix);
    if (!s.RcOverride.empty()) {
        const std::vector<RcOverride> overrides = ParseRcOverride(s.RcOverride);
        enc->rc_override = static_cast<RcOverride*>(
            lav::av_mallocz(overrides.size() * sizeof(RcOverride)));
        if (enc->rc_override == nullptr)
            throw FFmpegException("av_mallocz fail");
        std::memcpy(enc->rc_override, overrides.data(), overrides.size() * sizeof(RcOverride));
        enc->rc_override_count = static_cast<int>(overrides.size());
    }
    if (enc->rc_initial_buffer_occupancy == 0)
        enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
    enc->intra_dc_precision = s.IntraDcPrecision - 8;
    if (s.DoPsnr)
        enc->flags |= AV_CODEC_FLAG_PSNR;
    if (s.Pass == 1)
        enc->flags |= AV_CODEC_FLAG_PASS1;
    else if (s.Pass == 2)
        enc->flags |= AV_CODEC_FLAG_PASS2;
}

void TCustomFFmpeg::NewAudioStream(TOutputFile& output) {
    TFFmpegSettings& s = settings_;
    struct TConsume {
        TFFmpegSettings& S;
        ~TConsume() {
            S.AudioDisabled = false;
            S.AudioCodecName.clear();
            S.AudioStreamCopy = false;
        }
    } consume{s};

    int codecId = AV_CODEC_ID_NONE;
    const AVCodec* slot = nullptr;
    const AVCodec* encoder =
        s.AudioStreamCopy ? nullptr
                          : ResolveEncoder(output, AVMEDIA_TYPE_AUDIO, s.AudioCodecName, codecId, slot);
    TOutputStream& stream = AddOutputStream(output, AVMEDIA_TYPE_AUDIO, encoder);
    AVCodecContext* enc = stream.Enc;
    stream.Encoder = slot;
    enc->codec_id = static_cast<AVCodecID>(codecId);
    stream.BitstreamFilters = std::move(s.AudioBitstreamFilters);
    s.AudioBitstreamFilters.clear();
    if (s.AudioCodecTag != 0)
        enc->codec_tag = s.AudioCodecTag;
    if ((output.Context->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (AVCodecContext* audioTemplate = optionContexts_.Codec[AVMEDIA_TYPE_AUDIO])
            audioTemplate->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (s.AudioStreamCopy) {
        stream.StreamCopy = true;
        lav::av_channel_layout_default(&enc->ch_layout, s.AudioChannels);
        enc->sample_rate = s.AudioSampleRate;
    } else {
        SetAudioEncoderParams(stream);
    }
    enc->time_base = AVRational{1, enc->sample_rate > 0 ? enc->sample_rate : 1};
    if (!s.AudioLanguage.empty()) {
        lav::av_dict_set(&stream.Stream->metadata, "language", s.AudioLanguage.c_str(), 0);
        s.AudioLanguage.clear();
    }
}

void TCustomFFmpeg::SetAudioEncoderParams(TOutputStream& stream) {
    TFFmpegSettings& s = settings_;
    AVCodecContext* enc = stream.Enc;
    AVCodecContext* audioTemplate = optionContexts_.Codec[AVMEDIA_TYPE_AUDIO];
    CopyContextOptions(enc, audioTemplate, AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM,
                       optionContexts_.Names);
    // "abt" lands on the audio template as "bt", which the library marks as
    // a video option only, so the copy above passes it by.
    const std::vector<std::string>& names = optionContexts_.Names;
    if (audioTemplate != nullptr && std::find(names.begin(), names.end(), "bt") != names.end())
        enc->bit_rate_tolerance = audioTemplate->bit_rate_tolerance;
    ApplyEncoderOptions(stream, AVMEDIA_TYPE_AUDIO);
    const AVCodec* encoder = EffectiveEncoder(stream);
    if (s.AudioQScale > -99999.0f) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = static_cast<int>(FF_QP2LAMBDA * s.AudioQScale);
    }
    // A layout whose channel count differs from the channels is dropped for
    // the default layout of that count.
    lav::av_channel_layout_uninit(&enc->ch_layout);
    if (s.ChannelLayout != 0 &&
        __builtin_popcountll(static_cast<uint64_t>(s.ChannelLayout)) == s.AudioChannels)
        lav::av_channel_layout_from_mask(&enc->ch_layout, static_cast<uint64_t>(s.ChannelLayout));
    else
        lav::av_channel_layout_default(&enc->ch_layout, s.AudioChannels);
    enc->sample_fmt = static_cast<AVSampleFormat>(s.SampleFormat);
    enc->sample_rate = s.AudioSampleRate;
    if (encoder == nullptr)
        return;
    if (encoder->sample_fmts != nullptr &&
        !ListContains(encoder->sample_fmts, enc->sample_fmt,
                      [](AVSampleFormat f) { return f == AV_SAMPLE_FMT_NONE; }))
        enc->sample_fmt = encoder->sample_fmts[0];
    if (encoder->supported_samplerates != nullptr) {
        int best = 0;
        long bestDistance = std::numeric_limits<long>::max();
        for (const int* rate = encoder->supported_samplerates; *rate != 0; ++rate) {
            const long distance = std::labs(static_cast<long>(*rate) - enc->sample_rate);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = *rate;
            }
        }
        if (best != enc->sample_rate) {
            LogFmt(this, llWarning, "Requested sampling rate unsupported using closest supported (%d)",
                   best);
            enc->sample_rate = best;
        }
    }
}

void TCustomFFmpeg::NewSubtitleStream(TOutputFile& output) {
    TFFmpegSettings& s = settings_;
    struct TConsume {
        TFFmpegSettings& S;
        ~TConsume() {
            S.SubtitleDisabled = false;
            S.SubtitleCodecName.clear();
            S.SubtitleStreamCopy = false;
        }
    } consume{s};

    int codecId = AV_CODEC_ID_NONE;
    const AVCodec* slot = nullptr;
    const AVCodec* encoder =
        s.SubtitleStreamCopy
            ? nullptr
            : ResolveEncoder(output, AVMEDIA_TYPE_SUBTITLE, s.SubtitleCodecName, codecId, slot);
    TOutputStream& stream = AddOutputStream(output, AVMEDIA_TYPE_SUBTITLE, encoder);
    AVCodecContext* enc = stream.Enc;
    stream.Encoder = slot;
    enc->codec_id = static_cast<AVCodecID>(codecId);
    stream.BitstreamFilters = std::move(s.SubtitleBitstreamFilters);
    s.SubtitleBitstreamFilters.clear();
    if (s.SubtitleCodecTag != 0)
        enc->codec_tag = s.SubtitleCodecTag;
    if (s.SubtitleStreamCopy) {
        stream.StreamCopy = true;
    } else {
        CopyContextOptions(enc, optionContexts_.Codec[AVMEDIA_TYPE_SUBTITLE],
                           AV_OPT_FLAG_SUBTITLE_PARAM | AV_OPT_FLAG_ENCODING_PARAM,
                           optionContexts_.Names);
        ApplyEncoderOptions(stream, AVMEDIA_TYPE_SUBTITLE);
    }
    if (!s.SubtitleLanguage.empty()) {
        lav::av_dict_set(&stream.Stream->metadata, "language", s.SubtitleLanguage.c_str(), 0);
        s.SubtitleLanguage.clear();
    }
}

} // namespace kx

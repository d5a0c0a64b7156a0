// Creating the streams of an output file: NewVideoStream, NewAudioStream,
// NewSubtitleStream. Every per-stream setting is consumed by the stream that
// uses it, so that the next stream starts from the defaults again.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/detail/OutputBuilder.h"

#include "engine/detail/FFmpeg.h"
#include "engine/detail/PrivateOptions.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "media/MediaHelpers.h"
#include "media/detail/Rationals.h"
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

TOutputStream& TOutputBuilder::AddOutputStream(TOutputFile& output, int mediaType,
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

const AVCodec* TOutputBuilder::ResolveEncoder(TOutputFile& output, int mediaType,
                                              const std::string& name, int& codecId,
                                              const AVCodec*& slot) {
    slot = nullptr;
    codecId = AV_CODEC_ID_NONE;
    // The strictness of the template, so that a "strict" option given earlier counts.
    const AVCodecContext* typeTemplate = optionContexts_.Codec[mediaType];
    const int strict = typeTemplate != nullptr ? typeTemplate->strict_std_compliance : 0;
    if (!name.empty()) {
        if (!task_.FindCodecByName(name, mediaType, true, strict, codecId, &slot))
            throw FFmpegException(task_.lastErrorText_);
        return slot;
    }
    if (mediaType == AVMEDIA_TYPE_SUBTITLE)
        return nullptr; // subtitles are encoded only when named
    codecId = lav::av_guess_codec(output.Context->oformat, nullptr, output.Context->url, nullptr,
                                  static_cast<AVMediaType>(mediaType));
    return lav::avcodec_find_encoder(static_cast<AVCodecID>(codecId));
}

// The settings of one stream kind that the next stream of that kind consumes.
struct TStreamKind {
    int MediaType;
    bool& Disabled;
    std::string& CodecName; // empty: the format's default encoder
    bool& StreamCopy;
    uint32_t CodecTag; // 0 = none
    std::string& Language;
    TBitstreamFilterChain& BitstreamFilters;
    int* PixelFormat = nullptr; // video only
};

namespace {

TStreamKind StreamKind(TFFmpegSettings& s, int mediaType) {
    if (mediaType == AVMEDIA_TYPE_VIDEO)
        return {mediaType,       s.VideoDisabled, s.VideoCodecName,        s.VideoStreamCopy,
                s.VideoCodecTag, s.VideoLanguage, s.VideoBitstreamFilters, &s.PixelFormat};
    if (mediaType == AVMEDIA_TYPE_AUDIO)
        return {mediaType,       s.AudioDisabled, s.AudioCodecName,       s.AudioStreamCopy,
                s.AudioCodecTag, s.AudioLanguage, s.AudioBitstreamFilters};
    return {mediaType,          s.SubtitleDisabled, s.SubtitleCodecName,       s.SubtitleStreamCopy,
            s.SubtitleCodecTag, s.SubtitleLanguage, s.SubtitleBitstreamFilters};
}

// Clears what a stream of the kind consumes, also when its creation fails,
// so that the next stream starts from the defaults.
struct TConsumeKind {
    TStreamKind& Kind;
    ~TConsumeKind() {
        Kind.Disabled = false;
        Kind.CodecName.clear();
        Kind.StreamCopy = false;
        if (Kind.PixelFormat != nullptr)
            *Kind.PixelFormat = AV_PIX_FMT_NONE;
    }
};

// Header flags go into the kind's template too, so that a later copy of its
// "flags" options keeps them.
void SetHeaderFlags(AVCodecContext* enc, AVCodecContext* kindTemplate, int flags, int flags2) {
    enc->flags |= flags;
    enc->flags2 |= flags2;
    if (kindTemplate != nullptr) {
        kindTemplate->flags |= flags;
        kindTemplate->flags2 |= flags2;
    }
}

bool FormatWantsGlobalHeader(const TOutputFile& output) {
    return (output.Context->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

// The language goes into the stream's metadata and is consumed.
void TagLanguage(TOutputStream& stream, std::string& language) {
    if (language.empty())
        return;
    lav::av_dict_set(&stream.Stream->metadata, "language", language.c_str(), 0);
    language.clear();
}

// The sample shape that gives the frame's display aspect (4:3 pixels assumed without a size).
AVRational SampleAspect(const TFFmpegSettings& s) {
    const double pictureAspect =
        s.FrameWidth * s.FrameHeight != 0
            ? static_cast<double>(s.FrameAspectRatio) * s.FrameHeight / s.FrameWidth
            : s.FrameAspectRatio * 3.0 / 4.0;
    return DoubleToRational(pictureAspect, 255);
}

// The task's rate (25 without one), or the nearest the encoder lists unless "force_fps".
AVRational VideoRate(const TFFmpegSettings& s, const AVCodec* encoder) {
    const AVRational rate =
        s.FrameRate.num != 0 && s.FrameRate.den != 0 ? s.FrameRate : AVRational{25, 1};
    if (encoder == nullptr || encoder->supported_framerates == nullptr || s.ForceFps)
        return rate;
    return encoder
        ->supported_framerates[lav::av_find_nearest_q_idx(rate, encoder->supported_framerates)];
}

// The encoder's first pixel format when it does not list the requested one;
// a loose MJPEG encoder keeps planar 4:2:0 and 4:2:2.
AVPixelFormat VideoPixelFormat(const AVCodec* encoder, const AVCodecContext* enc) {
    if (encoder == nullptr || encoder->pix_fmts == nullptr)
        return enc->pix_fmt;
    const auto isEnd = [](AVPixelFormat f) { return f == AV_PIX_FMT_NONE; };
    const bool mjpegLoose =
        encoder->id == AV_CODEC_ID_MJPEG && enc->strict_std_compliance < 0 &&
        (enc->pix_fmt == AV_PIX_FMT_YUV420P || enc->pix_fmt == AV_PIX_FMT_YUV422P);
    if (mjpegLoose || ListContains(encoder->pix_fmts, enc->pix_fmt, isEnd))
        return enc->pix_fmt;
    return encoder->pix_fmts[0];
}

void SetRcOverride(AVCodecContext* enc, const std::string& text) {
    const std::vector<RcOverride> overrides = ParseRcOverride(text);
    enc->rc_override =
        static_cast<RcOverride*>(lav::av_mallocz(overrides.size() * sizeof(RcOverride)));
    if (enc->rc_override == nullptr)
        throw FFmpegException("av_mallocz fail");
    std::memcpy(enc->rc_override, overrides.data(), overrides.size() * sizeof(RcOverride));
    enc->rc_override_count = static_cast<int>(overrides.size());
}

// Fixed quantiser, matrices and rate-control overrides.
void SetVideoQuantisers(AVCodecContext* enc, const TFFmpegSettings& s) {
    if (s.VideoQScale != 0 || s.SameQuant) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = static_cast<int>(FF_QP2LAMBDA * s.VideoQScale);
    }
    if (!s.IntraMatrix.empty())
        enc->intra_matrix = CopyMatrix(s.IntraMatrix);
    if (!s.InterMatrix.empty())
        enc->inter_matrix = CopyMatrix(s.InterMatrix);
    if (!s.RcOverride.empty())
        SetRcOverride(enc, s.RcOverride);
}

void SetVideoCodingFlags(AVCodecContext* enc, const TFFmpegSettings& s) {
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

// The task's layout when its channel count matches, else the default layout of the count.
void SetChannelLayout(AVCodecContext* enc, const TFFmpegSettings& s) {
    lav::av_channel_layout_uninit(&enc->ch_layout);
    if (s.ChannelLayout != 0 &&
        __builtin_popcountll(static_cast<uint64_t>(s.ChannelLayout)) == s.AudioChannels)
        lav::av_channel_layout_from_mask(&enc->ch_layout, static_cast<uint64_t>(s.ChannelLayout));
    else
        lav::av_channel_layout_default(&enc->ch_layout, s.AudioChannels);
}

// The listed rate closest to the requested one (the first on a tie), or the requested one.
int ClosestSampleRate(const AVCodec* encoder, int requested) {
    if (encoder->supported_samplerates == nullptr)
        return requested;
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (const int* rate = encoder->supported_samplerates; *rate != 0; ++rate) {
        const long distance = std::labs(static_cast<long>(*rate) - requested);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = *rate;
        }
    }
    return best;
}

} // namespace

// Creates a stream of the kind with what every kind shares: its encoder
// (by name or the format's default; none when copying), the codec
// defaults, its bitstream filters and its codec tag.
TOutputStream& TOutputBuilder::NewStream(TOutputFile& output, TStreamKind& kind) {
    int codecId = AV_CODEC_ID_NONE;
    const AVCodec* slot = nullptr;
    const AVCodec* encoder =
        kind.StreamCopy ? nullptr
                        : ResolveEncoder(output, kind.MediaType, kind.CodecName, codecId, slot);
    TOutputStream& stream = AddOutputStream(output, kind.MediaType, encoder);
    stream.Encoder = slot;
    stream.StreamCopy = kind.StreamCopy;
    stream.Enc->codec_id = static_cast<AVCodecID>(codecId);
    stream.BitstreamFilters = std::move(kind.BitstreamFilters);
    kind.BitstreamFilters.clear();
    if (kind.CodecTag != 0)
        stream.Enc->codec_tag = kind.CodecTag;
    return stream;
}

// The generic options of the kind's template, and the encoder-private
// options of the kind that the stream's encoder knows.
void TOutputBuilder::CopyStreamOptions(TOutputStream& stream, int mediaType) {
    CopyContextOptions(stream.Enc, optionContexts_.Codec[mediaType],
                       OptionTypeFlag(mediaType) | AV_OPT_FLAG_ENCODING_PARAM,
                       optionContexts_.Names);
    const AVCodec* encoder = EffectiveEncoder(stream);
    for (const auto& [name, value] : settings_.EncoderPrivateOptions[mediaType])
        if (EncoderKnowsOption(encoder, name))
            stream.EncoderOptions.emplace_back(name, value);
}

void TOutputBuilder::NewVideoStream(TOutputFile& output) {
    TStreamKind kind = StreamKind(settings_, AVMEDIA_TYPE_VIDEO);
    TConsumeKind consume{kind};
    TOutputStream& stream = NewStream(output, kind);
    // "vglobal": bit 1 asks for global headers, bit 2 for local ones, 0 leaves it to the format.
    const int headers = settings_.VideoGlobalHeader;
    const bool global = (headers & 1) != 0 || (headers == 0 && FormatWantsGlobalHeader(output));
    SetHeaderFlags(stream.Enc, optionContexts_.Codec[AVMEDIA_TYPE_VIDEO],
                   global ? AV_CODEC_FLAG_GLOBAL_HEADER : 0,
                   (headers & 2) != 0 ? AV_CODEC_FLAG2_LOCAL_HEADER : 0);
    if (!stream.StreamCopy)
        SetVideoEncoderParams(stream);
    stream.Enc->sample_aspect_ratio = stream.Stream->sample_aspect_ratio = SampleAspect(settings_);
    TagLanguage(stream, kind.Language);
}

void TOutputBuilder::SetVideoEncoderParams(TOutputStream& stream) {
    const TFFmpegSettings& s = settings_;
    AVCodecContext* enc = stream.Enc;
    CopyStreamOptions(stream, AVMEDIA_TYPE_VIDEO);
    const AVCodec* encoder = EffectiveEncoder(stream);
    const AVRational rate = VideoRate(s, encoder);
    enc->time_base = AVRational{rate.den, rate.num};
    enc->framerate = rate;
    enc->width = s.FrameWidth;
    enc->height = s.FrameHeight;
    enc->pix_fmt = static_cast<AVPixelFormat>(s.PixelFormat);
    enc->pix_fmt = VideoPixelFormat(encoder, enc);
    if (s.IntraOnly)
        enc->gop_size = 0;
    SetVideoQuantisers(enc, s);
    SetVideoCodingFlags(enc, s);
}

void TOutputBuilder::NewAudioStream(TOutputFile& output) {
    const TFFmpegSettings& s = settings_;
    TStreamKind kind = StreamKind(settings_, AVMEDIA_TYPE_AUDIO);
    TConsumeKind consume{kind};
    TOutputStream& stream = NewStream(output, kind);
    AVCodecContext* enc = stream.Enc;
    if (FormatWantsGlobalHeader(output))
        SetHeaderFlags(enc, optionContexts_.Codec[AVMEDIA_TYPE_AUDIO], AV_CODEC_FLAG_GLOBAL_HEADER,
                       0);
    if (stream.StreamCopy) {
        lav::av_channel_layout_default(&enc->ch_layout, s.AudioChannels);
        enc->sample_rate = s.AudioSampleRate;
    } else {
        SetAudioEncoderParams(stream);
    }
    enc->time_base = AVRational{1, enc->sample_rate > 0 ? enc->sample_rate : 1};
    TagLanguage(stream, kind.Language);
}

void TOutputBuilder::SetAudioEncoderParams(TOutputStream& stream) {
    const TFFmpegSettings& s = settings_;
    AVCodecContext* enc = stream.Enc;
    CopyStreamOptions(stream, AVMEDIA_TYPE_AUDIO);
    // "abt" lands on the audio template as "bt", which the library marks as
    // a video option only, so the copy above passes it by.
    const AVCodecContext* audioTemplate = optionContexts_.Codec[AVMEDIA_TYPE_AUDIO];
    const std::vector<std::string>& names = optionContexts_.Names;
    if (audioTemplate != nullptr && std::find(names.begin(), names.end(), "bt") != names.end())
        enc->bit_rate_tolerance = audioTemplate->bit_rate_tolerance;
    if (s.AudioQScale > -99999.0f) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = static_cast<int>(FF_QP2LAMBDA * s.AudioQScale);
    }
    SetChannelLayout(enc, s);
    enc->sample_fmt = static_cast<AVSampleFormat>(s.SampleFormat);
    enc->sample_rate = s.AudioSampleRate;
    if (const AVCodec* encoder = EffectiveEncoder(stream))
        FitAudioToEncoder(enc, encoder);
}

// The encoder's first sample format when it does not list the requested
// one, and the closest sample rate it lists.
void TOutputBuilder::FitAudioToEncoder(AVCodecContext* enc, const AVCodec* encoder) {
    if (encoder->sample_fmts != nullptr &&
        !ListContains(encoder->sample_fmts, enc->sample_fmt,
                      [](AVSampleFormat f) { return f == AV_SAMPLE_FMT_NONE; }))
        enc->sample_fmt = encoder->sample_fmts[0];
    const int rate = ClosestSampleRate(encoder, enc->sample_rate);
    if (rate != enc->sample_rate) {
        LogFmt(&task_, llWarning,
               "Requested sampling rate unsupported using closest supported (%d)", rate);
        enc->sample_rate = rate;
    }
}

void TOutputBuilder::NewSubtitleStream(TOutputFile& output) {
    TStreamKind kind = StreamKind(settings_, AVMEDIA_TYPE_SUBTITLE);
    TConsumeKind consume{kind};
    TOutputStream& stream = NewStream(output, kind);
    if (!stream.StreamCopy)
        CopyStreamOptions(stream, AVMEDIA_TYPE_SUBTITLE);
    TagLanguage(stream, kind.Language);
}

void TCustomFFmpeg::NewVideoStream(TOutputFile& output) {
    TOutputBuilder(*this).NewVideoStream(output);
}

void TCustomFFmpeg::NewAudioStream(TOutputFile& output) {
    TOutputBuilder(*this).NewAudioStream(output);
}

void TCustomFFmpeg::NewSubtitleStream(TOutputFile& output) {
    TOutputBuilder(*this).NewSubtitleStream(output);
}

} // namespace kx

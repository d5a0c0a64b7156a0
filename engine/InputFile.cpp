// Opening one input file of a task (OpenInputFile) and codec lookup by name.
#include <cmath>

#include "engine/detail/FFmpeg.h"
#include "engine/detail/KeyFrameSeek.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "media/FileKind.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"
#include "media/UnicodeProtocol.h"

namespace kx {

namespace {

// Encoders that no longer exist and the encoder that took their place.
const char* SuccessorEncoder(const std::string& name) {
    if (name == "libfaac")
        return "aac";
    return nullptr;
}

const AVCodec* FindEncoderByName(const void* sender, const std::string& name) {
    const AVCodec* codec = lav::avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr) {
        if (const char* successor = SuccessorEncoder(name)) {
            codec = lav::avcodec_find_encoder_by_name(successor);
            if (codec != nullptr)
                LogFmt(sender, llInfo, "Encoder '%s' is not available, using '%s' instead",
                       name.c_str(), successor);
        }
    }
    return codec;
}

// Frees an AVDictionary on every path.
struct TDictionaryGuard {
    AVDictionary* Dict = nullptr;
    ~TDictionaryGuard() { lav::av_dict_free(&Dict); }
};

// Frees a format context that was never opened (OpenInputURL takes it over once called).
struct TContextGuard {
    AVFormatContext* Context = nullptr;
    ~TContextGuard() {
        if (Context != nullptr)
            lav::avformat_free_context(Context);
    }
};

// The demuxer hints: private options of the demuxers that read raw data.
AVDictionary* DemuxerHints(const TFFmpegSettings& s) {
    AVDictionary* hints = nullptr;
    if (s.FrameRate.num != 0 && s.FrameRate.den != 0)
        lav::av_dict_set(&hints, "framerate",
                         Format("%d/%d", s.FrameRate.num, s.FrameRate.den).c_str(), 0);
    lav::av_dict_set_int(&hints, "sample_rate", s.AudioSampleRate, 0);
    lav::av_dict_set_int(&hints, "channels", s.AudioChannels, 0);
    if (s.FrameWidth > 0 && s.FrameHeight > 0)
        lav::av_dict_set(&hints, "video_size", Format("%dx%d", s.FrameWidth, s.FrameHeight).c_str(),
                         0);
    if (s.PixelFormat >= 0)
        lav::av_dict_set(&hints, "pixel_format",
                         lav::av_get_pix_fmt_name(static_cast<AVPixelFormat>(s.PixelFormat)), 0);
    if (s.VideoChannel != 0)
        lav::av_dict_set_int(&hints, "channel", s.VideoChannel, 0);
    if (!s.TvStandard.empty())
        lav::av_dict_set(&hints, "standard", s.TvStandard.c_str(), 0);
    if (s.LoopInput)
        lav::av_dict_set(&hints, "loop", "1", 0);
    return hints;
}

// Audio sample rates that real files have. A header outside claims a length
// that the file cannot hold (a few kilobytes at 1 Hz last for hours).
constexpr int MinAudioSampleRate = 1000;
constexpr int MaxAudioSampleRate = 768000;

// The refusal of the first audio stream whose sample rate no real file has; empty when none.
std::string ImplausibleSampleRate(const AVFormatContext* ic, const std::string& fileName) {
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVCodecParameters* par = ic->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO || par->sample_rate == 0)
            continue;
        if (par->sample_rate < MinAudioSampleRate || par->sample_rate > MaxAudioSampleRate)
            return Format("%s: stream #%u claims an audio sample rate of %d Hz, outside %d to %d Hz",
                          fileName.c_str(), i, par->sample_rate, MinAudioSampleRate,
                          MaxAudioSampleRate);
    }
    return {};
}

} // namespace

bool TCustomFFmpeg::ForceDecoders(AVFormatContext* ic) {
    const TFFmpegSettings& s = settings_;
    const int strict = optionContexts_.Codec[AVMEDIA_TYPE_VIDEO] != nullptr
                           ? optionContexts_.Codec[AVMEDIA_TYPE_VIDEO]->strict_std_compliance
                           : 0;
    int videoId = AV_CODEC_ID_NONE, audioId = AV_CODEC_ID_NONE, subtitleId = AV_CODEC_ID_NONE;
    const AVCodec *videoCodec = nullptr, *audioCodec = nullptr, *subtitleCodec = nullptr;
    if (!FindCodecByName(s.VideoCodecName, AVMEDIA_TYPE_VIDEO, false, strict, videoId,
                         &videoCodec) ||
        !FindCodecByName(s.AudioCodecName, AVMEDIA_TYPE_AUDIO, false, strict, audioId,
                         &audioCodec) ||
        !FindCodecByName(s.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, strict, subtitleId,
                         &subtitleCodec))
        return false;
    ic->video_codec_id = static_cast<AVCodecID>(videoId);
    ic->audio_codec_id = static_cast<AVCodecID>(audioId);
    ic->subtitle_codec_id = static_cast<AVCodecID>(subtitleId);
    ic->video_codec = videoCodec;
    ic->audio_codec = audioCodec;
    ic->subtitle_codec = subtitleCodec;
    return true;
}

bool TCustomFFmpeg::FindCodecByName(const std::string& name, int mediaType, bool encoder,
                                    int strict, int& codecId, const AVCodec** found) {
    if (found != nullptr)
        *found = nullptr;
    if (name.empty()) {
        codecId = AV_CODEC_ID_NONE;
        return true;
    }
    const char* kind = encoder ? "encoder" : "decoder";
    const AVCodec* codec =
        encoder ? FindEncoderByName(this, name) : lav::avcodec_find_decoder_by_name(name.c_str());
    if (codec == nullptr) {
        lastErrorText_ = Format("Unknown %s '%s'", kind, name.c_str());
        return false;
    }
    if (codec->type != mediaType) {
        lastErrorText_ = Format("Invalid %s type '%s'", kind, name.c_str());
        return false;
    }
    if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0 &&
        strict > FF_COMPLIANCE_EXPERIMENTAL) {
        lastErrorText_ = Format("%s '%s' is experimental and might produce bad results.\r\n"
                                "Add '-strict experimental' if you want to use it.",
                                kind, codec->name);
        const AVCodec* fallback =
            encoder ? lav::avcodec_find_encoder(codec->id) : lav::avcodec_find_decoder(codec->id);
        if (fallback != nullptr && (fallback->capabilities & AV_CODEC_CAP_EXPERIMENTAL) == 0)
            lastErrorText_ +=
                Format("\r\nOr use the non experimental %s '%s'.", kind, fallback->name);
        return false;
    }
    codecId = codec->id;
    if (found != nullptr)
        *found = codec;
    return true;
}

void TCustomFFmpeg::FreeInputConsumables() {
    settings_.VideoChannel = 0;
    settings_.VideoCodecName.clear();
    settings_.AudioCodecName.clear();
    settings_.SubtitleCodecName.clear();
}

void TCustomFFmpeg::ParkInputs() {
    for (const auto& input : inputs_)
        ParkInputURL(input->Context);
}

bool TCustomFFmpeg::OpenInputFile(const std::string& fileName) {
    TFFmpegSettings& s = settings_;
    struct TConsume {
        TCustomFFmpeg* Task;
        ~TConsume() { Task->FreeInputConsumables(); }
    } consume{this};

    if (InputCount() >= maxFiles_)
        throw FFmpegException(Format("max input files %d reached", maxFiles_));
    if (const std::string reason = NonRegularFileReason(fileName); !reason.empty()) {
        lastErrorText_ = fileName + ": " + reason;
        return false;
    }
    const AVInputFormat* format = nullptr;
    if (!s.ForcedFormatName.empty()) {
        format = lav::av_find_input_format(s.ForcedFormatName.c_str());
        if (format == nullptr)
            throw FFmpegException(
                Format("Unknown input format: \"%s\"", s.ForcedFormatName.c_str()));
        s.ForcedFormatName.clear();
    }

    TContextGuard fresh;
    fresh.Context = lav::avformat_alloc_context();
    if (fresh.Context == nullptr)
        throw FFmpegException("avformat_alloc_context failed");
    AVFormatContext* ic = fresh.Context;

    TDictionaryGuard hints;
    hints.Dict = DemuxerHints(s);
    CopyContextOptions(ic, optionContexts_.Format, AV_OPT_FLAG_DECODING_PARAM,
                       optionContexts_.Names);

    if (!ForceDecoders(ic))
        return false;
    ic->flags |= AVFMT_FLAG_NONBLOCK;
    if (s.PgmyuvCompat)
        ic->video_codec_id = AV_CODEC_ID_PGMYUV;

    fresh.Context = nullptr; // OpenInputURL frees it on failure
    const int opened = OpenInputURL(&ic, fileName, format, &hints.Dict);
    if (opened < 0) {
        lastErrorText_ = MediaErrorText(fileName, opened);
        return false;
    }
    auto input = std::make_unique<TInputFile>();
    input->Context = ic; // closed by the record from now on
    input->FileName = fileName;
    // Refused before the stream information is read: reading it would decode the claimed length.
    if (std::string refusal = ImplausibleSampleRate(ic, fileName); !refusal.empty()) {
        lastErrorText_ = std::move(refusal);
        return false;
    }

    if (s.ProgramId != 0) {
        if (!SelectProgram(ic)) {
            lastErrorText_ = "Specified program id not found";
            return false;
        }
        s.ProgramId = 0;
    }

    int found = 0;
    {
        CodecLockGuard lock;
        found = lav::avformat_find_stream_info(ic, nullptr);
    }
    if (found < 0 && s.Verbosity >= 0) {
        lastErrorText_ = Format("%s: could not find codec parameters", fileName.c_str());
        Log(this, llVerbose, lastErrorText_);
        return false;
    }
    if (std::string refusal = ImplausibleSampleRate(ic, fileName); !refusal.empty()) {
        lastErrorText_ = std::move(refusal);
        return false;
    }

    int64_t seekTargetUs = s.StartTimeUs;
    if (ic->start_time != AV_NOPTS_VALUE)
        seekTargetUs += ic->start_time;
    if (s.StartTimeUs != 0) {
        SeekToStart(ic, fileName, seekTargetUs);
        s.StartTimeUs = 0;
    }

    TakeInputStreamSettings(ic, *input);

    if (ic->duration != AV_NOPTS_VALUE && ic->duration > totalLengthUs_)
        totalLengthUs_ = ic->duration;
    input->TimeOffsetUs =
        s.CopyTimestamps ? s.InputTimeOffsetUs : s.InputTimeOffsetUs - seekTargetUs;
    input->TimeScale = inputTimeScales_[InputCount()];
    if (s.Verbosity >= 0)
        lav::av_dump_format(ic, InputCount(), fileName.c_str(), 0);
    inputs_.push_back(std::move(input));
    return true;
}

bool TCustomFFmpeg::SelectProgram(AVFormatContext* ic) {
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        ic->streams[i]->discard = AVDISCARD_ALL;
    bool found = false;
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
        AVProgram* program = ic->programs[p];
        if (program->id != settings_.ProgramId) {
            program->discard = AVDISCARD_ALL;
            continue;
        }
        found = true;
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
            ic->streams[program->stream_index[k]]->discard = AVDISCARD_DEFAULT;
    }
    return found;
}

void TCustomFFmpeg::SeekToStart(AVFormatContext* ic, const std::string& fileName,
                                int64_t targetUs) {
    if (!SeekToKeyFrameBefore(ic, targetUs) && settings_.Verbosity > 0)
        LogFmt(this, llVerbose, "%s: could not seek to position %0.3f", fileName.c_str(),
               static_cast<double>(targetUs) / AV_TIME_BASE);
}

// What later output streams take over from this input: size, aspect, pixel
// format and frame rate of video; rate, channels, layout and format of audio.
void TCustomFFmpeg::TakeInputStreamSettings(AVFormatContext* ic, TInputFile& input) {
    TFFmpegSettings& s = settings_;
    input.Decoders.assign(ic->nb_streams, nullptr);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* st = ic->streams[i];
        AVCodecParameters* par = st->codecpar;
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            s.FrameWidth = par->width;
            s.FrameHeight = par->height;
            const AVRational sar = st->sample_aspect_ratio.num != 0 ? st->sample_aspect_ratio
                                                                    : par->sample_aspect_ratio;
            double aspect = sar.den != 0 ? static_cast<double>(sar.num) / sar.den : 0;
            if (par->width * par->height != 0)
                aspect = aspect != 0 ? aspect * par->width / par->height
                                     : static_cast<double>(par->width) / par->height;
            else if (aspect == 0)
                aspect = 4.0 / 3.0;
            s.FrameAspectRatio = static_cast<float>(aspect);
            if (par->format == AV_PIX_FMT_NONE)
                par->format = AV_PIX_FMT_YUV420P;
            s.PixelFormat = par->format;
            const AVRational avg = st->avg_frame_rate;
            const AVRational real = st->r_frame_rate;
            if (avg.num != 0 && avg.den != 0 && real.den != 0 &&
                (avg.num != real.num || avg.den != real.den) && s.Verbosity >= 0)
                LogFmt(this, llInfo,
                       "Seems stream %d codec frame rate differs from container frame rate: "
                       "%2.2f (%d/%d) -> %2.2f (%d/%d)",
                       i, av_q2d(avg), avg.num, avg.den, av_q2d(real), real.num, real.den);
            s.FrameRate = real;
            if (!s.VideoCodecName.empty())
                input.Decoders[i] = lav::avcodec_find_decoder_by_name(s.VideoCodecName.c_str());
            if (s.VideoDisabled)
                st->discard = AVDISCARD_ALL;
            else if (s.VideoDiscard != 0)
                st->discard = static_cast<AVDiscard>(s.VideoDiscard);
            break;
        }
        case AVMEDIA_TYPE_AUDIO:
            s.ChannelLayout = par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                                  ? static_cast<int64_t>(par->ch_layout.u.mask)
                                  : 0;
            s.AudioChannels = par->ch_layout.nb_channels;
            s.AudioSampleRate = par->sample_rate;
            s.SampleFormat = par->format;
            if (!s.AudioCodecName.empty())
                input.Decoders[i] = lav::avcodec_find_decoder_by_name(s.AudioCodecName.c_str());
            if (s.AudioDisabled)
                st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (!s.SubtitleCodecName.empty())
                input.Decoders[i] = lav::avcodec_find_decoder_by_name(s.SubtitleCodecName.c_str());
            if (s.SubtitleDisabled)
                st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT:
        case AVMEDIA_TYPE_UNKNOWN:
            break;
        default:
            throw FFmpegException("invalid codec_type");
        }
    }
}

} // namespace kx

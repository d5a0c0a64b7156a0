// Opening one input file of a task (TInputOpener) and codec lookup by name.
#include <cmath>

#include "engine/detail/InputOpener.h"

#include "engine/detail/FFmpeg.h"
#include "engine/detail/InputFacts.h"
#include "engine/detail/KeyFrameSeek.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "media/FileKind.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"
#include "media/UnicodeProtocol.h"
#include "platform/FileUtils.h"

namespace kx {

namespace {

// Encoders that no longer exist and the encoder that took their place.
const char* SuccessorEncoder(const std::string& name) {
    // Only libfaac has a successor here; any other name gives null, so the caller keeps its failed
    // lookup.
    if (name == "libfaac")
        return "aac";
    return nullptr;
}

// The name is tried first, and the successor only when that fails. A successful substitution is
// logged against `sender`. The result is null when both lookups fail, for example "libfaac" with
// no "aac" encoder built in.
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
    // av_dict_free accepts a null dictionary, so a guard whose Dict never got an entry frees
    // nothing.
    ~TDictionaryGuard() { lav::av_dict_free(&Dict); }
};

// Frees a format context that was never opened (OpenInputURL takes it over once called).
struct TContextGuard {
    AVFormatContext* Context = nullptr;
    // Context is set back to null once another owner takes it, so only a context still held here
    // is freed.
    ~TContextGuard() {
        if (Context != nullptr)
            lav::avformat_free_context(Context);
    }
};

// The demuxer hints: private options of the demuxers that read raw data.
AVDictionary* DemuxerHints(const TFFmpegSettings& s) {
    // The dictionary starts null and av_dict_set allocates it on the first entry; the caller owns
    // the result.
    AVDictionary* hints = nullptr;
    // A zero numerator or denominator means no rate was chosen, so no hint is given; 30000/1001 is
    // passed as "30000/1001".
    if (s.FrameRate.num != 0 && s.FrameRate.den != 0)
        lav::av_dict_set(&hints, "framerate",
                         Format("%d/%d", s.FrameRate.num, s.FrameRate.den).c_str(), 0);
    // Sample rate and channels are always set, zero included, unlike the conditional hints around
    // them.
    lav::av_dict_set_int(&hints, "sample_rate", s.AudioSampleRate, 0);
    lav::av_dict_set_int(&hints, "channels", s.AudioChannels, 0);
    // The size is passed only when both sides are positive, written as "WxH", for example
    // "640x480".
    if (s.FrameWidth > 0 && s.FrameHeight > 0)
        lav::av_dict_set(&hints, "video_size", Format("%dx%d", s.FrameWidth, s.FrameHeight).c_str(),
                         0);
    // A negative PixelFormat (AV_PIX_FMT_NONE) means none was chosen.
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
// Both bounds are accepted; only rates below the minimum or above the maximum are refused.
constexpr int MaxAudioSampleRate = 768000;

// The refusal of the first audio stream whose sample rate no real file has; empty when none.
std::string ImplausibleSampleRate(const TInputFacts& facts, const std::string& fileName) {
    // Streams are checked in order and the first bad one is reported. Non-audio streams pass, and
    // so does a rate of 0, which means unknown. For example, 500 Hz on stream 1 of f.wav gives
    // "f.wav: stream #1 claims an audio sample rate of 500 Hz, outside 1000 to 768000 Hz".
    for (size_t i = 0; i < facts.Streams.size(); ++i) {
        const TStreamFacts& st = facts.Streams[i];
        if (st.CodecType != AVMEDIA_TYPE_AUDIO || st.SampleRate == 0)
            continue;
        if (st.SampleRate < MinAudioSampleRate || st.SampleRate > MaxAudioSampleRate)
            return Format(
                "%s: stream #%u claims an audio sample rate of %d Hz, outside %d to %d Hz",
                fileName.c_str(), static_cast<unsigned>(i), st.SampleRate, MinAudioSampleRate,
                MaxAudioSampleRate);
    }
    return {};
}

// Linear search of the program ids gathered in the facts.
bool HasProgram(const TInputFacts& facts, int programId) {
    for (const int id : facts.ProgramIds)
        if (id == programId)
            return true;
    return false;
}

} // namespace

// Returns false as soon as any setting would change how the file is opened: a forced format,
// forced decoders, pgmyuv compatibility, a program id, named per-format options, or a hint the
// probed demuxer takes. A null or format-less probe also gives false.
bool TCustomFFmpeg::ReadsLike(const AVFormatContext* probed) const {
    const TFFmpegSettings& s = settings_;
    if (probed == nullptr || probed->iformat == nullptr || !s.ForcedFormatName.empty() ||
        !s.VideoCodecName.empty() || !s.AudioCodecName.empty() || !s.SubtitleCodecName.empty() ||
        s.PgmyuvCompat || s.ProgramId != 0 || !optionContexts_.Names.empty())
        return false;
    // A demuxer without private options can take none of the hints, so opening with them would
    // read the same.
    const AVClass* demuxerOptions = probed->iformat->priv_class;
    if (demuxerOptions == nullptr)
        return true;
    TDictionaryGuard hints;
    hints.Dict = DemuxerHints(s);
    const AVDictionaryEntry* hint = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX walks every entry. AV_OPT_SEARCH_FAKE_OBJ searches
    // the class itself without a demuxer instance.
    while ((hint = lav::av_dict_get(hints.Dict, "", hint, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        if (lav::av_opt_find(&demuxerOptions, hint->key, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) !=
            nullptr)
            return false;
    return true;
}

// On success codecId is set, and *found when asked. On failure lastErrorText_ holds the reason,
// codecId is left untouched and *found stays null.
bool TCustomFFmpeg::FindCodecByName(const std::string& name, int mediaType, bool encoder,
                                    int strict, int& codecId, const AVCodec** found) {
    if (found != nullptr)
        *found = nullptr;
    // An empty name means nothing is forced: success with AV_CODEC_ID_NONE.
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
    // Refuses, for example, an audio decoder named for the video slot.
    if (codec->type != mediaType) {
        lastErrorText_ = Format("Invalid %s type '%s'", kind, name.c_str());
        return false;
    }
    // An experimental codec is accepted only when strict is at or below
    // FF_COMPLIANCE_EXPERIMENTAL.
    if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0 &&
        strict > FF_COMPLIANCE_EXPERIMENTAL) {
        lastErrorText_ = Format("%s '%s' is experimental and might produce bad results.\r\n"
                                "Add '-strict experimental' if you want to use it.",
                                kind, codec->name);
        // The default codec of the same id is suggested only if it is not experimental itself; the
        // call fails either way.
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

// Each call builds a fresh opener bound to this task.
bool TCustomFFmpeg::OpenInputFile(const std::string& fileName) {
    return TInputOpener(*this).Open(fileName);
}

bool TCustomFFmpeg::AddInputFromFacts(const std::string& fileName, const TInputFacts& facts) {
    return TInputOpener(*this).AddFromFacts(fileName, facts);
}

TInputOpener::TInputOpener(TCustomFFmpeg& task)
    : task_(task), settings_(task.settings_), optionContexts_(task.optionContexts_) {}

// Resets the settings that apply to one input only: the video channel and the three forced decoder
// names.
void TInputOpener::FreeConsumables() {
    settings_.VideoChannel = 0;
    settings_.VideoCodecName.clear();
    settings_.AudioCodecName.clear();
    settings_.SubtitleCodecName.clear();
}

// Clears what one opening consumes, on every path.
struct TInputOpener::TConsumption {
    TInputOpener* Opener;
    // Runs on each return and on exceptions, so a failed or refused input still consumes these
    // settings.
    ~TConsumption() { Opener->FreeConsumables(); }
};

// Steps run in a fixed order: the checks, the file stamp, opening the demuxer, analysis, an
// optional seek, stream choices and appending. A return after the record is made destroys the
// record along with it.
bool TInputOpener::Open(const std::string& fileName) {
    TConsumption consume{this};
    const AVInputFormat* format = nullptr;
    if (!BeginInput(fileName, true, format))
        return false;
    const std::optional<TFileStamp> stamp = FileStampOf(fileName);
    AVFormatContext* ic = OpenDemuxer(fileName, format);
    if (ic == nullptr)
        return false;
    auto input = std::make_unique<TInputFile>();
    input->Context = ic; // closed by the record from now on
    input->FileName = fileName;
    if (!AnalyseInput(*input, stamp))
        return false;
    // The target is computed even without "ss", because AppendInput needs it for the time offset;
    // the file's own start time is then the whole target.
    const int64_t seekTargetUs = SeekTarget(input->Facts);
    if (settings_.StartTimeUs != 0)
        SeekToStart(ic, fileName, seekTargetUs);
    ApplyStreamChoices(ic);
    AppendInput(std::move(input), seekTargetUs);
    return true;
}

// Adds an input without opening it. There is no regular-file check and no demuxer, seek or stream
// choices, so Context stays null. The forced decoder names are looked up only to refuse unknown
// ones.
bool TInputOpener::AddFromFacts(const std::string& fileName, const TInputFacts& facts) {
    TConsumption consume{this};
    const AVInputFormat* format = nullptr;
    TForcedDecoders forced;
    if (!BeginInput(fileName, false, format) || !FindForcedDecoders(forced))
        return false;
    if (std::string refusal = ImplausibleSampleRate(facts, fileName); !refusal.empty()) {
        task_.lastErrorText_ = std::move(refusal);
        return false;
    }
    // The program id is checked against the facts and then cleared, so it applies to this input
    // only.
    if (settings_.ProgramId != 0) {
        if (!HasProgram(facts, settings_.ProgramId)) {
            task_.lastErrorText_ = "Specified program id not found";
            return false;
        }
        settings_.ProgramId = 0;
    }
    auto input = std::make_unique<TInputFile>();
    input->FileName = fileName;
    input->Facts = facts;
    const int64_t seekTargetUs = SeekTarget(facts);
    AppendInput(std::move(input), seekTargetUs);
    return true;
}

// The checks before any opening: room for one more input, a file that can be
// read as media (`checkFile`) and a known forced format.
bool TInputOpener::BeginInput(const std::string& fileName, bool checkFile,
                              const AVInputFormat*& format) {
    // Reaching the input limit throws instead of returning false.
    if (task_.InputCount() >= task_.maxFiles_)
        throw FFmpegException(Format("max input files %d reached", task_.maxFiles_));
    if (checkFile) {
        // An empty reason means the file may be opened.
        if (const std::string reason = NonRegularFileReason(fileName); !reason.empty()) {
            task_.lastErrorText_ = fileName + ": " + reason;
            return false;
        }
    }
    TFFmpegSettings& s = settings_;
    format = nullptr;
    // The forced format is looked up, then cleared so that it applies to this one input; an
    // unknown name throws.
    if (!s.ForcedFormatName.empty()) {
        format = lav::av_find_input_format(s.ForcedFormatName.c_str());
        if (format == nullptr)
            throw FFmpegException(
                Format("Unknown input format: \"%s\"", s.ForcedFormatName.c_str()));
        s.ForcedFormatName.clear();
    }
    return true;
}

bool TInputOpener::FindForcedDecoders(TForcedDecoders& forced) {
    const TFFmpegSettings& s = settings_;
    // The strictness comes from the video codec options, or 0 (normal) when there are none, and is
    // used for all three kinds.
    const int strict = optionContexts_.Codec[AVMEDIA_TYPE_VIDEO] != nullptr
                           ? optionContexts_.Codec[AVMEDIA_TYPE_VIDEO]->strict_std_compliance
                           : 0;
    // The && chain stops at the first failing name and keeps its error text.
    return task_.FindCodecByName(s.VideoCodecName, AVMEDIA_TYPE_VIDEO, false, strict,
                                 forced.VideoId, &forced.Video) &&
           task_.FindCodecByName(s.AudioCodecName, AVMEDIA_TYPE_AUDIO, false, strict,
                                 forced.AudioId, &forced.Audio) &&
           task_.FindCodecByName(s.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, strict,
                                 forced.SubtitleId, &forced.Subtitle);
}

// A kind whose id stays AV_CODEC_ID_NONE is left for the demuxer to choose.
bool TInputOpener::ForceDecoders(AVFormatContext* ic) {
    TForcedDecoders forced;
    if (!FindForcedDecoders(forced))
        return false;
    ic->video_codec_id = static_cast<AVCodecID>(forced.VideoId);
    ic->audio_codec_id = static_cast<AVCodecID>(forced.AudioId);
    ic->subtitle_codec_id = static_cast<AVCodecID>(forced.SubtitleId);
    ic->video_codec = forced.Video;
    ic->audio_codec = forced.Audio;
    ic->subtitle_codec = forced.Subtitle;
    return true;
}

// Opens the demuxer with the task's hints, options and forced decoders; null
// with LastErrorText set when that fails.
AVFormatContext* TInputOpener::OpenDemuxer(const std::string& fileName,
                                           const AVInputFormat* format) {
    // The guard frees the new context on a throw or an early return before OpenInputURL is
    // reached.
    TContextGuard fresh;
    fresh.Context = lav::avformat_alloc_context();
    if (fresh.Context == nullptr)
        throw FFmpegException("avformat_alloc_context failed");
    AVFormatContext* ic = fresh.Context;

    TDictionaryGuard hints;
    hints.Dict = DemuxerHints(settings_);
    CopyContextOptions(ic, optionContexts_.Format, AV_OPT_FLAG_DECODING_PARAM,
                       optionContexts_.Names);
    // A failed decoder lookup returns null here; the guard frees the context.
    if (!ForceDecoders(ic))
        return nullptr;
    ic->flags |= AVFMT_FLAG_NONBLOCK;
    // Set after ForceDecoders, so pgmyuv compatibility overrides any forced video decoder id.
    if (settings_.PgmyuvCompat)
        ic->video_codec_id = AV_CODEC_ID_PGMYUV;

    fresh.Context = nullptr; // OpenInputURL frees it on failure
    const int opened = OpenInputURL(&ic, fileName, format, &hints.Dict);
    // The negative code is turned into the error text for this file.
    if (opened < 0) {
        task_.lastErrorText_ = MediaErrorText(fileName, opened);
        return nullptr;
    }
    return ic;
}

// Program choice and stream analysis of an opened input; its facts on success.
bool TInputOpener::AnalyseInput(TInputFile& input, const std::optional<TFileStamp>& stamp) {
    // The facts are built twice: before the stream information is read and after it.
    AVFormatContext* ic = input.Context;
    const std::string& fileName = input.FileName;
    // Refused before the stream information is read: reading it would decode the claimed length.
    if (std::string refusal = ImplausibleSampleRate(InputFactsOf(ic, fileName, stamp), fileName);
        !refusal.empty()) {
        task_.lastErrorText_ = std::move(refusal);
        return false;
    }
    // The program is chosen before the stream information is read, so the streams of other
    // programs are already discarded when analysis runs.
    if (settings_.ProgramId != 0) {
        if (!SelectProgram(ic)) {
            task_.lastErrorText_ = "Specified program id not found";
            return false;
        }
        settings_.ProgramId = 0;
    }
    int found = 0;
    {
        // The lock is held only for the stream-information call.
        CodecLockGuard lock;
        found = lav::avformat_find_stream_info(ic, nullptr);
    }
    // With Verbosity below 0 a failed analysis is not refused, and opening goes on with whatever
    // was found.
    if (found < 0 && settings_.Verbosity >= 0) {
        task_.lastErrorText_ = Format("%s: could not find codec parameters", fileName.c_str());
        Log(&task_, llVerbose, task_.lastErrorText_);
        return false;
    }
    input.Facts = InputFactsOf(ic, fileName, stamp);
    // A rate of 0 (unknown) passes the first check; it is checked again now that analysis may have
    // filled it in.
    if (std::string refusal = ImplausibleSampleRate(input.Facts, fileName); !refusal.empty()) {
        task_.lastErrorText_ = std::move(refusal);
        return false;
    }
    return true;
}

// The start time ("ss"), plus the file's own start time when that is known.
int64_t TInputOpener::SeekTarget(const TInputFacts& facts) const {
    // For example, "ss" 10 s on a file that starts at 1.4 s gives 11400000 us. An unknown start
    // (AV_NOPTS_VALUE) adds nothing.
    int64_t targetUs = settings_.StartTimeUs;
    if (facts.StartTimeUs != AV_NOPTS_VALUE)
        targetUs += facts.StartTimeUs;
    return targetUs;
}

// Takes the input's settings over and appends it to the task.
void TInputOpener::AppendInput(std::unique_ptr<TInputFile> input, int64_t seekTargetUs) {
    TFFmpegSettings& s = settings_;
    // The start time is consumed by this input.
    s.StartTimeUs = 0;
    TakeInputStreamSettings(*input);
    const int64_t durationUs = input->Facts.DurationUs;
    // The total length becomes the longest known duration of any input; unknown durations are
    // ignored.
    if (durationUs != AV_NOPTS_VALUE && durationUs > task_.totalLengthUs_)
        task_.totalLengthUs_ = durationUs;
    // Without copyts the seek target is subtracted, so the start position maps to itsoffset. For
    // example, itsoffset 0 and a target of 11.4 s give an offset of -11400000 us. With copyts only
    // itsoffset shifts the timestamps.
    input->TimeOffsetUs =
        s.CopyTimestamps ? s.InputTimeOffsetUs : s.InputTimeOffsetUs - seekTargetUs;
    input->SeekTargetUs = seekTargetUs;
    // InputCount is read before push_back, so it is the index this input is about to get.
    input->TimeScale = task_.inputTimeScales_[task_.InputCount()];
    // Inputs added from facts have no context and are not dumped.
    if (s.Verbosity >= 0 && input->Context != nullptr)
        lav::av_dump_format(input->Context, task_.InputCount(), input->FileName.c_str(), 0);
    task_.inputs_.push_back(std::move(input));
}

// Every stream is discarded first, then the streams of each program with the matching id are
// enabled again; all other programs are discarded. A stream shared with another program stays
// enabled if the chosen program lists it. It returns true if any program matched.
bool TInputOpener::SelectProgram(AVFormatContext* ic) {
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

// A failed seek is only logged, and only when Verbosity is above 0; the input is still appended.
// The target is printed in seconds.
void TInputOpener::SeekToStart(AVFormatContext* ic, const std::string& fileName, int64_t targetUs) {
    if (!SeekToKeyFrameBefore(ic, targetUs) && settings_.Verbosity > 0)
        LogFmt(&task_, llVerbose, "%s: could not seek to position %0.3f", fileName.c_str(),
               static_cast<double>(targetUs) / AV_TIME_BASE);
}

// What later output streams take over from this input: size, aspect, pixel
// format and frame rate of video; rate, channels, layout and format of audio.
void TInputOpener::TakeInputStreamSettings(TInputFile& input) {
    // Runs before TConsumption clears the forced decoder names, so they are still set here. Each
    // stream of a kind overwrites the same settings, so the last video or audio stream wins.
    // Decoders gets one entry per stream, null unless a name was forced.
    TFFmpegSettings& s = settings_;
    const std::vector<TStreamFacts>& streams = input.Facts.Streams;
    input.Decoders.assign(streams.size(), nullptr);
    for (size_t i = 0; i < streams.size(); ++i) {
        const TStreamFacts& st = streams[i];
        switch (st.CodecType) {
        case AVMEDIA_TYPE_VIDEO:
            TakeVideoSettings(static_cast<int>(i), st);
            if (!s.VideoCodecName.empty())
                input.Decoders[i] = lav::avcodec_find_decoder_by_name(s.VideoCodecName.c_str());
            break;
        case AVMEDIA_TYPE_AUDIO:
            s.ChannelLayout = static_cast<int64_t>(st.ChannelMask);
            s.AudioChannels = st.Channels;
            s.AudioSampleRate = st.SampleRate;
            s.SampleFormat = st.Format;
            if (!s.AudioCodecName.empty())
                input.Decoders[i] = lav::avcodec_find_decoder_by_name(s.AudioCodecName.c_str());
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (!s.SubtitleCodecName.empty())
                input.Decoders[i] = lav::avcodec_find_decoder_by_name(s.SubtitleCodecName.c_str());
            break;
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT:
        case AVMEDIA_TYPE_UNKNOWN:
            break;
        default:
            // Any codec type outside the listed kinds aborts with an exception.
            throw FFmpegException("invalid codec_type");
        }
    }
}

void TInputOpener::TakeVideoSettings(int index, const TStreamFacts& st) {
    TFFmpegSettings& s = settings_;
    s.FrameWidth = st.Width;
    s.FrameHeight = st.Height;
    // The stream's sample aspect is preferred; the codec's is used when the stream's numerator is
    // 0.
    const AVRational sar = st.SampleAspect.num != 0 ? st.SampleAspect : st.CodecSampleAspect;
    double aspect = sar.den != 0 ? static_cast<double>(sar.num) / sar.den : 0;
    // With a known size the display aspect is SAR × width/height, or width/height when there is no
    // SAR. For example, 720×576 at 16:15 gives 1.333. Without a size the SAR alone is kept, and
    // 4:3 is used only when that is 0 too.
    if (st.Width * st.Height != 0)
        aspect =
            aspect != 0 ? aspect * st.Width / st.Height : static_cast<double>(st.Width) / st.Height;
    else if (aspect == 0)
        aspect = 4.0 / 3.0;
    s.FrameAspectRatio = static_cast<float>(aspect);
    // Pictures that name no pixel format are taken as yuv420p.
    s.PixelFormat = st.Format == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : st.Format;
    const AVRational avg = st.AverageFrameRate;
    const AVRational real = st.RealFrameRate;
    // The mismatch is only reported; the real frame rate is taken either way.
    if (avg.num != 0 && avg.den != 0 && real.den != 0 &&
        (avg.num != real.num || avg.den != real.den) && s.Verbosity >= 0)
        LogFmt(&task_, llInfo,
               "Seems stream %d codec frame rate differs from container frame rate: "
               "%2.2f (%d/%d) -> %2.2f (%d/%d)",
               index, av_q2d(avg), avg.num, avg.den, av_q2d(real), real.num, real.den);
    s.FrameRate = real;
}

// What the input options choose on the opened streams: the streams to leave
// out, and a pixel format for pictures that name none.
void TInputOpener::ApplyStreamChoices(AVFormatContext* ic) {
    // VideoDisabled wins over VideoDiscard. A VideoDiscard of 0 leaves the stream's discard as it
    // was, for example as set by program selection.
    const TFFmpegSettings& s = settings_;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* st = ic->streams[i];
        switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            if (st->codecpar->format == AV_PIX_FMT_NONE)
                st->codecpar->format = AV_PIX_FMT_YUV420P;
            if (s.VideoDisabled)
                st->discard = AVDISCARD_ALL;
            else if (s.VideoDiscard != 0)
                st->discard = static_cast<AVDiscard>(s.VideoDiscard);
            break;
        case AVMEDIA_TYPE_AUDIO:
            if (s.AudioDisabled)
                st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (s.SubtitleDisabled)
                st->discard = AVDISCARD_ALL;
            break;
        default:
            break;
        }
    }
}

} // namespace kx

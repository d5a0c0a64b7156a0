/*
 * Opening a file goes in a fixed order: check that the four needed libraries are loaded, close any
 * earlier file, open the named file, let the library analyse its streams under the codec lock,
 * then park the input. Refresh caches the file size, the stream and program counts and the first
 * stream of each kind. It runs after every Open, Close and Attach, so those numbers always match
 * the current context. The query methods read the context directly, and the audio and video
 * queries first pass through SelectStream. ReportError both logs a message and keeps it in
 * lastError_. TAVProbe extends Refresh to pick a main stream and its start time.
 */
#include "probe/AVProbe.h"
#include "probe/detail/ProbeContext.h"

#include <algorithm>
#include <climits>

#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "media/FileKind.h"
#include "platform/FileUtils.h"
#include "media/MediaHelpers.h"
#include "media/detail/Rationals.h"
#include "platform/StrUtils.h"
#include "media/UnicodeProtocol.h"
#include "probe/detail/ProbeHelpers.h"

namespace kx {

namespace {

// The prober's messages.
constexpr char MsgFileNotLoaded[] = "file not loaded.";
// The slots are filled by Format in SelectStream and Open; MsgWrongType takes the index first,
// then the kind ("audio" or "video").
constexpr char MsgNoStream[] = "no %s stream.";
constexpr char MsgInvalidIndex[] = "stream index #%d is invalid.";
constexpr char MsgWrongType[] = "stream #%d is not %s stream.";
constexpr char MsgUnknownFormat[] = "Unknown input format: %s";
constexpr char MsgNoCodecParameters[] = "%s: could not find codec parameters";

// CheckLibraries walks this table in order, so the first missing library in this list is the one
// reported.
constexpr struct {
    TMediaLibrary library;
    const char* missing;
} RequiredLibraries[] = {
    {mlAVCodec, "LibAVCodec not loaded."},
    {mlAVFormat, "LibAVFormat not loaded."},
    {mlAVUtil, "LibAVUtil not loaded."},
    {mlSwScale, "LibSwScale not loaded."},
};

// Saturates instead of wrapping: a 64-bit bit rate of 5,000,000,000 becomes 2,147,483,647.
int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Example: 90000 in time base 1/90000 gives 1,000,000 µs. UsableTimeBase keeps a zero denominator
// out of the rescale.
int64_t MicrosecondsOrMinusOne(int64_t value, AVRational timeBase) {
    if (value == AV_NOPTS_VALUE)
        return -1;
    return lav::av_rescale_q(value, UsableTimeBase(timeBase), AV_TIME_BASE_Q);
}

// The fields audio and video records share.
template <class TInfo>
void FillStreamInfo(const AVStream* stream, TInfo& info) {
    info.Language = MetadataValue(stream->metadata, "language");
    info.CodecName = CodecDescription(stream->codecpar, false);
    // StartTime and Duration keep the raw time-base values, including the no-time-stamp value;
    // only the Us fields map that to -1.
    info.StartTime = stream->start_time;
    info.StartTimeUs = MicrosecondsOrMinusOne(stream->start_time, stream->time_base);
    info.Duration = stream->duration;
    info.DurationUs = MicrosecondsOrMinusOne(stream->duration, stream->time_base);
    info.BitRate = ClampToInt32(stream->codecpar->bit_rate);
}

// The size the byte stream reports; else the size of the named file; else 0.
int64_t ContextFileSize(AVFormatContext* context) {
    // avio_size gives 0 or a negative error code when the byte stream cannot tell its size, so
    // only a positive result is taken.
    const int64_t size = context->pb != nullptr ? lav::avio_size(context->pb) : 0;
    if (size > 0)
        return size;
    // A null url gives an empty name here, so the file-system fallback then goes by that empty
    // name.
    const std::string name = URLToFileName(context->url ? context->url : "");
    if (WideFileExists(name))
        return WideFileSize(name);
    return 0;
}

// The stream a query asks for, or null after reporting why there is none.
const AVStream* SelectStream(TCustomAVProbe& probe, int index, AVMediaType type) {
    const AVFormatContext* context = FormatContextOf(probe);
    if (context == nullptr) {
        probe.ReportError(AV_LOG_WARNING, MsgFileNotLoaded);
        return nullptr;
    }
    const char* kind = type == AVMEDIA_TYPE_AUDIO ? "audio" : "video";
    // -1 picks the first stream of the kind from the indexes Refresh cached. Any other negative
    // index, or one at or past StreamCount, is rejected: with 3 streams, index 3 fails.
    if (index == -1) {
        index = type == AVMEDIA_TYPE_AUDIO ? probe.FirstAudioStream() : probe.FirstVideoStream();
        if (index == -1) {
            probe.ReportError(AV_LOG_ERROR, Format(MsgNoStream, kind));
            return nullptr;
        }
    } else if (index < 0 || index >= probe.StreamCount()) {
        probe.ReportError(AV_LOG_ERROR, Format(MsgInvalidIndex, index));
        return nullptr;
    }
    const AVStream* stream = context->streams[index];
    // An index in range can still name another kind of stream, such as an audio query on a video
    // stream's index; this is reported rather than returning mismatched fields.
    if (stream->codecpar->codec_type != type) {
        probe.ReportError(AV_LOG_ERROR, Format(MsgWrongType, index, kind));
        return nullptr;
    }
    return stream;
}

} // namespace

// library_ is created here and never reset, which is why the methods dereference it without a null
// check.
TCustomAVProbe::TCustomAVProbe(TFFBaseComponent* owner)
    : TFFBaseComponent(owner), library_(std::make_unique<TLibraryContext>()) {}

TCustomAVProbe::~TCustomAVProbe() {
    // Closes an owned context; an attached context is left to its owner.
    TCustomAVProbe::Close();
}

bool TCustomAVProbe::Open(const std::string& fileName, const std::string& inputFormatName) {
    // Throws before any state changes, so a missing library leaves the current file open.
    CheckLibraries();
    // Closing first means any failure below leaves no file open and HasFile false.
    Close();
    const AVInputFormat* format = nullptr;
    // An empty name lets the library guess the demuxer. An unknown name fails before the file is
    // touched, and this path sets lastError_ without logging.
    if (!inputFormatName.empty()) {
        format = lav::av_find_input_format(inputFormatName.c_str());
        if (format == nullptr) {
            lastError_ = Format(MsgUnknownFormat, inputFormatName.c_str());
            return false;
        }
    }
    if (const std::string reason = NonRegularFileReason(fileName); !reason.empty()) {
        ReportError(AV_LOG_ERROR, fileName + ": " + reason);
        return false;
    }
    // The stamp is taken before opening and stored only on success.
    const std::optional<TFileStamp> stamp = FileStampOf(fileName);
    AVFormatContext* context = lav::avformat_alloc_context();
    // ENOMEM as the starting value sends a failed allocation down the same error path as a failed
    // open.
    int result = AVERROR(ENOMEM);
    if (context != nullptr) {
        context->flags |= AVFMT_FLAG_NONBLOCK;
        result = OpenInputURL(&context, fileName, format, nullptr); // frees it on failure
    }
    if (result < 0) {
        ReportError(AV_LOG_ERROR, MediaErrorText(fileName, result));
        // Nothing was stored in library_ yet and ownsContext_ is false, so this Close only resets
        // the fields.
        Close();
        return false;
    }
    // The context is stored and owned before the analysis, so a failure below is cleaned up by
    // Close.
    library_->Format = context;
    ownsContext_ = true;
    {
        CodecLockGuard lock; // the analysis opens decoders
        result = lav::avformat_find_stream_info(context, nullptr);
    }
    // Unlike the open failure above, this failure sets lastError_ without logging.
    if (result < 0) {
        lastError_ = Format(MsgNoCodecParameters, fileName.c_str());
        Close();
        return false;
    }
    // Runs only after the analysis, so the counts and first-stream indexes reflect the streams it
    // found.
    Refresh();
    inputFormatName_ = inputFormatName;
    openedStamp_ = stamp;
    // The questions asked from now on are answered from what was read: the
    // file is let go until something reads it again.
    ParkInputURL(context);
    return true;
}

// Calling this again finds nothing owned and a null context, so it only re-runs Refresh.
void TCustomAVProbe::Close() {
    inputFormatName_.clear();
    openedStamp_.reset();
    if (ownsContext_)
        CloseInputURL(&library_->Format);
    library_->Format = nullptr; // an attached context stays with its owner
    ownsContext_ = false;
    Refresh();
}

// ownsContext_ stays false, so Close never frees this context. It must stay valid while attached,
// because every query reads it directly.
void TProbeContextAccess::Attach(TCustomAVProbe& probe, AVFormatContext* context) {
    probe.CheckLibraries();
    probe.Close();
    probe.ownsContext_ = false;
    probe.library_->Format = context;
    probe.Refresh();
}

bool TCustomAVProbe::HasFile() const {
    return library_->Format != nullptr;
}

// Every number is reset to -1 first, so with no context they all read -1. With a context, counts
// start at 0 and first-stream indexes stay -1 until a stream of that kind is seen. Example:
// streams [audio, video, audio] give audio count 2, first audio 0, video count 1, first video 1.
void TCustomAVProbe::Refresh() {
    fileSize_ = -1;
    streamCount_ = programCount_ = -1;
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = -1;
    firstAudioStream_ = firstVideoStream_ = firstSubtitleStream_ = -1;
    if (library_->Format == nullptr)
        return;
    fileSize_ = ContextFileSize(library_->Format);
    streamCount_ = static_cast<int>(library_->Format->nb_streams);
    programCount_ = static_cast<int>(library_->Format->nb_programs);
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
    for (int i = 0; i < streamCount_; ++i) {
        switch (library_->Format->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            ++videoStreamCount_;
            if (firstVideoStream_ == -1)
                firstVideoStream_ = i;
            break;
        case AVMEDIA_TYPE_AUDIO:
            ++audioStreamCount_;
            if (firstAudioStream_ == -1)
                firstAudioStream_ = i;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ++subtitleStreamCount_;
            if (firstSubtitleStream_ == -1)
                firstSubtitleStream_ = i;
            break;
        // Data, attachment and other streams count only toward StreamCount.
        default:
            break;
        }
    }
}

bool TCustomAVProbe::GetFileStreamInfo(TFileStreamInfo& info) {
    // Reset first, so a false return leaves every field at its unknown value.
    info = TFileStreamInfo{};
    if (library_->Format == nullptr) {
        ReportError(AV_LOG_WARNING, MsgFileNotLoaded);
        return false;
    }
    const AVFormatContext* c = library_->Format;
    const AVDictionary* tags = c->metadata;
    // Container times are already in microseconds; the no-time-stamp value maps to -1.
    info.StartTime = c->start_time == AV_NOPTS_VALUE ? -1 : c->start_time;
    info.Duration = c->duration == AV_NOPTS_VALUE ? -1 : c->duration;
    info.BitRate = ClampToInt32(c->bit_rate);
    // Today's library keeps time stamp, year and track only as metadata.
    info.Timestamp = ParseCreationTime(MetadataValue(tags, "creation_time"));
    // "date" is tried before "year". LeadingNumber reads the first digits, so "2004-05-01" gives
    // 2004.
    info.Year = LeadingNumber(MetadataValue(tags, "date"));
    if (info.Year < 0)
        info.Year = LeadingNumber(MetadataValue(tags, "year"));
    // A value such as "3/12" gives 3.
    info.Track = LeadingNumber(MetadataValue(tags, "track"));
    info.Title = MetadataValue(tags, "title");
    // "author" became "artist" in the library's generic tag names.
    info.Author = MetadataValue(tags, "author", MetadataValue(tags, "artist"));
    info.Copyright = MetadataValue(tags, "copyright");
    info.Comment = MetadataValue(tags, "comment");
    info.Album = MetadataValue(tags, "album");
    info.Genre = MetadataValue(tags, "genre");
    return true;
}

bool TCustomAVProbe::GetAudioStreamInfo(int index, TAudioStreamInfo& info) {
    info = TAudioStreamInfo{};
    const AVStream* stream = SelectStream(*this, index, AVMEDIA_TYPE_AUDIO);
    if (stream == nullptr)
        return false;
    FillStreamInfo(stream, info);
    const AVCodecParameters* codec = stream->codecpar;
    // The channel count comes from the channel layout.
    info.Channels = codec->ch_layout.nb_channels;
    info.SampleRate = codec->sample_rate;
    info.SampleFormat = codec->format;
    return true;
}

bool TCustomAVProbe::GetVideoStreamInfo(int index, TVideoStreamInfo& info) {
    info = TVideoStreamInfo{};
    const AVStream* stream = SelectStream(*this, index, AVMEDIA_TYPE_VIDEO);
    if (stream == nullptr)
        return false;
    FillStreamInfo(stream, info);
    const AVCodecParameters* codec = stream->codecpar;
    info.Height = codec->height;
    info.Width = codec->width;
    // Set only when the height is positive and the sample aspect has a non-zero denominator; an
    // unknown sample aspect of 0/1 gives 0. Example: 720x576 with 16/15 gives 16/15 × 720 / 576 =
    // 1.333.
    if (codec->height > 0 && codec->sample_aspect_ratio.den != 0)
        info.DisplayAspect = static_cast<float>(RationalToDouble(codec->sample_aspect_ratio) *
                                                codec->width / codec->height);
    info.PixelFormat = codec->format;
    info.FrameRateNum = stream->r_frame_rate.num;
    info.FrameRateDen = stream->r_frame_rate.den;
    return true;
}

std::string TCustomAVProbe::FileName() const {
    if (library_->Format == nullptr || library_->Format->url == nullptr)
        return {};
    return URLToFileName(library_->Format->url);
}

std::string TCustomAVProbe::FormatName() const {
    if (library_->Format == nullptr || library_->Format->iformat == nullptr)
        return {};
    // The name pointer can be null; that case returns an empty string.
    return library_->Format->iformat->name ? library_->Format->iformat->name : "";
}

std::string TCustomAVProbe::FormatLongName() const {
    if (library_->Format == nullptr || library_->Format->iformat == nullptr)
        return {};
    return library_->Format->iformat->long_name ? library_->Format->iformat->long_name : "";
}

void TCustomAVProbe::CheckLibraries() const {
    for (const auto& required : RequiredLibraries)
        if (!FFLoader().IsLibLoaded(required.library))
            throw Exception(required.missing);
}

// NumberToLogLevel maps the library's level onto the logger's level. The message replaces any
// earlier lastError_.
void TCustomAVProbe::ReportError(int libraryLevel, const std::string& message) {
    Log(this, NumberToLogLevel(libraryLevel), message);
    lastError_ = message;
}

void TAVProbe::Refresh() {
    // The base Refresh runs first, so the first-stream indexes used below are current.
    TCustomAVProbe::Refresh();
    // Video is preferred: video at 1 and audio at 0 give main stream 1. With neither kind, the
    // main stream is -1.
    mainStream_ = FirstVideoStream() != -1 ? FirstVideoStream() : FirstAudioStream();
    mainStartTime_ = 0;
    const AVFormatContext* context = FormatContextOf(*this);
    if (context == nullptr)
        return;
    // With a main stream, its start time is in that stream's time base: 3600 in time base 1/90000
    // stays 3600, not 40000 µs.
    const int64_t start =
        mainStream_ != -1 ? context->streams[mainStream_]->start_time : context->start_time;
    mainStartTime_ = start == AV_NOPTS_VALUE ? 0 : start;
}

} // namespace kx

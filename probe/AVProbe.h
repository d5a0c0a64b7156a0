// The media prober: opens a file with the format library (or is attached to a
// context someone else opened), lets the library analyse its streams, and
// answers with container facts, per-stream facts and a description text. It
// never decodes. The library's context stays behind this class: the engine
// and the player reach it through probe/detail/ProbeContext.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "media/FFBaseComponent.h"
#include "platform/FileUtils.h"

namespace kx {

// Container facts. Numbers are -1 and texts empty when unknown.
struct TFileStreamInfo {
    int64_t StartTime = -1; // microseconds
    int64_t Duration = -1;  // microseconds
    int32_t BitRate = -1;   // bit/s, 0 when the container does not say
    int64_t Timestamp = -1; // creation time, seconds since 1970-01-01 UTC
    int32_t Year = -1;
    int32_t Track = -1;
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

// StartTime and Duration are in the stream's time base, as the library has
// them (its no-time-stamp value when unknown); the Us fields are microseconds,
// -1 when unknown.
struct TAudioStreamInfo {
    std::string Language;
    std::string CodecName;
    int64_t StartTime = -1;
    int64_t StartTimeUs = -1;
    int64_t Duration = -1;
    int64_t DurationUs = -1;
    int32_t BitRate = -1;
    int32_t Channels = -1;
    int32_t SampleRate = -1;
    int32_t SampleFormat = -1; // the library's sample format number
};

struct TVideoStreamInfo {
    std::string Language;
    std::string CodecName;
    int64_t StartTime = -1;
    int64_t StartTimeUs = -1;
    int64_t Duration = -1;
    int64_t DurationUs = -1;
    int32_t BitRate = -1;
    int32_t Height = -1;
    int32_t Width = -1;
    float DisplayAspect = -1.0f; // sample aspect x width / height
    int32_t PixelFormat = -1;    // the library's pixel format number
    int32_t FrameRateNum = -1;   // the stream's real base frame rate
    int32_t FrameRateDen = -1;
};

// Used by one thread at a time. Failures return false and leave their text in
// LastError; the stream queries also log it.
class TCustomAVProbe : public TFFBaseComponent {
public:
    explicit TCustomAVProbe(TFFBaseComponent* owner = nullptr);
    ~TCustomAVProbe() override;

    // Opens and analyses a file; `inputFormatName` forces a demuxer when not
    // empty. Raises kx::Exception when a library is missing.
    bool Open(const std::string& fileName, const std::string& inputFormatName = "");
    // Forgets the file; closes the context only when Open made it.
    virtual void Close();
    // Recomputes the derived fields from the context.
    virtual void Refresh();

    bool GetFileStreamInfo(TFileStreamInfo& info);
    // index -1 means the first stream of that kind.
    bool GetAudioStreamInfo(int index, TAudioStreamInfo& info);
    bool GetVideoStreamInfo(int index, TVideoStreamInfo& info);
    // The description, lines ending in CR LF; empty with no file.
    std::string FormatInfoText();

    // The name stored in the context, back from the library's URL form.
    std::string FileName() const;
    std::string FormatName() const;
    std::string FormatLongName() const;

    // Raises kx::Exception "LibAVCodec not loaded." (then AVFormat, AVUtil,
    // SwScale) for the first needed library that is missing.
    void CheckLibraries() const;
    // Logs `message` with this prober as sender at the library's log level
    // `libraryLevel` (AV_LOG_*) and keeps it in LastError.
    void ReportError(int libraryLevel, const std::string& message);

    // A file is open or attached.
    bool HasFile() const;
    bool OwnsContext() const { return ownsContext_; }
    const std::string& LastError() const { return lastError_; }
    const std::string& InputFormatName() const { return inputFormatName_; }
    // The stamp of the file when Open read it; nothing after Attach, for a
    // name that is no file, or while no file is open.
    const std::optional<TFileStamp>& OpenedStamp() const { return openedStamp_; }
    // Numbers below are -1 while no file is open.
    int64_t FileSize() const { return fileSize_; }
    int StreamCount() const { return streamCount_; }
    int ProgramCount() const { return programCount_; }
    int AudioStreamCount() const { return audioStreamCount_; }
    int VideoStreamCount() const { return videoStreamCount_; }
    int SubtitleStreamCount() const { return subtitleStreamCount_; }
    int FirstAudioStream() const { return firstAudioStream_; }
    int FirstVideoStream() const { return firstVideoStream_; }
    int FirstSubtitleStream() const { return firstSubtitleStream_; }

private:
    friend class TProbeContextAccess;
    struct
        TLibraryContext; // the format library's context of the file (probe/detail/ProbeContext.h)

    std::unique_ptr<TLibraryContext> library_; // never null
    bool ownsContext_ = false;                 // Open made the context, Close closes it
    std::string lastError_;
    std::string inputFormatName_;
    std::optional<TFileStamp> openedStamp_;
    int64_t fileSize_ = -1;
    int streamCount_ = -1;
    int programCount_ = -1;
    int audioStreamCount_ = -1;
    int videoStreamCount_ = -1;
    int subtitleStreamCount_ = -1;
    int firstAudioStream_ = -1;
    int firstVideoStream_ = -1;
    int firstSubtitleStream_ = -1;
};

// The prober the engine, the engine component and the player create.
class TAVProbe : public TCustomAVProbe {
public:
    using TCustomAVProbe::TCustomAVProbe;

    void Refresh() override;

    // The first video stream, else the first audio stream, else -1.
    int MainStream() const { return mainStream_; }
    // The main stream's start time in its time base; without a main stream the
    // file's start time in microseconds; 0 when unknown.
    int64_t MainStartTime() const { return mainStartTime_; }

private:
    int mainStream_ = -1;
    int64_t mainStartTime_ = 0;
};

} // namespace kx

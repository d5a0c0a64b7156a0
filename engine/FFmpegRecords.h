// Records that cross the engine component's boundary: what a caller gives the
// engine per input and per output file, and what its four events carry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kx {

class TBitmap24;
class TCustomFFmpegVCL;

// Name/value pairs in the order given (option lines, metadata, encoder-private options).
using TOptionPairs = std::vector<std::pair<std::string, std::string>>;

// The libraries' no-time-stamp value (AV_NOPTS_VALUE).
inline constexpr int64_t NoTimestamp = INT64_MIN;

struct TInputOptions {
    std::string FileName;            // empty: AddTask fills in its file name argument
    std::string FormatName;          // forced input format ("f")
    int64_t StartTime = NoTimestamp; // microseconds ("ss"); NoTimestamp = not set
    int ProgramId = -1;              // "programid"; negative = not set
    std::string ExtraOptions;        // further input options, one "name=value" per line
    int Reserved1 = 0;
    int Reserved2 = 0;
};

// Metadata of an output file.
struct TStreamInfo {
    double Timestamp = -1.0; // local date-time in days since 1899-12-30; -1 none, 0 now
    int Year = -1;
    int Track = -1;
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

// Integer fields "not set" are -1 unless stated; Boolean fields default false.
struct TOutputOptions {
    std::string FileName; // empty: SetOutputFile fills in its file name argument
    std::string FileKind; // not read by the engine
    std::string FormatName;
    int PacketSize = -1;
    int MuxRate = -1;
    float MuxDelay = -1.0f;   // seconds
    float MuxPreload = -1.0f; // seconds
    std::string AudioCodecName;
    std::string AudioPresetName;
    bool AudioDisabled = false;
    int AudioVolume = -1; // 256 = unchanged
    int AudioChannels = -1;
    int AudioSampleRate = -1;
    int AudioBitRate = -1; // bit/s
    int AudioBitRateTolerance = -1;
    std::string AudioLanguage;
    int AudioSyncMethod = 0; // always applied
    std::string AudioTag;    // four characters
    std::string VideoCodecName;
    std::string VideoPresetName;
    bool VideoDisabled = false;
    std::string FrameRate;
    std::string FrameSize;
    std::string AspectRatio;
    int CropTop = -1;
    int CropBottom = -1;
    int CropLeft = -1;
    int CropRight = -1;
    int GopSize = -1;
    int VideoBitRate = -1; // bit/s
    int MaxRate = -1;
    int MinRate = -1;
    int VideoBitRateTolerance = -1;
    int BufferSize = -1;
    int VideoSyncMethod = -1; // always applied; -1 automatic
    std::string VideoTag;     // four characters
    std::string VideoFilters;
    std::string VideoLanguage;
    std::string SubtitleCodecName;
    std::string SubtitlePresetName;
    bool SubtitleDisabled = false;
    std::string SubtitleLanguage;
    bool InputSync = false; // always applied
    bool CopyTimestamps = false;
    int64_t StartTime = NoTimestamp; // microseconds
    int64_t Duration = NoTimestamp;  // microseconds; NoTimestamp = whole input
    TStreamInfo Metadata;
    int TargetKind = 0;         // 0 none, 1 VCD, 2 SVCD, 3 DVD
    int TargetNorm = 0;         // 0 automatic, 1 PAL, 2 NTSC
    int TargetFallbackNorm = 1; // 1 PAL, anything else NTSC
    bool CustomHook = false;
    bool JoinInputs = false;
    std::string ExtraOptions; // further output options, one "name=value" per line
    int Reserved3 = 0;
    int Reserved4 = 0;
};

void ResetInputOptions(TInputOptions& options);
void ResetOutputOptions(TOutputOptions& options);

struct TProgressInfo {
    int Task = 0;
    int InputIndex = 0;    // -1 in the final report
    int FrameCount = -1;   // -1 without video output
    int FrameRateNow = -1; // -1 without video output
    float QScale = -1.0f;
    float KbitRate = 0.0f;
    int64_t WrittenBytes = 0;
    int64_t Position = 0; // microseconds
    int64_t Length = -1;  // microseconds; -1 unknown
};
using PProgressInfo = TProgressInfo*;

struct TTerminateInfo {
    int Task = 0; // -1 in the final event of a run
    bool Completed = false;
    bool Failed = false;
    std::string ErrorMessage;
    // The input ended before its end (cut or damaged); what could be read was
    // converted. InputEndUs is the input time reached, WarningMessage says so in words.
    bool InputEndedEarly = false;
    int64_t InputEndUs = -1;
    std::string WarningMessage;
    // A stopped task whose output name was taken by a file that existed:
    // that file stays, the partial output is here.
    std::string KeptOutput;
    // A completed task's outputs were read back and matched what it wrote;
    // when not, VerifyProblem says why ("<file>: the output lasts ...").
    bool Verified = false;
    std::string VerifyProblem;
};

struct THookInfo {
    int Task = 0;
    TBitmap24* Bitmap = nullptr;
    int FrameIndex = 0;
    int64_t PTS = 0; // microseconds
    bool WriteBack = true;
    bool StopHooking = false;
};
using PHookInfo = THookInfo*;

struct TPreviewInfo {
    int Task = 0;
    TBitmap24* Bitmap = nullptr; // owned by the task; valid only during the event
    int FrameIndex = 0;
    int64_t PTS = 0; // microseconds
};

using TProgressEvent = std::function<void(TCustomFFmpegVCL* sender, PProgressInfo info)>;
using TTerminateEvent = std::function<void(TCustomFFmpegVCL* sender, const TTerminateInfo& info)>;
using TCustomHookEvent = std::function<void(TCustomFFmpegVCL* sender, PHookInfo info)>;
using TPreviewBitmapEvent = std::function<void(TCustomFFmpegVCL* sender, const TPreviewInfo& info)>;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

} // namespace kx

// Every setting of a task that options change, with its default.
//
// Options arrive in order and act on what comes next: settings given before an
// input is opened act on that input, settings given before an output is
// created act on that output and its streams. Per-input and per-stream
// settings are consumed (reset) by the input or stream that uses them.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/FFmpegRecords.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace kx {

// Streams per file: the capacity of every per-stream table of the engine.
inline constexpr int MaxStreams = 20;
// Media types that the option templates distinguish: video, audio, data, subtitle, attachment.
inline constexpr int EngineMediaTypes = 5;
// Index into TFFmpegSettings::MaxFrames.
enum TFrameKind { fkVideo, fkAudio, fkData, fkSubtitle };

// A bitstream filter of a chain: "name" or "name=args" as given to "vbsf"/"absf"/"sbsf".
struct TBitstreamFilterSpec {
    std::string Name;
    std::string Args; // text after the "="; empty when none
};
using TBitstreamFilterChain = std::vector<TBitstreamFilterSpec>;

struct TFFmpegSettings {
    // ---- streams of the next output --------------------------------------
    std::array<int, MaxStreams> StreamIdMap{}; // "streamid": id of output stream index i; 0 = unset
    std::string ForcedFormatName;              // "f", for the next input or output
    bool PgmyuvCompat = false;                 // "f" was "pgmyuv"

    // ---- video -------------------------------------------------------------
    int FrameWidth = 0; // last "s" or the last opened input's video size
    int FrameHeight = 0;
    float FrameAspectRatio = 0.0f;                                    // display aspect; 0 = not set
    int PixelFormat = -1;                                             // AVPixelFormat; -1 none
    int CropTop = 0, CropBottom = 0, CropLeft = 0, CropRight = 0;     // bands in pixels
    std::array<int, 4> MaxFrames{INT_MAX, INT_MAX, INT_MAX, INT_MAX}; // by TFrameKind
    AVRational FrameRate{0, 0};                                       // 0/0 = not set
    float VideoQScale = 0.0f;                                         // "qscale"; 0 = not set
    std::vector<uint16_t> IntraMatrix; // 64 coefficients; empty = none
    std::vector<uint16_t> InterMatrix;
    std::string RcOverride; // "rc_override" text; empty = none
    bool VideoDisabled = false;
    bool SameQuant = false;
    bool Deinterlace = false;
    bool IntraOnly = false;
    bool QpHistogram = false;
    bool LoopInput = false;
    int VideoDiscard = 0; // AVDiscard for the next input's video streams
    int TopFieldFirst = -1;
    int MeThreshold = 0;
    int IntraDcPrecision = 8;
    int LoopOutput = -1;       // "loop_output"; -1 = no loop
    std::string VideoFilters;  // "vfilters"/"vf" chain text
    int VideoGlobalHeader = 0; // "vglobal" bits: 1 global header, 2 local header
    int VideoSyncMethod = -1;  // -1 automatic, 0 none, 1 constant rate, 2 variable rate
    bool ForceFps = false;
    int VideoChannel = 0; // capture devices; consumed by the next input
    std::string TvStandard;

    // ---- codec names, tags and languages (consumed per stream) --------------
    std::string VideoCodecName; // empty = none; "copy" never stored (see the copy flags)
    std::string AudioCodecName;
    std::string SubtitleCodecName;
    bool VideoStreamCopy = false;
    bool AudioStreamCopy = false;
    bool SubtitleStreamCopy = false;
    uint32_t VideoCodecTag = 0; // four characters, first in the lowest byte
    uint32_t AudioCodecTag = 0;
    uint32_t SubtitleCodecTag = 0;
    std::string VideoLanguage;
    std::string AudioLanguage;
    std::string SubtitleLanguage;

    // ---- audio -------------------------------------------------------------
    int AudioSampleRate = 44100;
    int64_t ChannelLayout = 0;     // channel mask; 0 = not set
    float AudioQScale = -99999.0f; // above -99999 = set
    bool AudioDisabled = false;
    bool SubtitleDisabled = false;
    int AudioChannels = 2;
    int SampleFormat = -1; // AVSampleFormat; -1 none
    int AudioSyncMethod = 0;
    float AudioDriftThreshold = 0.1f; // seconds
    int AudioVolume = 256;            // 256 = unchanged

    // ---- muxing and timing ---------------------------------------------------
    float MuxPreload = 0.5f;             // seconds
    float MuxMaxDelay = 0.7f;            // seconds
    int64_t RecordingTimeUs = INT64_MAX; // "t"; INT64_MAX = whole input
    int64_t StartTimeUs = 0;             // "ss"
    int64_t RecordingTimestamp = 0;      // "timestamp", seconds since 1970
    int64_t InputTimeOffsetUs = 0;       // "itsoffset", for the next input
    TOptionPairs Metadata;               // "metadata" pairs, consumed by the next output
    int64_t FileSizeLimit = 0;           // "fs" bytes; 0 = none
    bool InputSync = false;
    float DtsDeltaThreshold = 10.0f; // seconds
    bool CopyTimestamps = false;
    bool Shortest = false;
    bool RateEmulation = false;
    bool ExitOnError = false;
    int CopyInitialNonKeyframes = 0;
    int ProgramId = 0; // for the next input; 0 = not set

    // ---- diagnostics, passes and statistics ------------------------------------
    bool HexDump = false;
    bool PacketDump = false;
    bool DoPsnr = false;
    int Pass = 0;                // 0 single pass, 1 or 2
    std::string PassLogFileName; // prefix; empty = "ffmpeg2pass"
    std::string StatsFileName;   // "vstats"/"vstats_file"; empty = none
    int Verbosity = 1;
    int ThreadCount = 1; // encoder and decoder threads; 0: each codec's own choice
    int ScalerFlags = 4; // SWS_BICUBIC

    // ---- bitstream filter chains for the next stream of each kind ---------------
    TBitstreamFilterChain VideoBitstreamFilters;
    TBitstreamFilterChain AudioBitstreamFilters;
    TBitstreamFilterChain SubtitleBitstreamFilters;

    // ---- encoder-private options (e.g. libx264 "preset", "partitions") ------------
    // Options that no generic class has but some encoder's private class knows,
    // kept per media type (index = AVMediaType). Each new stream hands the
    // ones its encoder knows to avcodec_open2. A later value replaces an
    // earlier one of the same name.
    std::array<TOptionPairs, EngineMediaTypes> EncoderPrivateOptions;
    // The same for options private to muxers (e.g. "muxrate" of the MPEG
    // muxers); each output sets the ones its muxer knows when it is created.
    TOptionPairs MuxerPrivateOptions;
};

// Restores every default above.
void ResetSettings(TFFmpegSettings& settings);

} // namespace kx

// What the building of a task needs to know about an input, as plain data:
// read once from an opened file, then used while the task waits for its turn
// without holding the file, its demuxer or any decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "platform/FileUtils.h"

struct AVFormatContext;

namespace kx {

struct TInputOptions;

// Why a task whose input shows other streams at its turn than when it was
// built is refused (after the file name and ": ").
inline constexpr const char* InputChangedSinceAdded = "the file changed after it was added";

// One stream of an input, as the library described it after its analysis.
struct TStreamFacts {
    int CodecType = -1; // AVMediaType
    int CodecId = 0;    // AVCodecID
    int Format = -1;    // pixel or sample format; -1 = none
    int Width = 0, Height = 0;
    AVRational SampleAspect{0, 1};      // the stream's
    AVRational CodecSampleAspect{0, 1}; // the codec parameters'
    AVRational RealFrameRate{0, 0};     // r_frame_rate
    AVRational AverageFrameRate{0, 0};  // avg_frame_rate
    AVRational TimeBase{0, 0};
    uint64_t ChannelMask = 0; // native channel order only; 0 otherwise
    int Channels = 0;
    int SampleRate = 0;
    int64_t StartTime = 0; // in TimeBase; AV_NOPTS_VALUE = unknown
    int64_t Duration = 0;  // in TimeBase; AV_NOPTS_VALUE = unknown
};

struct TInputFacts {
    std::string FileName;
    std::optional<TFileStamp> Stamp; // of the file when it was read
    std::string FormatName;          // the demuxer's short name
    int64_t StartTimeUs = 0;         // AV_NOPTS_VALUE = unknown
    int64_t DurationUs = 0;          // AV_NOPTS_VALUE = unknown
    std::vector<int> ProgramIds;
    std::vector<TStreamFacts> Streams;
};

// The facts of an analysed input.
TInputFacts InputFactsOf(const AVFormatContext* ic, const std::string& fileName,
                         const std::optional<TFileStamp>& stamp);

// True when two readings of an input show the same streams (kinds, codecs,
// picture and sound formats), so that a task built from one fits the other.
bool SameStreams(const TInputFacts& a, const TInputFacts& b);

// The facts read for a file with the given input options are kept, so that
// building a task for it again (the rebuild of a list before a run, a second
// add) needs no second opening. Kept facts count only while the file keeps
// the stamp they were read with. Safe from any thread.
std::optional<TInputFacts> KnownInputFacts(const std::string& fileName,
                                           const TInputOptions* options);
void KeepInputFacts(const TInputFacts& facts, const TInputOptions* options);

} // namespace kx

// Damaged inputs and timestamps that cannot be trusted (InputEnd.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVPacket;
struct AVStream;

namespace kx {

class TCustomFFmpeg;
struct TFFmpegSettings;
struct TInputFileState;
struct TOutputStreamState;

// Tells an input that ended before its end (cut short, or shortened while
// it was read) from one read to its end, and notes on the task where it ended.
class TInputEndWatch {
public:
    TInputEndWatch(TCustomFFmpeg& task, std::vector<TInputFileState>& inputFiles)
        : task_(task), inputFiles_(inputFiles) {}

    // The inputs' sizes as the run starts.
    void NoteSizes();
    // How far the input got: the end of the latest packet, before any correction.
    static void NotePacketReached(TInputFileState& input, const AVPacket* pkt, const AVStream* st);
    // Called when input `file` has given its last packet.
    void CheckEnd(int file);

private:
    std::string EarlyEndCause(int file, int64_t reachedUs, int64_t declaredUs) const;

    TCustomFFmpeg& task_;
    std::vector<TInputFileState>& inputFiles_;
};

// Repeated pictures and inserted silence are bounded by what the inputs can
// hold: a gap longer than that is a broken timestamp, logged and not filled.
class TFillLimit {
public:
    explicit TFillLimit(TCustomFFmpeg& task) : task_(task) {}

    // The bound from the task's known length (none when it is unknown).
    void Init(const TFFmpegSettings& settings);
    // A gap between an output stream and its source's time that is longer
    // than the inputs can be. Logged once when a stream runs into one.
    bool IsTimestampJump(TOutputStreamState& ost, double gapSec);
    // How many of `units` (pictures or samples of `unitSec` each) may be added
    // at `positionSec` without taking the output beyond the known length.
    int64_t Clamp(int64_t units, double positionSec, double unitSec) const;

private:
    TCustomFFmpeg& task_;
    // The known length with a margin; <= 0: no bound on the total.
    double limitSec_ = 0;
};

} // namespace kx

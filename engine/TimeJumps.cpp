// Timestamps that jump. A jump between consecutive times of a stream far
// larger than its packets' own spacing is a broken or restarted clock in any
// container (recordings joined end to end, a packet re-stamped by hours): the
// later times are moved so that the stream goes on where it was, and nothing
// is filled across the jump. Formats that allow discontinuities (transport
// streams) also take any step back of the decoding time as one.
//
// The streams of an input share a clock: the first stream that meets a
// change measures it, and the others take the same shift when they meet it
// too (their last packets of the old clock may still come after it), so the
// streams stay in step across it. A stream whose times break alone (one
// re-stamped packet, a stream that starts hours after the others) gets a
// shift of its own. A stream that comes back (or starts late) where the
// others are only had a gap and keeps its times. After a jump the container's
// length cannot be trusted: the length that progress and the fill limit use
// then comes from the bytes read.
#include <algorithm>
#include <cstdlib>

#include "engine/detail/TranscodeTypes.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"

namespace kx {

namespace {

// Larger changes of a clock are jumps: logged, taken by each stream when it
// meets them, and the container's length is no longer trusted.
constexpr int64_t MaxClockStepUs = 1000000;

// Sound and pictures only: subtitles and attached pictures come far apart by nature.
bool FollowsJumps(const AVStream* st) {
    const int type = st->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) &&
           (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

void ShiftPacket(AVPacket* pkt, int64_t us, AVRational tb) {
    const int64_t shift = lav::av_rescale_q(us, AV_TIME_BASE_Q, tb);
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += shift;
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += shift;
}

} // namespace

int64_t TTranscoder::JumpThresholdUs() const {
    return llrint(s_.DtsDeltaThreshold * 1e6);
}

// Whether a packet at `timeUs` (output time) breaks from where the stream
// is: its first packet far after the input's start, a later one far from the
// time expected next, or a step back where the format allows discontinuities.
bool TTranscoder::BreaksFrom(const TInputStreamState& ist, int64_t timeUs, bool hasDts) const {
    const TInputFile& input = task_.Input(ist.File);
    const int64_t thresholdUs = JumpThresholdUs();
    if (ist.NextDtsUs == AV_NOPTS_VALUE)
        return timeUs - (input.SeekTargetUs + input.TimeOffsetUs) > thresholdUs;
    if (std::llabs(timeUs - ist.NextDtsUs) > thresholdUs)
        return true;
    const bool discontinuous = (input.Context->iformat->flags & AVFMT_TS_DISCONT) != 0;
    return discontinuous && hasDts && timeUs + 1 < ist.DtsUs;
}

void TTranscoder::FollowTimeJumps(AVPacket* pkt, TInputStreamState& ist) {
    if (s_.CopyTimestamps || !FollowsJumps(ist.Stream))
        return;
    const AVRational tb = ist.Stream->time_base;
    if (ist.JumpOffsetUs != 0)
        ShiftPacket(pkt, ist.JumpOffsetUs, tb);
    const bool hasDts = pkt->dts != AV_NOPTS_VALUE;
    const int64_t ts = hasDts ? pkt->dts : pkt->pts;
    if (ts == AV_NOPTS_VALUE)
        return;
    const int64_t timeUs = lav::av_rescale_q(ts, tb, AV_TIME_BASE_Q);
    TInputFileState& input = inputFiles_[ist.File];
    // The input's latest clock change, when this stream has not taken it yet.
    const bool pending = ist.JumpEpoch < input.JumpEpoch;
    const int64_t pendingUs = input.JumpOffsetUs - ist.JumpOffsetUs;
    auto take = [&](int64_t shiftUs) {
        ist.JumpEpoch = input.JumpEpoch;
        ist.JumpOffsetUs = input.JumpOffsetUs;
        ShiftPacket(pkt, shiftUs, tb);
    };
    if (!BreaksFrom(ist, timeUs, hasDts)) {
        // A small step of the clock moves every stream at once; across a
        // large change a packet that still fits its own clock is one of the
        // old clock's last.
        if (pending && std::llabs(pendingUs) <= MaxClockStepUs)
            take(pendingUs);
        return;
    }
    if (pending && !BreaksFrom(ist, timeUs + pendingUs, hasDts)) {
        take(pendingUs);
        return;
    }
    const TInputFile& file = task_.Input(ist.File);
    const int64_t expectedUs =
        ist.NextDtsUs != AV_NOPTS_VALUE ? ist.NextDtsUs : file.SeekTargetUs + file.TimeOffsetUs;
    // A stream that comes back (or starts) far ahead but where the others
    // are had a gap, not a clock change: its times stay, as the others' do.
    if (timeUs > expectedUs + JumpThresholdUs() && NearAnotherStream(ist, timeUs))
        return;
    const int64_t shiftUs = expectedUs - timeUs;
    input.JumpOffsetUs = ist.JumpOffsetUs + shiftUs;
    ++input.JumpEpoch;
    take(shiftUs);
    if (std::llabs(shiftUs) <= MaxClockStepUs)
        return;
    LogFmt(&task_, llWarning,
           "Input stream #%d.%d: timestamp discontinuity of %.3f s; the later times follow on",
           ist.File, ist.Index, -shiftUs / 1e6);
    timesJumped_ = true;
}

// Whether another sound or picture stream of the input is within the
// threshold of `timeUs`.
bool TTranscoder::NearAnotherStream(const TInputStreamState& ist, int64_t timeUs) const {
    const int64_t thresholdUs = JumpThresholdUs();
    return std::any_of(inputStreams_.begin(), inputStreams_.end(), [&](const auto& other) {
        return &other != &ist && other.File == ist.File && FollowsJumps(other.Stream) &&
               other.NextDtsUs != AV_NOPTS_VALUE && std::llabs(timeUs - other.DtsUs) <= thresholdUs;
    });
}

// The length that progress and the fill limit use, from the position reached
// and the share of the first input's bytes read so far.
void TTranscoder::UpdateLengthFromData() {
    int64_t positionUs = 0;
    for (const TInputStreamState& ist : inputStreams_)
        if (ist.File == 0 && !ist.Free && ist.NextDtsUs != AV_NOPTS_VALUE)
            positionUs = std::max(positionUs, ist.NextDtsUs);
    const TInputFileState& input = inputFiles_[0];
    AVIOContext* pb = task_.Input(0).Context->pb;
    const int64_t read = pb != nullptr ? lav::avio_seek(pb, 0, SEEK_CUR) : -1;
    int64_t lengthUs = positionUs;
    if (!input.Eof && read > 0 && input.SizeAtStart > read)
        lengthUs = static_cast<int64_t>(static_cast<double>(positionUs) * input.SizeAtStart / read);
    if (lengthUs <= 0 || lengthUs == task_.totalLengthUs_)
        return;
    task_.totalLengthUs_ = lengthUs;
    fillLimit_.Init(s_);
}

} // namespace kx

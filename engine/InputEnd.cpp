// Damaged inputs and timestamps that cannot be trusted.
//
// An input that ends before its end (cut short, or shortened while it is
// read) is converted as far as it goes, and the task's result says where it
// ended. A run that wrote no audio and no video has failed. Repeated
// pictures and inserted silence are bounded by what the inputs can hold: a
// gap longer than that is a broken timestamp, logged and not filled.
#include <algorithm>
#include <cmath>

#include "engine/detail/InputEnd.h"
#include "engine/detail/TranscodeTypes.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"

namespace kx {

namespace {

// A stream read to its end may stop short of the declared length by up to
// this much (a last packet without a duration, rounding of the header).
constexpr int64_t EndToleranceUs = 500000;
// Without a known length a single gap is filled up to this much.
constexpr double UnknownLengthGapLimitSec = 60;
// Beyond the known length: the last picture, encoder priming, rounding.
constexpr double LengthMarginSec = 1;

// The length that the file's header or index declares, from the file's
// start; -1 when it is unknown or only estimated from the file's size.
int64_t DeclaredLengthUs(const AVFormatContext* ic) {
    if (ic->duration == AV_NOPTS_VALUE || ic->duration <= 0 ||
        ic->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return -1;
    return ic->duration;
}

int64_t FileStartUs(const AVFormatContext* ic) {
    return ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
}

} // namespace

void TInputEndWatch::NoteSizes() {
    for (size_t i = 0; i < inputFiles_.size(); ++i) {
        AVIOContext* pb = task_.Input(static_cast<int>(i)).Context->pb;
        if (pb != nullptr)
            inputFiles_[i].SizeAtStart = lav::avio_size(pb);
    }
}

void TInputEndWatch::NotePacketReached(TInputFileState& input, const AVPacket* pkt,
                                       const AVStream* st) {
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts == AV_NOPTS_VALUE)
        return;
    const int64_t endUs =
        lav::av_rescale_q(ts + std::max<int64_t>(pkt->duration, 0), st->time_base, AV_TIME_BASE_Q);
    if (input.ReachedUs == AV_NOPTS_VALUE || endUs > input.ReachedUs)
        input.ReachedUs = endUs;
}

// Why input `file`, read to its end, ended early; empty when it did not.
std::string TInputEndWatch::EarlyEndCause(int file, int64_t reachedUs, int64_t declaredUs) const {
    const TInputFileState& state = inputFiles_[static_cast<size_t>(file)];
    AVIOContext* pb = task_.Input(file).Context->pb;
    if (state.ReadError != 0)
        return MediaErrorMessage(state.ReadError);
    if (pb != nullptr && pb->error < 0 && pb->error != AVERROR_EOF)
        return MediaErrorMessage(pb->error);
    if (pb != nullptr && state.SizeAtStart > 0) {
        const int64_t size = lav::avio_size(pb);
        if (size >= 0 && size < state.SizeAtStart)
            return "the file became shorter while it was read";
    }
    if (declaredUs > 0 && reachedUs + EndToleranceUs < declaredUs)
        return "the file is shorter than its header says";
    return {};
}

void TInputEndWatch::CheckEnd(int file) {
    const AVFormatContext* ic = task_.Input(file).Context;
    const TInputFileState& state = inputFiles_[static_cast<size_t>(file)];
    const int64_t reachedUs = state.ReachedUs == AV_NOPTS_VALUE
                                  ? 0
                                  : std::max<int64_t>(0, state.ReachedUs - FileStartUs(ic));
    const int64_t declaredUs = DeclaredLengthUs(ic);
    const std::string cause = EarlyEndCause(file, reachedUs, declaredUs);
    if (cause.empty())
        return;
    std::string warning = task_.InputCount() > 1 ? Format("input #%d ended early", file)
                                                 : std::string("the input ended early");
    warning += " at " + FormatTimestamp(reachedUs);
    if (declaredUs > 0)
        warning += " of " + FormatTimestamp(declaredUs);
    warning += " (" + cause + ")";
    task_.NoteInputEndedEarly(reachedUs, warning);
}

// Outputs meant to hold audio or video, and not one packet of either written.
bool TTranscoder::WroteNoMedia() const {
    if (mediaFramesTaken_ > 0)
        return false;
    return std::any_of(outputStreams_.begin(), outputStreams_.end(), [](const auto& ost) {
        const int type = ost.Side->Enc->codec_type;
        return type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO;
    });
}

void TFillLimit::Init(const TFFmpegSettings& s_) {
    const int64_t lengthUs = task_.TotalLengthUs();
    if (lengthUs <= 0) {
        limitSec_ = 0;
        return;
    }
    // Copied times start where the inputs start.
    int64_t startUs = 0;
    for (int i = 0; s_.CopyTimestamps && i < task_.InputCount(); ++i)
        startUs = std::max(startUs, FileStartUs(task_.Input(i).Context));
    limitSec_ = static_cast<double>(lengthUs + startUs) / 1e6 + LengthMarginSec;
}

bool TFillLimit::IsTimestampJump(TOutputStreamState& ost, double gapSec) {
    const double limitSec = limitSec_ > 0 ? limitSec_ : UnknownLengthGapLimitSec;
    const bool jump = std::fabs(gapSec) > limitSec;
    if (jump && !ost.InTimestampJump)
        LogFmt(&task_, llWarning,
               "Output stream #%d.%d: timestamp discontinuity of %.3f s, not filled", ost.File,
               ost.Index, gapSec);
    ost.InTimestampJump = jump;
    return jump;
}

int64_t TFillLimit::Clamp(int64_t units, double positionSec, double unitSec) const {
    if (limitSec_ <= 0 || unitSec <= 0)
        return units;
    const double room = std::floor((limitSec_ - positionSec) / unitSec);
    return room <= 0 ? 0 : std::min(units, static_cast<int64_t>(std::min(room, 9e18)));
}

} // namespace kx

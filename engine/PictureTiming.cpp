// Which source picture fills each output picture slot. A source picture
// shown at time t for d (both in output pictures) is the nearest one to every
// slot in [t - d/2, t + d/2): at a constant output rate it is written into
// each of those slots not yet written (none: dropped; several: repeated);
// at a variable rate it is written once, into the first of them. The last
// picture is held to the end of its own duration when the input ends.
#include <algorithm>
#include <cmath>

#include "engine/detail/TranscodeTypes.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"

namespace kx {

namespace {

// Slot numbers from a time in output pictures: a time a rounding error past
// a slot's start still counts as that slot's start.
int64_t FirstSlotFrom(double time) {
    return static_cast<int64_t>(std::ceil(time - 1e-6));
}

} // namespace

// How long the sync source's current picture lasts, in output pictures; one
// when that is not known.
double TTranscoder::SourcePictureFrames(const TOutputStreamState& ost) const {
    const TInputStreamState& sync = inputStreams_[ost.SyncSource];
    const double frameSec = av_q2d(ost.Side->Enc->time_base);
    if (sync.NextPtsUs == AV_NOPTS_VALUE || sync.NextPtsUs <= sync.PtsUs || frameSec <= 0)
        return 1;
    return static_cast<double>(sync.NextPtsUs - sync.PtsUs) / 1e6 / frameSec;
}

// How many times the picture is written: 0 drops it, more than 1 repeats it.
int TTranscoder::VideoFrameCount(TOutputStreamState& ost, double syncIpts) {
    TEncoderSide& side = *ost.Side;
    const int method = s_.VideoSyncMethod;
    if (method == 0) {
        side.SyncCounter = llrint(syncIpts);
        return 1;
    }
    syncIpts += static_cast<double>(side.StartPictures);
    const double frameSec = av_q2d(side.Enc->time_base);
    const double durationFrames = SourcePictureFrames(ost);
    ost.PictureEndFrames = syncIpts + durationFrames;
    const bool variableRate =
        method == 2 ||
        (method == -1 && (side.Output->Context->oformat->flags & AVFMT_VARIABLE_FPS) != 0);
    // At a variable rate the first picture may start late (copied timestamps):
    // that is a time, not a gap to fill.
    const bool placesFirst = variableRate && side.FrameNumber == 0;
    const double delta = syncIpts - static_cast<double>(side.SyncCounter);
    if (!placesFirst && fillLimit_.IsTimestampJump(ost, delta * frameSec))
        return 1;
    const int64_t first = FirstSlotFrom(syncIpts - durationFrames / 2);
    const int64_t end = FirstSlotFrom(syncIpts + durationFrames / 2);
    int64_t count = end - side.SyncCounter;
    if (count > 0 && variableRate) {
        side.SyncCounter = std::max(side.SyncCounter, first);
        count = 1;
    } else if (count > 1) {
        const double nextSec = static_cast<double>(side.SyncCounter + 1) * frameSec;
        count = 1 + fillLimit_.Clamp(count - 1, nextSec, frameSec);
    }
    count = std::max<int64_t>(count, 0);
    if (count == 0) {
        report_.CountDroppedPicture();
        if (s_.Verbosity > 2)
            Log(&task_, llVerbose, "*** drop!");
    } else if (count > 1) {
        report_.CountDuplicatedPictures(static_cast<int>(count - 1));
        if (s_.Verbosity > 2)
            LogFmt(&task_, llVerbose, "*** %d dup!", static_cast<int>(count - 1));
    }
    return static_cast<int>(count);
}

// The picture last written stays referenced until the next one is prepared,
// so that the end of the input can repeat it.
void TTranscoder::HoldPicture(TOutputStreamState& ost, const AVFrame* picture) {
    if (!ost.HeldPicture)
        ost.HeldPicture = NewFrame();
    lav::av_frame_unref(ost.HeldPicture.get());
    if (lav::av_frame_ref(ost.HeldPicture.get(), picture) < 0)
        lav::av_frame_unref(ost.HeldPicture.get());
}

// Lets the scaler reuse its buffer for the next picture.
void TTranscoder::ReleaseHeldPicture(TOutputStreamState& ost) {
    if (ost.HeldPicture)
        lav::av_frame_unref(ost.HeldPicture.get());
}

// The input has ended: the last picture fills the slots up to its own end.
void TTranscoder::FinishLastPicture(TOutputStreamState& ost) {
    TEncoderSide& side = *ost.Side;
    if (s_.VideoSyncMethod == 0 || !ost.HeldPicture || ost.HeldPicture->buf[0] == nullptr)
        return;
    const double frameSec = av_q2d(side.Enc->time_base);
    const double nextSec = static_cast<double>(side.SyncCounter) * frameSec;
    int64_t count = FirstSlotFrom(ost.PictureEndFrames) - side.SyncCounter;
    count = std::min(fillLimit_.Clamp(count, nextSec, frameSec),
                     s_.MaxFrames[fkVideo] - side.FrameNumber);
    TInputStreamState& ist = inputStreams_[ost.Source];
    for (int64_t i = 0; i < count && !task_.StopRequested(); ++i) {
        SendPicture(ost, ist, ost.HeldPicture.get(), ost.HeldPicture.get());
        ++side.SyncCounter;
        ++side.FrameNumber;
    }
    ReleaseHeldPicture(ost);
}

} // namespace kx

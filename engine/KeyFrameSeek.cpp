#include "engine/detail/KeyFrameSeek.h"

#include <algorithm>
#include <memory>

#include "media/FFmpegApi.h"
#include "media/LibHandles.h"

namespace kx {

namespace {

constexpr int64_t FirstBackOffUs = 1000000;
// Audio packets of a time can lie before the video of that time in the file:
// the final landing point is at least this far before the target.
constexpr int64_t AudioMarginUs = 1000000;
// Packets read looking for a key frame before giving up on a landing point.
constexpr int MaxProbePackets = 20000;

int FirstVideoStream(const AVFormatContext* ic) {
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->discard != AVDISCARD_ALL &&
            (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// The DTS of the first key frame of `video` read from here on, when it is
// shown at or before targetTs (both in the stream's time base); NOPTS when
// the stream passes targetTs, ends or errs first.
int64_t KeyFrameDtsUpTo(AVFormatContext* ic, int video, int64_t targetTs) {
    TPacketPtr packet(lav::av_packet_alloc());
    for (int read = 0; packet && read < MaxProbePackets; ++read) {
        if (lav::av_read_frame(ic, packet.get()) < 0)
            return AV_NOPTS_VALUE;
        const AVPacket* p = packet.get();
        const int64_t shown = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        const bool ours = p->stream_index == video && shown != AV_NOPTS_VALUE;
        const bool key = ours && (p->flags & AV_PKT_FLAG_KEY) != 0;
        const int64_t dts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        lav::av_packet_unref(packet.get());
        if (key)
            return shown <= targetTs ? dts : AV_NOPTS_VALUE;
        if (ours && dts > targetTs)
            return AV_NOPTS_VALUE;
    }
    return AV_NOPTS_VALUE;
}

} // namespace

bool SeekToKeyFrameBefore(AVFormatContext* ic, int64_t targetUs) {
    const int video = FirstVideoStream(ic);
    if (video < 0)
        return lav::av_seek_frame(ic, -1, targetUs, AVSEEK_FLAG_BACKWARD) >= 0;
    const AVRational tb = ic->streams[video]->time_base;
    const int64_t fileStartUs = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    const int64_t targetTs = lav::av_rescale_q(targetUs, AV_TIME_BASE_Q, tb);
    for (int64_t backOffUs = 0;; backOffUs = std::max(FirstBackOffUs, backOffUs * 2)) {
        const int64_t landingUs = std::max(fileStartUs, targetUs - backOffUs);
        if (lav::av_seek_frame(ic, -1, landingUs, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        const int64_t keyDts = KeyFrameDtsUpTo(ic, video, targetTs);
        if (keyDts != AV_NOPTS_VALUE) {
            // Every packet of the stream from the landing point on has a DTS
            // up to the key frame's or later: landing there or before it.
            const int64_t marginTs =
                lav::av_rescale_q(targetUs - AudioMarginUs, AV_TIME_BASE_Q, tb);
            return lav::av_seek_frame(ic, video, std::min(keyDts, marginTs),
                                      AVSEEK_FLAG_BACKWARD) >= 0;
        }
        if (landingUs == fileStartUs) // nothing earlier to try: decode from the start
            return lav::av_seek_frame(ic, -1, fileStartUs, AVSEEK_FLAG_BACKWARD) >= 0;
    }
}

} // namespace kx

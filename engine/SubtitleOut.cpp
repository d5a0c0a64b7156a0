// Subtitle output: one decoded subtitle into packets of an output stream.
#include <cstring>

#include "engine/detail/TranscodeTypes.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"

namespace kx {

namespace {
constexpr int SubtitleBufferSize = 1024 * 1024;
} // namespace

void TTranscoder::EncodeSubtitle(TOutputStreamState& ost, TInputStreamState& /*ist*/,
                                 AVSubtitle* subtitle, int64_t packetPtsUs) {
    if (packetPtsUs == AV_NOPTS_VALUE) {
        if (s_.ExitOnError)
            throw FFmpegException("Subtitle packets must have a pts");
        Log(&task_, llError, "Subtitle packets must have a pts");
        return;
    }
    // One buffer per run, made on first use: tasks run side by side.
    if (subtitleBuffer_.empty())
        subtitleBuffer_.resize(SubtitleBufferSize);
    TEncoderSide& side = *ost.Side;
    AVCodecContext* enc = side.Enc;
    const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    const int count = dvb ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        // On the output's time line, like the pictures and samples ("ss" is cut off).
        subtitle->pts = packetPtsUs - s_.StartTimeUs +
                        static_cast<int64_t>(subtitle->start_display_time) * 1000;
        subtitle->end_display_time -= subtitle->start_display_time;
        subtitle->start_display_time = 0;
        const int size =
            lav::avcodec_encode_subtitle(enc, subtitleBuffer_.data(), SubtitleBufferSize, subtitle);
        if (size < 0)
            throw FFmpegException("Subtitle encoding failed");
        AVPacket* pkt = encoded_.get();
        if (lav::av_new_packet(pkt, size) < 0)
            throw FFmpegException("av_mallocz fail");
        std::memcpy(pkt->data, subtitleBuffer_.data(), static_cast<size_t>(size));
        const AVRational tb = side.PacketTimeBase;
        pkt->pts = lav::av_rescale_q(subtitle->pts, AV_TIME_BASE_Q, tb);
        if (dvb) {
            const uint32_t shownMs =
                i == 0 ? subtitle->start_display_time : subtitle->end_display_time;
            pkt->pts += lav::av_rescale_q(shownMs, AVRational{1, 1000}, tb);
        }
        // The muxers of text subtitles write the display time from the duration.
        pkt->duration = lav::av_rescale_q(subtitle->end_display_time, AVRational{1, 1000}, tb);
        pkt->dts = pkt->pts;
        WritePacket(side, pkt);
    }
}

} // namespace kx

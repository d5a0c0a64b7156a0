// Encoded and copied packets to the output files: the encoder's packets,
// the bitstream filter chain of a stream, and interleaved writing.
#include <algorithm>

#include "engine/detail/TranscodeTypes.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace kx {

// Hands a frame (null: the end) to the encoder and writes every packet that
// comes out; the bytes written.
int TTranscoder::SendToEncoder(TEncoderSide& side, AVFrame* frame, const char* failure) {
    AVCodecContext* enc = side.Enc;
    const int sent = lav::avcodec_send_frame(enc, frame);
    if (sent == AVERROR_EOF && frame == nullptr)
        return 0;
    if (sent < 0)
        throw FFmpegException(failure);
    int bytes = 0;
    AVPacket* pkt = encoded_.get();
    for (;;) {
        const int got = lav::avcodec_receive_packet(enc, pkt);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            break;
        if (got < 0)
            throw FFmpegException(failure);
        bytes += pkt->size;
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            // One picture lasts one tick of the encoder's time base (1 / frame rate).
            if (pkt->duration == 0)
                pkt->duration = 1;
            report_.CountVideoBytes(pkt->size);
            NoteCodedPicture(side, pkt);
            WritePassLog(side);
        } else if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
            report_.CountAudioBytes(pkt->size);
        }
        WritePacket(side, pkt);
    }
    return bytes;
}

// What the encoder tells about the picture it coded: quality, type and the
// squared errors of the planes (side data of the packet).
void TTranscoder::NoteCodedPicture(TEncoderSide& side, const AVPacket* pkt) {
    size_t size = 0;
    const uint8_t* stats = lav::av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
    if (stats != nullptr && size >= 5) {
        side.Coded.Quality = static_cast<int>(AV_RL32(stats));
        side.Coded.PictureType = stats[4];
        const int errors = size >= 6 ? stats[5] : 0;
        for (int i = 0; i < std::min(errors, 3); ++i)
            if (size >= static_cast<size_t>(16 + 8 * i))
                side.Coded.Error[i] = AV_RL64(stats + 8 + 8 * i);
    }
    side.CodedPtsUs = pkt->pts != AV_NOPTS_VALUE
                          ? lav::av_rescale_q(pkt->pts, side.PacketTimeBase, AV_TIME_BASE_Q)
                          : AV_NOPTS_VALUE;
}

void TTranscoder::WritePassLog(TEncoderSide& side) {
    if (side.PassLog && side.Enc->stats_out != nullptr)
        std::fputs(side.Enc->stats_out, side.PassLog.get());
}

void TTranscoder::WritePacket(TEncoderSide& side, AVPacket* pkt) {
    pkt->stream_index = side.Stream->index;
    WriteFiltered(side, pkt, 0);
    lav::av_packet_unref(pkt);
}

// The packet through bitstream filter `index` and the ones after it. A filter
// that fails lets the packet pass unchanged (unless "xerror" is set).
void TTranscoder::WriteFiltered(TEncoderSide& side, AVPacket* pkt, size_t index) {
    if (index >= side.Bsfs.size()) {
        InterleavedWrite(side, pkt);
        return;
    }
    AVBSFContext* bsf = side.Bsfs[index].get();
    const auto failed = [&](int code) {
        const std::string message =
            Format("%s failed for stream %d, codec %s", bsf->filter->name, side.Stream->index,
                   side.Open ? side.Enc->codec->name : "copy") +
            ": " + MediaErrorMessage(code);
        if (s_.ExitOnError)
            throw FFmpegException(message);
        Log(&task_, llError, message);
    };
    int ret = lav::av_bsf_send_packet(bsf, pkt);
    if (ret < 0) {
        failed(ret);
        WriteFiltered(side, pkt, index + 1);
        return;
    }
    while (filterPackets_.size() <= index)
        filterPackets_.emplace_back(lav::av_packet_alloc());
    AVPacket* out = filterPackets_[index].get();
    if (out == nullptr)
        throw FFmpegException("av_mallocz fail");
    while ((ret = lav::av_bsf_receive_packet(bsf, out)) >= 0) {
        WriteFiltered(side, out, index + 1);
        lav::av_packet_unref(out);
    }
    if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
        failed(ret);
}

// Muxers refuse a decoding time that does not grow. Rounding into a coarse
// stream time base (AVI counts whole audio frames) or an encoder's final
// packet (FLAC's closing header at the end time) can repeat one: the packet
// moves to the next tick.
void TTranscoder::KeepDtsIncreasing(TEncoderSide& side, AVPacket* pkt) {
    const int flags = side.Output->Context->oformat->flags;
    if (pkt->dts == AV_NOPTS_VALUE || (flags & AVFMT_NOTIMESTAMPS) != 0)
        return;
    if (side.LastMuxDts != AV_NOPTS_VALUE) {
        const int64_t least = side.LastMuxDts + ((flags & AVFMT_TS_NONSTRICT) != 0 ? 0 : 1);
        if (pkt->dts < least) {
            if (pkt->pts != AV_NOPTS_VALUE && pkt->pts >= pkt->dts)
                pkt->pts = std::max(pkt->pts, least);
            pkt->dts = least;
        }
    }
    side.LastMuxDts = pkt->dts;
}

void TTranscoder::InterleavedWrite(TEncoderSide& side, AVPacket* pkt) {
    AVStream* st = side.Stream;
    const AVRational from =
        side.Bsfs.empty() ? side.PacketTimeBase : side.Bsfs.back()->time_base_out;
    pkt->stream_index = st->index;
    lav::av_packet_rescale_ts(pkt, from, st->time_base);
    KeepDtsIncreasing(side, pkt);
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts != AV_NOPTS_VALUE)
        side.EndSec = std::max(side.EndSec, (ts + pkt->duration) * av_q2d(st->time_base));
    const int ret = lav::av_interleaved_write_frame(side.Output->Context, pkt);
    if (ret < 0)
        throw FFmpegException("av_interleaved_write_frame(): " + MediaErrorMessage(ret));
}

void TTranscoder::FlushEncoder(TOutputStreamState& ost) {
    TEncoderSide& side = *ost.Side;
    if (!ost.Encoding || !side.Open || side.Flushed)
        return;
    side.Flushed = true;
    switch (side.Enc->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        audio_.FlushAudioEncoder(ost);
        break;
    case AVMEDIA_TYPE_VIDEO:
        FinishLastPicture(ost);
        SendToEncoder(side, nullptr, "Video encoding failed");
        break;
    default:
        break; // subtitle encoders hold nothing back
    }
}

} // namespace kx

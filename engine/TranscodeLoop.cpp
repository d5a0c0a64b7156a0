// The transcode loop: which input to read next, timestamp correction, the
// recording time, the end of an input (with joining), and the end of the run.
#include <cmath>

#include "engine/detail/TranscodeTypes.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"

namespace kx {

namespace {

// The frame limit ("vframes", "aframes", "dframes") of a media type.
int64_t MaxFramesOf(const TFFmpegSettings& s, int mediaType) {
    switch (mediaType) {
    case AVMEDIA_TYPE_VIDEO:
        return s.MaxFrames[fkVideo];
    case AVMEDIA_TYPE_AUDIO:
        return s.MaxFrames[fkAudio];
    case AVMEDIA_TYPE_DATA:
        return s.MaxFrames[fkData];
    case AVMEDIA_TYPE_SUBTITLE:
        return s.MaxFrames[fkSubtitle];
    default:
        return INT64_MAX;
    }
}

bool ReachedMaxFrames(const TFFmpegSettings& s, const TEncoderSide& side) {
    return side.FrameNumber >= MaxFramesOf(s, side.Enc->codec_type);
}

} // namespace

// Output time of a stream in seconds: where the next picture or sample goes
// for an encoded stream, the end of the last written packet for a copy.
double TTranscoder::StreamTimeSec(const TOutputStreamState& ost) const {
    const TEncoderSide& side = *ost.Side;
    const AVCodecContext* enc = side.Enc;
    if (!ost.Encoding)
        return side.EndSec;
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO)
        return side.SyncCounter * av_q2d(enc->time_base);
    if (enc->codec_type == AVMEDIA_TYPE_AUDIO && enc->sample_rate > 0) {
        const int queued = side.Fifo ? lav::av_audio_fifo_size(side.Fifo.get()) : 0;
        return static_cast<double>(side.SamplesSent + queued) / enc->sample_rate;
    }
    return side.EndSec;
}

void TTranscoder::RunLoop() {
    int current = 0; // the input being read when joining
    for (;;) {
        task_.WaitWhilePaused();
        if (task_.StopRequested())
            break;
        const int file = ChooseInput(current);
        if (file < 0) {
            if (task_.Joining() || noPacketCount_ == 0)
                break;
            for (TInputFileState& input : inputFiles_)
                input.NoPacket = false;
            noPacketCount_ = 0;
            lav::av_usleep(10000);
            continue;
        }
        if (s_.FileSizeLimit > 0) {
            AVIOContext* pb = task_.Output(0).Context->pb;
            if (pb != nullptr && lav::avio_seek(pb, 0, SEEK_CUR) >= s_.FileSizeLimit)
                break;
        }
        const int read = lav::av_read_frame(task_.Input(file).Context, packet_.get());
        if (read == AVERROR(EAGAIN)) {
            inputFiles_[file].NoPacket = true;
            ++noPacketCount_;
            continue;
        }
        if (read < 0) {
            if (read != AVERROR_EOF)
                inputFiles_[file].ReadError = read;
            int next = file;
            if (!EndOfInput(next))
                break;
            current = next;
            continue;
        }
        const bool report = HandlePacket(file);
        lav::av_packet_unref(packet_.get());
        // After a jump the length comes from the data; the fill limit needs
        // it at once, not only at the next report.
        if (report && timesJumped_)
            UpdateLengthFromData();
        if (report)
            report_.ReportIfDue(file);
    }
}

int TTranscoder::ChooseInput(int current) const {
    if (task_.Joining()) {
        for (const TOutputStreamState& ost : outputStreams_)
            if (ost.File == current && ReachedMaxFrames(s_, *ost.Side))
                return -1;
        return current;
    }
    double optsMin = 1e100;
    double iptsMin = 1e100;
    int file = -1;
    for (const TOutputStreamState& ost : outputStreams_) {
        const TInputStreamState& ist = inputStreams_[ost.Source];
        const TInputFileState& input = inputFiles_[ist.File];
        if (ist.PastRecordingTime || input.NoPacket)
            continue;
        const double opts = StreamTimeSec(ost);
        const double ipts = static_cast<double>(ist.PtsUs);
        if (!input.Eof) {
            if (ipts < iptsMin) {
                iptsMin = ipts;
                if (s_.InputSync)
                    file = ist.File;
            }
            if (opts < optsMin) {
                optsMin = opts;
                if (!s_.InputSync)
                    file = ist.File;
            }
        }
        if (ReachedMaxFrames(s_, *ost.Side))
            return -1;
    }
    return file;
}

// One packet read from `file`; false when it must not lead to a progress report.
bool TTranscoder::HandlePacket(int file) {
    AVPacket* pkt = packet_.get();
    for (TInputFileState& input : inputFiles_)
        input.NoPacket = false;
    noPacketCount_ = 0;
    TInputFileState& input = inputFiles_[file];
    if (pkt->stream_index < 0 || pkt->stream_index >= input.StreamCount)
        return true;
    const int index = input.FirstStream + pkt->stream_index;
    TInputStreamState& ist = inputStreams_[index];
    TInputEndWatch::NotePacketReached(input, pkt, ist.Stream);
    if (s_.PacketDump)
        lav::av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt, s_.HexDump ? 1 : 0, ist.Stream);
    if (ist.Free)
        return true;
    FixTimestamps(pkt, ist);
    if (PastRecordingTime(pkt, ist))
        return true;
    if (ProcessPacket(ist, index, pkt) >= 0)
        return true;
    const std::string message =
        Format("Error while decoding stream #%d.%d (%s)", ist.File, ist.Index,
               MediaTypeName(ist.Stream->codecpar->codec_type).c_str());
    if (s_.ExitOnError)
        throw FFmpegException(message);
    if (s_.Verbosity >= 0)
        Log(&task_, llVerbose, message);
    return false;
}

void TTranscoder::FixTimestamps(AVPacket* pkt, TInputStreamState& ist) {
    TInputFile& input = task_.Input(ist.File);
    const AVRational tb = ist.Stream->time_base;
    const int64_t offset = lav::av_rescale_q(input.TimeOffsetUs, AV_TIME_BASE_Q, tb);
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += offset;
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += offset;
    const double scale = ist.Index < MaxStreams ? input.TimeScale[ist.Index] : 0;
    if (scale != 0) {
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts = llrint(pkt->pts * scale);
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts = llrint(pkt->dts * scale);
    }
    FollowTimeJumps(pkt, ist);
}

bool TTranscoder::PastRecordingTime(const AVPacket* pkt, TInputStreamState& ist) {
    if (s_.RecordingTimeUs == INT64_MAX)
        return false;
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts == AV_NOPTS_VALUE)
        return false;
    if (lav::av_compare_ts(ts, ist.Stream->time_base, s_.RecordingTimeUs + s_.StartTimeUs,
                           AV_TIME_BASE_Q) < 0)
        return false;
    ist.PastRecordingTime = true;
    return true;
}

// The end of input `file`. False when the loop ends; when joining, `file`
// becomes the next input.
bool TTranscoder::EndOfInput(int& file) {
    inputFiles_[file].Eof = true;
    inputEnds_.CheckEnd(file);
    if (!task_.Joining())
        return !s_.Shortest;
    // Joining: the encoders are neither flushed nor reopened between inputs.
    // Today's codec contexts cannot be opened a second time, and a fresh
    // encoder would start a new stream whose headers no longer match the
    // file header written at the start; so every encoder runs on, and its
    // fifo, sync counter and frame number carry over to the next input (the
    // records of all inputs share one encoder side). The decoders of this
    // input give out what they hold first.
    for (size_t i = 0; i < inputStreams_.size(); ++i) {
        TInputStreamState& ist = inputStreams_[i];
        if (ist.File != file || !ist.Decoding || ist.Flushed)
            continue;
        ProcessPacket(ist, static_cast<int>(i), nullptr);
        lav::avcodec_flush_buffers(ist.Decoder);
        ist.Flushed = true;
    }
    double endSec = 0;
    for (TOutputStreamState& ost : outputStreams_) {
        if (ost.File != file)
            continue;
        audio_.DrainResampler(ost);
        endSec = std::max(endSec, StreamTimeSec(ost));
        ost.ReportFlag = false;
    }
    if (file + 1 >= task_.InputCount())
        return false;
    ++file;
    TInputFile& next = task_.Input(file);
    next.TimeOffsetUs += llrint(endSec * 1e6);
    if (s_.Verbosity > 0)
        LogFmt(&task_, llVerbose, "Joining input #%d at %0.3f s", file, endSec);
    return true;
}

// After the loop: the decoders and encoders give out what they hold, the
// trailers are written and the final report is made.
void TTranscoder::FinishOutputs() {
    for (size_t i = 0; i < inputStreams_.size(); ++i) {
        TInputStreamState& ist = inputStreams_[i];
        if (!ist.Decoding || ist.Flushed)
            continue;
        ProcessPacket(ist, static_cast<int>(i), nullptr);
        ist.Flushed = true;
    }
    for (TOutputStreamState& ost : outputStreams_)
        audio_.DrainResampler(ost);
    for (TOutputStreamState& ost : outputStreams_)
        FlushEncoder(ost);
    // Headers alone are no conversion; the failure leaves no output behind.
    if (!task_.StopRequested() && WroteNoMedia())
        throw FFmpegException("no audio or video could be decoded");
    const int entries = task_.Joining() ? std::min(1, task_.OutputCount()) : task_.OutputCount();
    for (int j = 0; j < entries; ++j) {
        const int ret = lav::av_write_trailer(task_.Output(j).Context);
        if (ret < 0)
            throw FFmpegException(MediaErrorText("av_write_trailer()", ret));
    }
    if (timesJumped_)
        UpdateLengthFromData();
    report_.Report(true, -1);
}

} // namespace kx

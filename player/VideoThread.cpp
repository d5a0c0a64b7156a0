// The video thread: decodes pictures, passes them through a filter graph that
// gives planar YUV 4:2:0, lets the hook draw on them and queues them into the
// two picture slots with the time they are due.
#include <pthread.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"
#include "player/detail/Playback.h"

namespace kx::player {

namespace {

// The filter graph and its two ends; Width, Height and PixelFormat record the frame it was built
// for, so DecodeLoop rebuilds it when a decoded frame differs, and the start value -1 forces a
// build for the first frame. Freeing the graph also frees Source and Sink.
struct TVideoGraph {
    AVFilterGraph* Graph = nullptr;
    AVFilterContext* Source = nullptr;
    AVFilterContext* Sink = nullptr;
    int Width = 0, Height = 0, PixelFormat = -1;

    ~TVideoGraph() { lav::avfilter_graph_free(&Graph); }
};

// The filters between decoder and slots: the configured ones, and a scaler
// that makes a picture smaller than 2 x 2 at least that big.
std::string FilterDescription(TPlaybackState* pb, const AVFrame* frame) {
    std::string description = pb->Player->Settings.VideoFilters;
    if (frame->width < 2 || frame->height < 2) {
        if (!description.empty())
            description += ",";
        // The comma inside max is escaped so the parser does not take it as a filter separator; a
        // 1 x 1 picture becomes 2 x 2, a 1 x 300 one 2 x 300.
        description += "scale=w=max(2\\,iw):h=max(2\\,ih)";
    }
    return description;
}

// Without configured filters the source feeds the sink directly. Otherwise the description's open
// input is joined to the source under the label in and its open output to the sink under out; both
// lists are freed whatever parsing left in them, and a failed allocation gives ENOMEM.
int LinkFilters(TVideoGraph& g, const std::string& description) {
    if (description.empty())
        return lav::avfilter_link(g.Source, 0, g.Sink, 0);
    AVFilterInOut* outputs = lav::avfilter_inout_alloc();
    AVFilterInOut* inputs = lav::avfilter_inout_alloc();
    int ret = AVERROR(ENOMEM);
    if (outputs != nullptr && inputs != nullptr) {
        outputs->name = lav::av_strdup("in");
        outputs->filter_ctx = g.Source;
        inputs->name = lav::av_strdup("out");
        inputs->filter_ctx = g.Sink;
        ret =
            lav::avfilter_graph_parse_ptr(g.Graph, description.c_str(), &inputs, &outputs, nullptr);
    }
    lav::avfilter_inout_free(&inputs);
    lav::avfilter_inout_free(&outputs);
    return ret;
}

bool ConfigureGraph(TPlaybackState* pb, TVideoGraph& g, const AVFrame* frame) {
    // Freeing the old graph first also frees the old Source and Sink contexts before new ones are
    // made.
    lav::avfilter_graph_free(&g.Graph);
    g.Graph = lav::avfilter_graph_alloc();
    if (g.Graph == nullptr)
        return false;
    // Scalers the graph inserts on its own use the player's scaler flags.
    g.Graph->scale_sws_opts =
        lav::av_strdup(Format("flags=%d", pb->Player->Settings.SwsFlags).c_str());
    const AVRational tb = pb->VideoStream->time_base;
    AVRational sar = frame->sample_aspect_ratio;
    // A zero or negative denominator is passed as 0/1, the unknown aspect ratio.
    if (sar.den <= 0)
        sar = AVRational{0, 1};
    const std::string args =
        Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
               frame->height, frame->format, tb.num, tb.den, sar.num, sar.den);
    int ret = lav::avfilter_graph_create_filter(&g.Source, lav::avfilter_get_by_name("buffer"),
                                                "src", args.c_str(), nullptr, g.Graph);
    if (ret >= 0)
        ret = lav::avfilter_graph_create_filter(&g.Sink, lav::avfilter_get_by_name("buffersink"),
                                                "out", nullptr, nullptr, g.Graph);
    // The sink accepts only planar YUV 4:2:0, so the graph converts any other format; the picture
    // slots and the subtitle blend rely on that layout.
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P};
    if (ret >= 0)
        ret = lav::av_opt_set_bin(g.Sink, "pix_fmts", reinterpret_cast<const uint8_t*>(formats),
                                  sizeof(formats), AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0)
        ret = LinkFilters(g, FilterDescription(pb, frame));
    if (ret >= 0)
        ret = lav::avfilter_graph_config(g.Graph, nullptr);
    // Any failing step ends here, and the caller then stops the video thread.
    if (ret < 0) {
        pb->Player->LogError(Format("%s: cannot set up the video filters", pb->FileName.c_str()),
                             false);
        return false;
    }
    // Recorded only on success, for the rebuild check in DecodeLoop.
    g.Width = frame->width;
    g.Height = frame->height;
    g.PixelFormat = frame->format;
    return true;
}

// After a seek: pictures still queued are dropped by the refresh, and the
// timing starts over.
void FlushPictures(TPlaybackState* pb) {
    // Waiting with PictMutex released lets the refresh empty the slots; only then are the timing
    // fields reset, so no queued picture is timed against them.
    lav::avcodec_flush_buffers(pb->VideoCodec);
    std::unique_lock lock(pb->PictMutex);
    for (TQueuedPicture& slot : pb->Pict)
        slot.TargetTimeSec = 0;
    pb->PictCond.wait(lock, [pb] { return pb->PictSize == 0 || pb->AbortRequest; });
    pb->CurrentPos = -1;
    // The NOPTS value makes the next pts difference far over 10 s, so ComputeTargetTimeLocked
    // falls back to FrameLastDelay, here 0: the first picture after the seek is due at once, at
    // the FrameTimer set below.
    pb->FrameLastPts = static_cast<double>(AV_NOPTS_VALUE);
    pb->FrameLastDelay = 0;
    pb->FrameTimer = NowSec();
    // Frame skipping starts over; a ratio of 1 passes every picture.
    pb->SkipRatio = 1;
    pb->SkipCounter = 0;
    pb->PictureAfterFlush = true;
}

// 1 with a picture in `frame`, 0 with nothing to show, -1 when stopped.
int GetVideoFrame(TPlaybackState* pb, AVFrame* frame, AVPacket* packet, bool& draining) {
    // Takes a ready picture first and reads the queue only when the decoder has none, so one
    // packet can give several pictures.
    for (;;) {
        const int ret = lav::avcodec_receive_frame(pb->VideoCodec, frame);
        if (ret == 0) {
            frame->pts = frame->best_effort_timestamp;
            std::lock_guard lock(pb->PictMutex);
            // Each picture adds 1 and passes once the counter reaches SkipRatio: with a ratio of 2
            // the first is dropped (1 < 2), the second passes and the counter returns to 0, so
            // every second one is shown. Subtracting at least 1 keeps a ratio below 1 from letting
            // the counter grow.
            pb->SkipCounter += 1;
            if (pb->SkipCounter >= pb->SkipRatio) {
                pb->SkipCounter -= std::max(pb->SkipRatio, 1.0);
                return 1;
            }
            lav::av_frame_unref(frame);
            return 0;
        }
        // An EOF while not draining falls through to read the queue, where the next flush restarts
        // the decoder.
        if (ret == AVERROR_EOF && draining) {
            draining = false;
            pb->VideoDrained = true;
            if (!pb->EndReported)
                pb->Player->DoPosition(pb); // lets the end be noticed
            return 0;
        }
        TPacketQueue::TKind kind;
        if (pb->VideoQueue.Get(packet, kind, true) < 0)
            return -1;
        // A flush returns 0 so DecodeLoop rechecks pause and abort before decoding pictures of the
        // new position.
        if (kind == TPacketQueue::pkFlush) {
            FlushPictures(pb);
            draining = false;
            pb->VideoDrained = false;
            return 0;
        }
        // End of file: a null packet puts the decoder in draining mode, and the loop goes back to
        // collect what it still holds.
        if (kind == TPacketQueue::pkEmpty) {
            lav::avcodec_send_packet(pb->VideoCodec, nullptr);
            draining = true;
            continue;
        }
        lav::avcodec_send_packet(pb->VideoCodec, packet); // a broken packet is skipped
        lav::av_packet_unref(packet);
    }
}

// The hook draws on a 24-bit copy of the picture; the copy goes back into
// the picture only when it still has the picture's size.
void RunHook(TPlaybackState* pb, AVFrame* picture, double ptsSec) {
    TCustomPlayer* player = pb->Player;
    TBitmapConverter& c = player->HookConverter();
    if (!ConvertToBitmap(c, picture->data, picture->linesize, picture->format, picture->height,
                         picture->width)) {
        Log(player, llError, "Cannot initialize the toRGB conversion context");
        return;
    }
    // The hook gets the time from the stream's start in microseconds: 12.5 s with a start of
    // 1000000 gives 11500000.
    const int64_t ptsUs = std::llround(ptsSec * 1e6) - pb->StartTimeUs;
    // A hook answering false, or a converter without a destination buffer, leaves the picture as
    // decoded.
    if (!player->RaiseHook(c.Bitmap, ptsUs) || c.DestData[0] == nullptr)
        return;
    const TBitmap24& bitmap = *c.Bitmap;
    // Copied row by row at the buffer's own stride DestLinesize, 3 bytes a pixel.
    for (int row = 0; row < bitmap.Height(); ++row)
        std::memcpy(c.DestData[0] + static_cast<ptrdiff_t>(row) * c.DestLinesize[0],
                    bitmap.ScanLine(row), static_cast<size_t>(bitmap.Width()) * 3);
    // A cached scaler turns BGR24 back into the picture's format at the same size, rebuilt only
    // when these parameters change.
    pb->HookBackScaler = lav::sws_getCachedContext(
        pb->HookBackScaler, picture->width, picture->height, AV_PIX_FMT_BGR24, picture->width,
        picture->height, static_cast<AVPixelFormat>(picture->format), SWS_BICUBIC, nullptr, nullptr,
        nullptr);
    // The picture's buffers may be shared, so writing needs a writable copy first.
    if (pb->HookBackScaler == nullptr || lav::av_frame_make_writable(picture) < 0) {
        Log(player, llError, "Cannot initialize the fromRGB conversion context");
        return;
    }
    lav::sws_scale(pb->HookBackScaler, c.DestData, c.DestLinesize, 0, picture->height,
                   picture->data, picture->linesize);
}

// When the picture is due: one frame interval after the last, shortened or
// stretched when the video is behind or ahead of the audio. PictMutex held.
double ComputeTargetTimeLocked(TPlaybackState* pb, double ptsSec) {
    // Example: pts 1.00 after 0.96 gives a delay of 0.04, kept as FrameLastDelay; a step back or a
    // jump of 10 s or more reuses the last good delay.
    double delay = ptsSec - pb->FrameLastPts;
    if (delay <= 0 || delay >= 10.0)
        delay = pb->FrameLastDelay;
    else
        pb->FrameLastDelay = delay;
    pb->FrameLastPts = ptsSec;
    // With a delay of 0.04 the threshold is 0.04, so video 0.06 s behind the audio is due at once
    // (delay 0) and video 0.05 s ahead waits 0.08; differences of 10 s or more are left alone.
    if (pb->SyncType == stAudioMaster && pb->AudioStream != nullptr) {
        const double diff = VideoClockSecLocked(pb) - AudioClockSec(pb);
        if (std::fabs(diff) < kNoSyncThresholdSec) {
            const double threshold = std::max(kSyncThresholdSec, delay);
            if (diff <= -threshold)
                delay = 0;
            else if (diff >= threshold)
                delay = 2 * delay;
        }
    }
    // Targets accumulate on FrameTimer, so they follow the schedule rather than when each picture
    // finished decoding.
    pb->FrameTimer += delay;
    return pb->FrameTimer;
}

int QueuePicture(TPlaybackState* pb, AVFrame* picture, double ptsSec, bool showWhilePaused) {
    // The hook runs before PictMutex is taken, so a slow hook keeps the slots unlocked.
    if (pb->Player->HookWanted())
        RunHook(pb, picture, ptsSec);
    std::unique_lock lock(pb->PictMutex);
    // Both slots full with no refresh pending lowers SkipRatio by 5 percent, down to 0.95: 1
    // becomes 0.95, 2 becomes 1.9.
    if (pb->PictSize >= kPictureSlots && !pb->RefreshPending)
        pb->SkipRatio = std::max(1.0 - kFrameSkipFactor, pb->SkipRatio * (1.0 - kFrameSkipFactor));
    // Blocks until a slot is free; abort wakes it and ends the thread.
    pb->PictCond.wait(lock, [pb] { return pb->PictSize < kPictureSlots || pb->AbortRequest; });
    if (pb->AbortRequest)
        return -1;
    TQueuedPicture& slot = pb->Pict[pb->PictWIndex];
    if (slot.Frame == nullptr)
        slot.Frame = lav::av_frame_alloc();
    if (slot.Frame == nullptr)
        return -1;
    // The slot's old picture is released and the new reference moved in, leaving picture empty for
    // the next decode.
    lav::av_frame_unref(slot.Frame);
    lav::av_frame_move_ref(slot.Frame, picture);
    slot.Uploaded = false;
    slot.ShowWhilePaused = showWhilePaused;
    slot.PtsSec = ptsSec;
    slot.Pos = slot.Frame->pkt_pos;
    slot.TargetTimeSec = ComputeTargetTimeLocked(pb, ptsSec);
    pb->PictWIndex = (pb->PictWIndex + 1) % kPictureSlots;
    ++pb->PictSize;
    return 0;
}

// The video clock follows the pictures: a picture's own time when it has
// one, else the clock advanced by one frame interval (and half of one per
// repeated field).
int OutputPicture(TPlaybackState* pb, AVFrame* picture, double ptsSec, bool showWhilePaused) {
    {
        // A pts of 0 counts as none, since HandlePicture maps a missing pts to 0, and the picture
        // takes the running clock; with FrameDurationSec 0.04 and repeat_pict 1 the clock then
        // advances 0.06.
        std::lock_guard lock(pb->PictMutex);
        if (ptsSec != 0)
            pb->VideoClock = ptsSec;
        else
            ptsSec = pb->VideoClock;
        pb->VideoClock += pb->FrameDurationSec * (1.0 + picture->repeat_pict * 0.5);
    }
    return QueuePicture(pb, picture, ptsSec, showWhilePaused);
}

// One filtered picture: 0 when handled or dropped, -1 when the thread must stop.
int HandlePicture(TPlaybackState* pb, AVFrame* picture, AVRational timeBase) {
    // With FrameDurationSec 0.04 and a target of 10.0, pts 9.97 is dropped (9.99 < 10) and 9.98
    // kept, so a picture within half a frame of the target counts; pictures without pts are never
    // dropped here.
    const double ptsSec = picture->pts == AV_NOPTS_VALUE ? 0 : picture->pts * av_q2d(timeBase);
    if (picture->pts != AV_NOPTS_VALUE && ptsSec + pb->FrameDurationSec / 2 < pb->SeekTargetSec) {
        lav::av_frame_unref(picture); // decoded on the way to the seek target
        return 0;
    }
    // Taken before the flags below are cleared, so the first picture after a seek is still marked
    // to show while paused.
    const bool showWhilePaused = pb->PausedAtSeek || pb->FirstPictures != 0;
    // The first picture after a flush ends the paused-at-seek state when one picture was asked
    // for.
    if (pb->ShowNextAfterSeek && pb->PictureAfterFlush) {
        pb->ShowNextAfterSeek = false;
        pb->PausedAtSeek = false;
    }
    if (OutputPicture(pb, picture, ptsSec, showWhilePaused) < 0)
        return -1;
    TCustomPlayer* player = pb->Player;
    player->FrameReady().Set();
    // A new picture means playback goes on, so the end can be reported again later.
    pb->EndReported = false;
    // Seeking is cleared, under SeekMutex, only if no newer seek request is waiting.
    if (player->Seeking()) {
        std::lock_guard lock(pb->SeekMutex);
        if (!pb->SeekRequest)
            player->Seeking() = false;
    }
    // From 1, the first queued picture makes it 2; it returns to 0 and the player pauses.
    if (pb->FirstPictures != 0 && ++pb->FirstPictures > 1) {
        pb->FirstPictures = 0;
        player->SetState(psPause);
    }
    return 0;
}

bool WaitWhilePaused(TPlaybackState* pb) {
    // Polls every 10 ms; decoding goes on while paused when a seek or a paused start still needs
    // its picture.
    while (pb->Paused && !pb->AbortRequest && !pb->PausedAtSeek && pb->FirstPictures == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !pb->AbortRequest;
}

void DecodeLoop(TPlaybackState* pb, AVFrame* frame, AVFrame* filtered, AVPacket* packet) {
    TVideoGraph graph;
    bool draining = false;
    while (WaitWhilePaused(pb)) {
        const int got = GetVideoFrame(pb, frame, packet, draining);
        if (got < 0)
            return;
        if (got == 0)
            continue;
        // A null Graph means not built yet; a size or format change rebuilds it, and a failed
        // build ends the thread.
        if (graph.Graph == nullptr || frame->width != graph.Width ||
            frame->height != graph.Height || frame->format != graph.PixelFormat) {
            if (!ConfigureGraph(pb, graph, frame))
                return;
        }
        // The source takes over the frame's reference, leaving frame empty for the next receive.
        if (lav::av_buffersrc_add_frame(graph.Source, frame) < 0)
            return;
        // Filtered pts are in the sink's time base, which the filters may change.
        const AVRational timeBase = lav::av_buffersink_get_time_base(graph.Sink);
        // Pulls every picture the graph has ready; once it needs more input it returns an error
        // and the loop goes back to decoding.
        while (lav::av_buffersink_get_frame(graph.Sink, filtered) >= 0)
            if (HandlePicture(pb, filtered, timeBase) < 0)
                return;
    }
}

} // namespace

void VideoThreadBody(TPlaybackState* pb) {
    pthread_setname_np(pthread_self(), "play/video");
    // Waits in 50 ms steps for the playback to be announced, checking for abort between steps.
    while (!pb->Started.WaitFor(50))
        if (pb->AbortRequest)
            return;
    AVFrame* frame = lav::av_frame_alloc();
    AVFrame* filtered = lav::av_frame_alloc();
    AVPacket* packet = lav::av_packet_alloc();
    // If any allocation failed the thread ends without decoding; the frees below accept null.
    if (frame != nullptr && filtered != nullptr && packet != nullptr)
        DecodeLoop(pb, frame, filtered, packet);
    lav::av_frame_free(&frame);
    lav::av_frame_free(&filtered);
    lav::av_packet_free(&packet);
}

} // namespace kx::player

// Subtitles: the subtitle thread decodes bitmap subtitles into four slots
// (palettes turned into YUV with alpha), and the display blends the current
// one into the picture before it is shown.
#include <pthread.h>

#include <chrono>
#include <thread>

#include "player/detail/Playback.h"

namespace kx::player {

namespace {

// A palette entry, alpha-R-G-B from the high byte down, as alpha-Y-U-V
// (studio-range BT.601 in 10-bit fixed point).
uint32_t ArgbToAyuv(uint32_t argb) {
    // Worked example, opaque white: y = (881 * 255 + 0x4200) >> 10 = 235, and u and v both come
    // out at 128, studio-range white with neutral chroma; 0x4200 is the luma offset 16 plus half a
    // unit for rounding.
    const int a = static_cast<int>(argb >> 24);
    const int r = static_cast<int>((argb >> 16) & 0xFF);
    const int g = static_cast<int>((argb >> 8) & 0xFF);
    const int b = static_cast<int>(argb & 0xFF);
    const int y = (263 * r + 517 * g + 101 * b + 0x4200) >> 10;
    const int u = ((-152 * r - 298 * g + 450 * b + 511) >> 10) + 128;
    const int v = ((450 * r - 377 * g - 74 * b + 511) >> 10) + 128;
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(y & 0xFF) << 16) |
           (static_cast<uint32_t>(u & 0xFF) << 8) | static_cast<uint32_t>(v & 0xFF);
}

// Rewrites each bitmap rectangle's palette in place, once per decoded subtitle, so the blend reads
// alpha, Y, U and V straight from the palette; text rectangles and ones without a palette are left
// alone.
void ConvertPalettes(AVSubtitle& sub) {
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        AVSubtitleRect* rect = sub.rects[i];
        if (rect->type != SUBTITLE_BITMAP || rect->data[1] == nullptr)
            continue;
        auto* palette = reinterpret_cast<uint32_t*>(rect->data[1]);
        for (int c = 0; c < rect->nb_colors; ++c)
            palette[c] = ArgbToAyuv(palette[c]);
    }
}

// Linear blend with alpha in 0..255: 0 keeps old and 255 gives value; old 100, value 200, alpha
// 128 gives 38300 / 255 = 150.
uint8_t Mix(int old, int value, int alpha) {
    return static_cast<uint8_t>((old * (255 - alpha) + value * alpha) / 255);
}

// Blends one bitmap rectangle, clipped to the picture: luma per pixel, chroma
// per 2 x 2 block with the block's mean alpha and chroma.
void BlendRect(AVFrame* picture, const AVSubtitleRect* rect) {
    // The bitmap's bytes are palette indices; the picture is taken as planar with chroma at half
    // size both ways, as the video graph's 4:2:0 output is.
    const auto* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
    // Clipping to the picture: a rectangle at x = -10, 30 wide, on a 20-wide picture covers
    // columns 0..19 only.
    const int x0 = std::max(rect->x, 0), y0 = std::max(rect->y, 0);
    const int x1 = std::min(rect->x + rect->w, picture->width);
    const int y1 = std::min(rect->y + rect->h, picture->height);
    // Maps picture coordinates back into the bitmap, whose rows are linesize[0] bytes apart.
    auto pixel = [&](int x, int y) {
        return palette[rect->data[0][(y - rect->y) * rect->linesize[0] + (x - rect->x)]];
    };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = pixel(x, y);
            uint8_t& luma = picture->data[0][y * picture->linesize[0] + x];
            luma = Mix(luma, (p >> 16) & 0xFF, static_cast<int>(p >> 24));
        }
    // Starts at the chroma block holding y0, so a first row of 3 uses block 1 but only its row 3.
    for (int cy = y0 / 2; cy * 2 < y1; ++cy)
        for (int cx = x0 / 2; cx * 2 < x1; ++cx) {
            int alpha = 0, u = 0, v = 0, count = 0;
            for (int y = std::max(cy * 2, y0); y < std::min(cy * 2 + 2, y1); ++y)
                for (int x = std::max(cx * 2, x0); x < std::min(cx * 2 + 2, x1); ++x) {
                    const uint32_t p = pixel(x, y);
                    alpha += static_cast<int>(p >> 24);
                    u += static_cast<int>((p >> 8) & 0xFF);
                    v += static_cast<int>(p & 0xFF);
                    ++count;
                }
            if (count == 0)
                continue;
            uint8_t& cb = picture->data[1][cy * picture->linesize[1] + cx];
            uint8_t& cr = picture->data[2][cy * picture->linesize[2] + cx];
            // Dividing by 4 rather than count weakens edge blocks: two opaque pixels of four give
            // a = 510 / 4 = 127, while U and V are the mean of the covered pixels only.
            const int a = alpha / 4; // uncovered pixels of the block count as clear
            cb = Mix(cb, u / count, a);
            cr = Mix(cr, v / count, a);
        }
}

// Waits for a free slot before decoding, so a decoded subtitle never has to be dropped. Returns
// false only on abort; a decode error, no output or a non-bitmap subtitle (format other than 0)
// skips the packet and returns true.
bool DecodeInto(TPlaybackState* pb, AVPacket* packet) {
    {
        std::unique_lock lock(pb->SubMutex);
        pb->SubCond.wait(lock, [pb] { return pb->SubSize < kSubtitleSlots || pb->AbortRequest; });
        if (pb->AbortRequest)
            return false;
    }
    // A packet without pts is filed at time 0.
    const double ptsSec =
        packet->pts == AV_NOPTS_VALUE ? 0 : packet->pts * av_q2d(pb->SubtitleStream->time_base);
    AVSubtitle sub{};
    int got = 0;
    if (lav::avcodec_decode_subtitle2(pb->SubtitleCodec, &sub, &got, packet) < 0 || !got)
        return true;
    if (sub.format != 0) {
        lav::avsubtitle_free(&sub);
        return true;
    }
    ConvertPalettes(sub);
    // The slot is filled under SubMutex so BlendSubtitles never sees it half written; the write
    // index wraps over the four slots.
    std::lock_guard lock(pb->SubMutex);
    TQueuedSubtitle& slot = pb->Subs[pb->SubWIndex];
    slot.PtsSec = ptsSec;
    slot.Sub = sub;
    slot.Valid = true;
    pb->SubWIndex = (pb->SubWIndex + 1) % kSubtitleSlots;
    ++pb->SubSize;
    return true;
}

} // namespace

// Feeds subtitle packets to DecodeInto until the queue aborts. While paused it polls every 10 ms
// unless the pause is a seek's; a flush entry resets the decoder, and end-of-file entries are just
// released.
void SubtitleThreadBody(TPlaybackState* pb) {
    pthread_setname_np(pthread_self(), "play/subtitle");
    AVPacket* packet = lav::av_packet_alloc();
    while (packet != nullptr && !pb->AbortRequest) {
        while (pb->Paused && !pb->AbortRequest && !pb->PausedAtSeek)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        TPacketQueue::TKind kind;
        if (pb->SubtitleQueue.Get(packet, kind, true) < 0)
            break;
        if (kind == TPacketQueue::pkFlush)
            lav::avcodec_flush_buffers(pb->SubtitleCodec);
        else if (kind == TPacketQueue::pkData && !DecodeInto(pb, packet))
            break;
        lav::av_packet_unref(packet);
    }
    lav::av_packet_free(&packet);
}

// Blends the subtitle due at `ptsSec` into the picture (play thread).
void BlendSubtitles(TPlaybackState* pb, AVFrame* picture, double ptsSec) {
    // Only the oldest queued subtitle is considered; it is drawn once the picture's time reaches
    // its pts plus start_display_time in milliseconds, so pts 12.0 with 500 shows from 12.5.
    std::lock_guard lock(pb->SubMutex);
    if (pb->SubSize == 0)
        return;
    const TQueuedSubtitle& slot = pb->Subs[pb->SubRIndex];
    if (ptsSec < slot.PtsSec + slot.Sub.start_display_time / 1000.0)
        return;
    // The picture's buffers may be shared with other references, so it is made writable (copied if
    // needed) first; on failure the picture goes out without subtitles.
    if (lav::av_frame_make_writable(picture) < 0)
        return;
    for (unsigned i = 0; i < slot.Sub.num_rects; ++i)
        if (slot.Sub.rects[i]->type == SUBTITLE_BITMAP)
            BlendRect(picture, slot.Sub.rects[i]);
}

// Frees every queued subtitle; SubMutex held (or no other thread left).
void FreeSubtitles(TPlaybackState* pb) {
    // Valid keeps avsubtitle_free from running on a slot that was never filled.
    for (TQueuedSubtitle& slot : pb->Subs) {
        if (slot.Valid)
            lav::avsubtitle_free(&slot.Sub);
        slot.Valid = false;
    }
    // With the indices reset, the next decoded subtitle goes to slot 0.
    pb->SubSize = pb->SubRIndex = pb->SubWIndex = 0;
}

} // namespace kx::player

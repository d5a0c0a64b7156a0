// The picture side on the play thread: the refresh that shows due pictures
// and drops late ones, the SDL window, renderer and slot textures, fitting
// the picture into the surface, and the waveform of files without video.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "media/FFmpegLogger.h"
#include "player/detail/Playback.h"

namespace kx::player {

namespace {

// Base of the block of SDL user event types, registered once; each TUserEvent value is an offset
// from it.
uint32_t gUserEventBase = 0;
std::once_flag gUserEventsOnce;

// The caller holds PictMutex. Advances the read index (wrapping at kPictureSlots), lowers the
// count and wakes every waiter on PictCond, since a slot is free again.
void ReleaseSlotLocked(TPlaybackState* pb) {
    pb->PictRIndex = (pb->PictRIndex + 1) % kPictureSlots;
    --pb->PictSize;
    pb->PictCond.notify_all();
}

// Width and height the picture takes in the surface, centred.
SDL_Rect FitPicture(TPlaybackState* pb, AVRational sar, int width, int height) {
    // A positive setting is used as the aspect as is. A negative one takes the surface's own
    // aspect. Zero takes the sample aspect times width/height, with an unknown sample aspect taken
    // as 1. Example: 720x576 with a sample aspect of 16:15 gives 1.333; in a 1280x720 surface that
    // is 960x720 at x 160. In a 640x720 surface the width overflows, so the picture becomes
    // 640x480 at y 120.
    const float setting = pb->Player->AspectRatio();
    double aspect = 0;
    if (setting > 0) {
        aspect = setting;
    } else if (setting < 0 && pb->SurfaceHeight > 0) {
        aspect = static_cast<double>(pb->SurfaceWidth) / pb->SurfaceHeight;
    } else {
        aspect = sar.num == 0 || sar.den == 0 ? 0 : av_q2d(sar);
        if (aspect <= 0)
            aspect = 1;
        aspect *= static_cast<double>(width) / height;
    }
    SDL_Rect rect{};
    rect.h = pb->SurfaceHeight;
    // Clearing the low bit keeps the fitted width and height even.
    rect.w = static_cast<int>(std::lrint(rect.h * aspect)) & ~1;
    if (rect.w > pb->SurfaceWidth) {
        rect.w = pb->SurfaceWidth;
        rect.h = static_cast<int>(std::lrint(rect.w / aspect)) & ~1;
    }
    rect.x = (pb->SurfaceWidth - rect.w) / 2;
    rect.y = (pb->SurfaceHeight - rect.h) / 2;
    return rect;
}

// A texture of the picture's size for the slot (made anew when the size changed).
bool EnsureTexture(TPlaybackState* pb, TQueuedPicture& slot, const AVFrame* frame) {
    // Sizes are rounded down to even (721 becomes 720), matching the half-size chroma planes of
    // IYUV.
    const int width = frame->width & ~1;
    const int height = frame->height & ~1;
    // A texture of the same size is reused; any other size is destroyed and made anew.
    if (slot.Texture != nullptr && slot.TextureWidth == width && slot.TextureHeight == height)
        return true;
    if (slot.Texture != nullptr)
        lav::SDL_DestroyTexture(slot.Texture);
    slot.Texture = lav::SDL_CreateTexture(pb->Renderer, SDL_PIXELFORMAT_IYUV,
                                          SDL_TEXTUREACCESS_STREAMING, width, height);
    slot.TextureWidth = width;
    slot.TextureHeight = height;
    // A new texture holds nothing yet, so UploadSlot must upload into it again.
    slot.Uploaded = false;
    // False when SDL could not create the texture; the slot then keeps the new size with no
    // texture.
    return slot.Texture != nullptr;
}

void UpdateTexture(TQueuedPicture& slot, const AVFrame* frame) {
    // Copies all three planes into the whole texture. The sample aspect is stored with it, so that
    // FitPicture uses the aspect of what the texture holds.
    lav::SDL_UpdateYUVTexture(slot.Texture, nullptr, frame->data[0], frame->linesize[0],
                              frame->data[1], frame->linesize[1], frame->data[2],
                              frame->linesize[2]);
    slot.TextureSar = frame->sample_aspect_ratio;
}

// Puts the slot's picture into its texture.
bool UploadSlot(TPlaybackState* pb, TQueuedPicture& slot) {
    // The picture is uploaded once per slot content. Later presents of the same slot only copy the
    // texture.
    AVFrame* frame = slot.Frame;
    if (!EnsureTexture(pb, slot, frame))
        return false;
    if (!slot.Uploaded) {
        // Blending may give the frame new buffers; the current-frame copy
        // reads the frame's fields under the same lock.
        if (pb->SubtitleStream != nullptr) {
            std::lock_guard pict(pb->PictMutex);
            BlendSubtitles(pb, frame, slot.PtsSec);
        }
        UpdateTexture(slot, frame);
        slot.Uploaded = true;
    }
    return true;
}

// Clears to black so the bars around a fitted picture are black, then copies the texture into the
// fitted rectangle and presents.
void PresentSlot(TPlaybackState* pb, TQueuedPicture& slot) {
    if (pb->Renderer == nullptr || slot.Texture == nullptr)
        return;
    const SDL_Rect rect = FitPicture(pb, slot.TextureSar, slot.TextureWidth, slot.TextureHeight);
    lav::SDL_SetRenderDrawColor(pb->Renderer, 0, 0, 0, 255);
    lav::SDL_RenderClear(pb->Renderer);
    lav::SDL_RenderCopy(pb->Renderer, slot.Texture, nullptr, &rect);
    PresentSurface(pb);
}

// Draws the picture last shown again after the surface was made anew (its
// textures went with the old renderer). The slot's texture then holds that
// picture, not the slot's own, until the slot is shown.
void RedrawShown(TPlaybackState* pb, TQueuedPicture& slot) {
    // Nothing is drawn when no picture was shown yet, when the shown frame has no data, or when no
    // texture can be made.
    const AVFrame* shown = pb->ShownFrame;
    if (shown == nullptr || shown->data[0] == nullptr || !EnsureTexture(pb, slot, shown))
        return;
    UpdateTexture(slot, shown);
    // The texture now holds the shown picture, so the slot's own picture must be uploaded when the
    // slot comes up.
    slot.Uploaded = false;
    PresentSlot(pb, slot);
}

// Draws the picture of the slot at the read index. The video thread leaves
// a queued slot alone, so its frame is read without the lock.
void DisplaySlot(TPlaybackState* pb, int index) {
    // The surface is opened lazily on first draw; nothing is drawn when it could not be opened.
    if (pb->Player->DisableDisplay)
        return;
    if (pb->Renderer == nullptr)
        OpenVideoSurface(pb, false);
    TQueuedPicture& slot = pb->Pict[index];
    if (pb->Renderer != nullptr && UploadSlot(pb, slot))
        PresentSlot(pb, slot);
}

// The start in the sample ring of the samples the device plays now.
int WaveStart(TPlaybackState* pb, int channels, int width) {
    // While paused, the start of the last drawn waveform is kept, so the picture stands still.
    if (pb->Paused)
        return pb->LastWaveStart;
    int delay = 0;
    {
        std::lock_guard lock(pb->AudioClockMutex);
        // Bytes still waiting in AudioBuffer, divided by 2 bytes per sample and the channel count,
        // give sample frames.
        delay = (pb->AudioBufferSize - pb->AudioBufferIndex) / (2 * channels);
    }
    // Frames the device has played since the last fill are taken off. Example: at 48000 Hz, 10 ms
    // after the fill, that is 480 frames.
    const int64_t lastFill = pb->Player->LastAudioFillUs().load();
    if (lastFill != 0)
        delay -=
            static_cast<int>(pb->DeviceRate * (lav::av_gettime_relative() - lastFill) / 1000000);
    // At least one screen width of samples lies between the start and the newest sample in the
    // ring.
    delay = std::max(delay + 2 * width, width);
    std::lock_guard lock(pb->RingMutex);
    // C++ % keeps the sign of the dividend, so the second modulo brings a negative index into [0,
    // kSampleRingSize).
    return ((pb->SampleRingIndex - delay * channels) % kSampleRingSize + kSampleRingSize) %
           kSampleRingSize;
}

// Looks back for the strongest falling zero crossing so that a steady tone
// stands still on the screen.
int SteadyStart(TPlaybackState* pb, int start, int channels) {
    // Reads the ring at any index, negative or past the end, by wrapping it.
    auto at = [&](int i) {
        return static_cast<int>(
            pb->SampleRing[((i % kSampleRingSize) + kSampleRingSize) % kSampleRingSize]);
    };
    int best = start;
    int bestScore = INT32_MIN;
    // Scans up to 1000 samples back, one frame at a time. (b ^ c) < 0 holds when b and c have
    // opposite signs, so the signal crosses zero between them. a - d scores how steeply it falls
    // across nine frames, and the steepest crossing wins.
    for (int i = 0; i < 1000; i += channels) {
        const int index = start - i;
        const int a = at(index), b = at(index + 4 * channels), c = at(index + 5 * channels),
                  d = at(index + 9 * channels);
        if ((b ^ c) < 0 && a - d > bestScore) {
            bestScore = a - d;
            best = index;
        }
    }
    return ((best % kSampleRingSize) + kSampleRingSize) % kSampleRingSize;
}

void DrawWaveform(TPlaybackState* pb) {
    // Each channel gets a horizontal band of height/channels. A full-scale sample reaches 9/20 of
    // the band from its centre. Example: a band of 200 gives a scale of 90, so the sample 16384
    // draws 45 pixels.
    SDL_Renderer* r = pb->Renderer;
    const int channels = std::max(pb->DeviceChannels, 1);
    const int width = pb->SurfaceWidth;
    const int height = pb->SurfaceHeight;
    int start = WaveStart(pb, channels, width);
    lav::SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    lav::SDL_RenderClear(r);
    lav::SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
    const int band = height / channels;
    const int scale = band * 9 / 20;
    // The ring stays locked from the crossing search through the drawing, so the audio callback
    // cannot overwrite the samples being drawn.
    std::lock_guard lock(pb->RingMutex);
    if (!pb->Paused)
        start = SteadyStart(pb, start, channels);
    pb->LastWaveStart = start;
    for (int ch = 0; ch < channels; ++ch) {
        const int centre = ch * band + band / 2;
        // Samples are interleaved: the channel's first sample is at start + ch, and each column
        // steps one frame on.
        int index = (start + ch) % kSampleRingSize;
        for (int x = 0; x < width; ++x) {
            const int length = (pb->SampleRing[index] * scale) >> 15;
            // Positive values are drawn below the centre line and negative ones above it, each at
            // least one pixel tall.
            SDL_Rect column{x, length >= 0 ? centre : centre + length, 1,
                            std::max(std::abs(length), 1)};
            lav::SDL_RenderFillRect(r, &column);
            index = (index + channels) % kSampleRingSize;
        }
    }
    // One-pixel separator lines between the channel bands.
    for (int ch = 1; ch < channels; ++ch) {
        SDL_Rect line{0, ch * band, width, 1};
        lav::SDL_RenderFillRect(r, &line);
    }
    PresentSurface(pb);
}

// Drops the subtitles whose time is over.
void ExpireSubtitles(TPlaybackState* pb, double currentPts) {
    // After a subtitle stream change, every queued subtitle is freed and the waiters are woken.
    std::lock_guard lock(pb->SubMutex);
    if (pb->SubStreamChanged) {
        FreeSubtitles(pb);
        pb->SubStreamChanged = false;
        pb->SubCond.notify_all();
        return;
    }
    while (pb->SubSize > 0) {
        TQueuedSubtitle& sub = pb->Subs[pb->SubRIndex];
        // Display times are in milliseconds after the pts. Example: pts 10 s with an end time of
        // 3000 ends after 13 s.
        const bool ended = currentPts > sub.PtsSec + sub.Sub.end_display_time / 1000.0;
        TQueuedSubtitle* next =
            pb->SubSize > 1 ? &pb->Subs[(pb->SubRIndex + 1) % kSubtitleSlots] : nullptr;
        // The head is also dropped once the next subtitle's start time has passed, even before its
        // own end.
        const bool replaced =
            next != nullptr && currentPts > next->PtsSec + next->Sub.start_display_time / 1000.0;
        if (!ended && !replaced)
            break;
        lav::avsubtitle_free(&sub.Sub);
        sub.Valid = false;
        pb->SubRIndex = (pb->SubRIndex + 1) % kSubtitleSlots;
        --pb->SubSize;
        pb->SubCond.notify_all();
    }
}

// Shows the due picture; false when the one at the read index is not due yet.
bool ShowDuePicture(TPlaybackState* pb, bool advance, bool& dropped) {
    for (;;) {
        std::unique_lock lock(pb->PictMutex);
        // An empty queue counts as handled. A redraw (advance false) draws what is on screen, and
        // RefreshVideo still reports the position.
        if (pb->PictSize == 0) {
            lock.unlock();
            if (!advance)
                DrawCurrent(pb);
            return true;
        }
        const double now = NowSec();
        TQueuedPicture& slot = pb->Pict[pb->PictRIndex];
        // While paused, only a picture marked ShowWhilePaused or a pending after-seek picture gets
        // past here.
        if (pb->Paused && !slot.ShowWhilePaused && !pb->ShowNextAfterSeek)
            return true; // waits for the resume
        // Not due yet: RefreshVideo then skips the position report.
        if (now < slot.TargetTimeSec)
            return false;
        pb->CurrentPts = slot.PtsSec;
        // The drift makes VideoClockSecLocked return drift + NowSec(), the pts moving on with wall
        // time.
        pb->CurrentPtsDrift = slot.PtsSec - now;
        pb->CurrentPos = slot.Pos;
        // Without a queued successor, the next target is estimated from VideoClock. With one, it
        // is the later of the successor's target and this one.
        double next = slot.TargetTimeSec + pb->VideoClock - slot.PtsSec;
        if (pb->PictSize > 1)
            next = std::max(pb->Pict[(pb->PictRIndex + 1) % kPictureSlots].TargetTimeSec,
                            slot.TargetTimeSec);
        const bool afterSeek = pb->ShowNextAfterSeek;
        // A late picture, or any picture while ShowNextAfterSeek is set, raises SkipRatio. A late
        // picture is shown anyway when it is the only one left and no more than
        // kLatePictureMarginSec late.
        if ((pb->Player->Settings.FrameDrop && now > next && !pb->IsCaptureDevice) || afterSeek) {
            pb->SkipRatio *= 1.0 + kFrameSkipFactor;
            if (pb->PictSize > 1 || now > next + kLatePictureMarginSec || afterSeek) {
                ReleaseSlotLocked(pb); // too late to be shown
                dropped = true;
                continue;
            }
        }
        const int index = pb->PictRIndex;
        const double pts = slot.PtsSec;
        // The lock is released for drawing because UploadSlot takes PictMutex itself to blend
        // subtitles, and std::mutex is not recursive.
        lock.unlock();
        if (pb->SubtitleStream != nullptr)
            ExpireSubtitles(pb, pts);
        DisplaySlot(pb, index);
        pb->Player->ReportPresented(pb, pts);
        lock.lock();
        // ShownFrame takes its own reference to the slot's frame, so it outlives the slot's reuse
        // for CurrentFrame and RedrawShown.
        if (pb->ShownFrame == nullptr)
            pb->ShownFrame = lav::av_frame_alloc();
        if (pb->ShownFrame != nullptr) {
            lav::av_frame_unref(pb->ShownFrame);
            lav::av_frame_ref(pb->ShownFrame, slot.Frame);
        }
        pb->ShownPtsSec = pts;
        pb->LastShown = index;
        // With advance false (redraw while paused or exposed), the slot stays queued.
        if (advance)
            ReleaseSlotLocked(pb);
        return true;
    }
}

} // namespace

// call_once registers ueCount consecutive SDL event types exactly once, even from several threads.
// Each event's type is the base plus its enum value.
uint32_t UserEventType(TUserEvent event) {
    std::call_once(gUserEventsOnce, [] { gUserEventBase = lav::SDL_RegisterEvents(ueCount); });
    return gUserEventBase + event;
}

// The playback serial travels in user.code, cut to Sint32.
void PushUserEvent(TUserEvent event, int64_t serial) {
    SDL_Event e{};
    e.type = UserEventType(event);
    e.user.code = static_cast<Sint32>(serial);
    lav::SDL_PushEvent(&e);
}

// Asks the play thread for refreshes. Waveform drawing uses the configured interval; otherwise the
// period is 5 ms.
void RefreshThreadBody(TPlaybackState* pb) {
    pthread_setname_np(pthread_self(), "play/refresh");
    const bool drawingAudio = pb->AudioStream != nullptr && pb->ShowMode != 0;
    const int periodMs = drawingAudio ? pb->Player->Settings.WaveRefreshIntervalMs : 5;
    while (!pb->AbortRequest) {
        // exchange(true) pushes an event only when the flag was clear, so no second refresh is
        // queued while one is pending.
        if (!pb->RefreshPending.exchange(true))
            PushUserEvent(ueRefresh, pb->Serial);
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
    }
}

// With video, nothing more happens while the next picture is not due. Audio alone redraws the
// waveform. The position is reported unless this refresh dropped a picture.
void RefreshVideo(TPlaybackState* pb, bool advance) {
    bool dropped = false;
    if (pb->VideoStream != nullptr) {
        if (!ShowDuePicture(pb, advance, dropped))
            return;
    } else if (pb->AudioStream != nullptr) {
        DrawCurrent(pb);
    }
    if (!dropped)
        pb->Player->DoPosition(pb);
}

// The waveform wins whenever there is audio and ShowMode is nonzero. Otherwise the slot last shown
// is presented, or drawn again from ShownFrame when its texture went with an old renderer.
void DrawCurrent(TPlaybackState* pb) {
    if (pb->Player->DisableDisplay)
        return;
    if (pb->Renderer == nullptr)
        OpenVideoSurface(pb, false);
    if (pb->Renderer == nullptr)
        return;
    if (pb->AudioStream != nullptr && pb->ShowMode != 0) {
        DrawWaveform(pb);
    } else if (pb->VideoStream != nullptr && pb->LastShown >= 0) {
        TQueuedPicture& slot = pb->Pict[pb->LastShown];
        if (slot.Texture == nullptr)
            RedrawShown(pb, slot);
        else
            PresentSlot(pb, slot);
    }
}

// The window SDL draws into: the host's window when there is one, else a
// hidden window of SDL's own. Its renderer and size become the surface.
void OpenVideoSurface(TPlaybackState* pb, bool force) {
    // With force set and a window already open, no new window or renderer is made; the size is
    // only set again.
    TCustomPlayer* player = pb->Player;
    if (player->DisableDisplay || (pb->Renderer != nullptr && !force))
        return;
    if (pb->ForHost) {
        OpenCanvas(pb);
        return;
    }
    const TWindowHandle handle = player->ScreenHandle();
    if (pb->Window == nullptr) {
        pb->Window = handle != 0 ? lav::SDL_CreateWindowFrom(reinterpret_cast<const void*>(handle))
                                 : lav::SDL_CreateWindow("FFPlayer", SDL_WINDOWPOS_UNDEFINED,
                                                         SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                                         SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        // A software renderer is used for vdGDI, and for a host window unless the driver is
        // vdDirectDraw. Otherwise an accelerated renderer is tried first, then software.
        const bool software =
            player->VideoDriver == vdGDI || (handle != 0 && player->VideoDriver != vdDirectDraw);
        if (pb->Window != nullptr)
            pb->Renderer =
                lav::SDL_CreateRenderer(pb->Window, -1, software ? SDL_RENDERER_SOFTWARE : 0);
        if (pb->Window != nullptr && pb->Renderer == nullptr && !software)
            pb->Renderer = lav::SDL_CreateRenderer(pb->Window, -1, SDL_RENDERER_SOFTWARE);
        if (pb->Renderer == nullptr) {
            player->LogError("SDL: could not set video mode.", false);
            return;
        }
    }
    // Size order: the player's screen size when both are positive, else the host window's own size
    // (stored back into the player), else the video size rounded to even (at least 2), else
    // 640x480.
    int width = player->ScreenWidth();
    int height = player->ScreenHeight();
    if (width <= 0 || height <= 0) {
        if (handle != 0) {
            lav::SDL_GetWindowSize(pb->Window, &width, &height);
            player->SetScreenSize(width, height);
        } else if (pb->VideoCodec != nullptr) {
            width = std::max(2, pb->VideoCodec->width & ~1);
            height = std::max(2, pb->VideoCodec->height & ~1);
        } else {
            width = 640;
            height = 480;
        }
    }
    // Only SDL's own hidden window is resized; a host window keeps its size.
    if (handle == 0)
        lav::SDL_SetWindowSize(pb->Window, width, height);
    pb->SurfaceWidth = width;
    pb->SurfaceHeight = height;
}

void HandleWindowEvent(TPlaybackState* pb, const SDL_WindowEvent& event) {
    // The new size goes to both the player and the surface before redrawing, so FitPicture fits
    // into it.
    if (event.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        pb->Player->SetScreenSize(event.data1, event.data2);
        pb->SurfaceWidth = event.data1;
        pb->SurfaceHeight = event.data2;
        DrawCurrent(pb);
    } else if (event.event == SDL_WINDOWEVENT_EXPOSED) {
        // When exposed while paused, a refresh without advancing runs, so a picture due while
        // paused can still show.
        if (pb->Paused)
            RefreshVideo(pb, false);
        else
            DrawCurrent(pb);
    }
}

void DestroyVideoSurface(TPlaybackState* pb) {
    // Textures belong to the renderer, so they go first. Null pointers make DrawCurrent redraw
    // from ShownFrame and OpenVideoSurface build everything anew.
    for (TQueuedPicture& slot : pb->Pict) {
        if (slot.Texture != nullptr)
            lav::SDL_DestroyTexture(slot.Texture);
        slot.Texture = nullptr;
    }
    if (pb->Renderer != nullptr)
        lav::SDL_DestroyRenderer(pb->Renderer);
    if (pb->Window != nullptr)
        lav::SDL_DestroyWindow(pb->Window);
    if (pb->Canvas != nullptr)
        lav::SDL_FreeSurface(pb->Canvas);
    pb->Renderer = nullptr;
    pb->Window = nullptr;
    pb->Canvas = nullptr;
}

void PresentSurface(TPlaybackState* pb) {
    lav::SDL_RenderPresent(pb->Renderer);
    // When drawing for the host, the canvas is handed on after each present.
    if (pb->ForHost)
        DeliverCanvas(pb);
}

} // namespace kx::player

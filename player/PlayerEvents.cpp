// The player's threads around a playback: SDL start and stop, the play thread
// with the SDL event loop, the event ring and the event thread that delivers
// OnPosition and OnState.
#include <pthread.h>

#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"
#include "platform/MainThread.h"
#include "player/FFPlay.h"
#include "player/detail/Playback.h"
#include "player/detail/StartThread.h"
#include "probe/AVProbe.h"

namespace kx {

using namespace player;

namespace {

const char* AudioDriverName(TAudioDriver driver) {
    switch (driver) {
    case adDirectSound:
        return "pulseaudio";
    case adWaveOut:
        return "alsa";
    default:
        return "";
    }
}

// SDL is told through hints, never through the process environment, which
// other threads may be reading. The environment still wins over a hint, so
// SDL_AUDIODRIVER / SDL_VIDEODRIVER set by the caller (tests) keep their say.
void SetDriverHints(TAudioDriver audio, TVideoDriver video) {
    lav::SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    lav::SDL_SetHint(SDL_HINT_AUDIODRIVER, AudioDriverName(audio));
    lav::SDL_SetHint(SDL_HINT_VIDEODRIVER, video == vdDefault ? "" : "x11");
    lav::SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, video == vdDirectDraw ? "1" : "0");
    // Pictures are scaled smoothly, also by the software renderer.
    lav::SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
}

// One event of the play thread's loop for the playback `pb`.
void HandlePlaybackEvent(TPlaybackState* pb, const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT) {
        if (pb->Window != nullptr && event.window.windowID == lav::SDL_GetWindowID(pb->Window))
            HandleWindowEvent(pb, event.window);
        return;
    }
    if (event.type < SDL_USEREVENT || event.user.code != pb->Serial)
        return; // another playback's or someone else's event
    if (event.type == UserEventType(ueRefresh)) {
        RefreshVideo(pb, true);
        pb->RefreshPending = false;
    } else if (event.type == UserEventType(ueRedisplay)) {
        OpenVideoSurface(pb, true);
        DrawCurrent(pb);
    }
}

} // namespace

// Drawing for the host needs no video subsystem: the software renderer
// draws into a surface in memory.
bool TCustomPlayer::StartSDL(TWindowHandle window, bool forHost) {
    SetDriverHints(AudioDriver, VideoDriver);
    Uint32 flags = SDL_INIT_AUDIO | SDL_INIT_EVENTS | SDL_INIT_TIMER;
    if (!DisableDisplay && !forHost)
        flags |= SDL_INIT_VIDEO;
    if (lav::SDL_InitSubSystem(flags) != 0) {
        LogError(Format("Could not initialize SDL with ScreenHandle(%u): %s",
                        static_cast<unsigned>(window), lav::SDL_GetError()),
                 true);
        return false;
    }
    sdlFlags_ = flags;
    sdlStarted_ = true;
    if (window != 0 || forHost) {
        if (const char* name = lav::SDL_GetCurrentAudioDriver())
            LogFmt(this, llDebug, "using audio driver: %s", name);
        if (const char* name = lav::SDL_GetCurrentVideoDriver())
            LogFmt(this, llDebug, "using video driver: %s", name);
    }
    return true;
}

// Quits only the subsystems the player started (SDL counts them).
void TCustomPlayer::StopSDL() {
    if (sdlStarted_)
        lav::SDL_QuitSubSystem(sdlFlags_);
    sdlStarted_ = false;
    QuitDeferredSDL();
}

void TCustomPlayer::QuitDeferredSDL() {
    if (sdlDeferred_.empty())
        return;
    {
        std::lock_guard lock(steerMutex_);
        if (givenUpReads_ > 0)
            return;
    }
    for (const uint32_t flags : sdlDeferred_)
        lav::SDL_QuitSubSystem(flags);
    sdlDeferred_.clear();
}

bool TCustomPlayer::StartThreads() {
    {
        std::lock_guard lock(ringMutex_);
        ringRead_ = ringWrite_ = 0;
    }
    SetState(psPlay);
    playIdle_.Reset();
    eventThreadIdle_.Reset();
    if (!StartThread(this, eventThread_, [this] { EventThreadBody(); })) {
        ThreadsNotStarted();
        return false;
    }
    if (!StartThread(this, playThread_, [this] { PlayThreadBody(); })) {
        // The event thread delivers the stop and ends.
        state_.store(psStop);
        PostPlayerEvent({ekState, psStop, 0});
        WaitForPlayThread();
        ThreadsNotStarted();
        return false;
    }
    return true;
}

// The playback is closed again on the calling thread (StartThread has said why).
void TCustomPlayer::ThreadsNotStarted() {
    std::unique_ptr<TPlaybackState> ended;
    {
        auto lock = LockPlayer();
        ended = std::move(playback_);
    }
    if (ended)
        EndPlayback(std::move(ended));
    state_.store(psStop);
}

// Returns when the play thread has closed the playback and the event thread
// has delivered the stop; the main thread keeps serving main-thread calls.
void TCustomPlayer::WaitForPlayThread() {
    if (playThread_.joinable()) {
        WaitPumping(playIdle_);
        playThread_.join();
    }
    if (eventThread_.joinable()) {
        WaitPumping(eventThreadIdle_);
        eventThread_.join();
    }
}

// The playback is taken out under the player lock and ended outside it: a
// read that hangs then holds up only this thread, never a caller of the
// player (who finds no playback meanwhile).
void TCustomPlayer::PlayThreadBody() {
    pthread_setname_np(pthread_self(), "play/loop");
    std::unique_ptr<TPlaybackState> ended;
    try {
        for (;;) {
            SDL_Event event;
            const bool got = lav::SDL_WaitEventTimeout(&event, 100) != 0;
            std::lock_guard lock(playerMutex_);
            TPlaybackState* pb = playback_.get();
            if (pb == nullptr)
                break;
            if (!got)
                continue;
            if (event.type == SDL_QUIT ||
                (event.type == UserEventType(ueQuit) && event.user.code == pb->Serial)) {
                ended = std::move(playback_);
                break;
            }
            HandlePlaybackEvent(pb, event);
        }
    } catch (const std::exception& e) {
        Log(this, llFatal, std::string("PlayThread Exception: ") + e.what());
        std::lock_guard lock(playerMutex_);
        if (!ended)
            ended = std::move(playback_);
    }
    if (ended)
        EndPlayback(std::move(ended));
    SetState(psStop);
    playIdle_.Set();
}

// Closes a playback taken out of the player: stop reading, stop every
// thread, then free.
void TCustomPlayer::EndPlayback(std::unique_ptr<TPlaybackState> pb) {
    pb->AbortRequest = true;
    if (pb->ReadThread.joinable())
        pb->ReadThread.join();
    if (pb->RefreshThread.joinable())
        pb->RefreshThread.join();
    probe_->Close();
    CloseStreams(pb.get());
    DestroyVideoSurface(pb.get());
    pb.reset();
    ResetPlaybackState();
}

void TCustomPlayer::PostPlayerEvent(const TPlayerEvent& event) {
    std::lock_guard lock(ringMutex_);
    // Positions coalesce into the newest; states are all kept.
    const int last = (ringWrite_ + kRingSize - 1) % kRingSize;
    if (event.Kind == ekPosition && ringRead_ != ringWrite_ && ring_[last].Kind == ekPosition) {
        ring_[last] = event;
    } else {
        ring_[ringWrite_] = event;
        ringWrite_ = (ringWrite_ + 1) % kRingSize;
        if (ringWrite_ == ringRead_)
            ringRead_ = (ringRead_ + 1) % kRingSize; // full: the oldest goes
    }
    ringSignal_.notify_all();
}

bool TCustomPlayer::TakePlayerEvent(TPlayerEvent& event) {
    std::unique_lock lock(ringMutex_);
    ringSignal_.wait(lock, [this] { return ringRead_ != ringWrite_; });
    event = ring_[ringRead_];
    ringRead_ = (ringRead_ + 1) % kRingSize;
    return true;
}

void TCustomPlayer::Raise(const std::function<void()>& call) {
    if (TriggerEventInMainThread())
        CallInMainThread(call);
    else
        call();
}

// An exception from a handler is logged; the events go on.
void TCustomPlayer::RaiseSafely(const std::function<void()>& call) {
    try {
        Raise(call);
    } catch (const std::exception& e) {
        Log(this, llError, e.what());
    }
}

void TCustomPlayer::EventThreadBody() {
    pthread_setname_np(pthread_self(), "play/events");
    for (;;) {
        TPlayerEvent event;
        TakePlayerEvent(event);
        if (event.Kind == ekStop)
            break;
        if (event.Kind == ekPosition) {
            TPositionEvent handler;
            {
                std::lock_guard lock(handlerMutex_);
                handler = onPosition_;
            }
            if (handler)
                RaiseSafely([&] { handler(this, event.Position); });
        } else if (event.Kind == ekState) {
            TPlayStateEvent handler;
            {
                std::lock_guard lock(handlerMutex_);
                handler = onState_;
            }
            if (handler)
                RaiseSafely([&] { handler(this, event.State); });
            if (event.State == psStop)
                break;
        }
    }
    eventThreadIdle_.Set();
}

} // namespace kx

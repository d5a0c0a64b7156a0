// The preview player: plays one media file into a window the host owns, with
// sound, seeking and a copy of the picture shown.
//
// Driven from the main thread: load the libraries, Open a file with a window
// handle, then Pause, Resume, TogglePause, Seek, CurrentFrame and Close. The
// work runs on the player's own threads (read, video, subtitle, refresh, the
// SDL audio callback, the play thread with the SDL event loop and the event
// thread that delivers OnPosition and OnState). One playback per process.
//
// Files of this component:
//   FFPlay.cpp         properties, Open/Close, pause, seek, current frame, positions
//   PlayerEvents.cpp   event ring and event thread, play thread, SDL start and stop
//   Steering.cpp       OpenAsync/CloseAsync on the steering thread
//   PacketQueue.cpp    the packet queues
//   ReadThread.cpp     stream opening, the read loop, decoders, seek and pause requests
//   AudioOut.cpp       audio decoding and resampling, the audio callback, the clocks
//   VideoThread.cpp    video decoding through the filter graph into the picture slots, the hook
//   Display.cpp        the event loop's handlers: refresh, late pictures, textures, waveform
//   HostPicture.cpp    drawing in memory for a host that paints the pictures itself
//   Subtitles.cpp      the subtitle thread and subtitle blending
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/BitmapConverter.h"
#include "media/FFBaseComponent.h"
#include "player/ManualEvent.h"

namespace kx {

class TAVProbe;

namespace player {
struct TPlaybackState;
}

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };
enum TAudioDriver { adDefault, adDirectSound, adWaveOut };
enum TVideoDriver { vdDefault, vdDirectDraw, vdGDI };

class TCustomPlayer;

// The handler may set the picture surface's size through the two references.
using TFileOpenEvent = std::function<void(TCustomPlayer* sender, int64_t durationUs, int frameWidth,
                                          int frameHeight, int& screenWidth, int& screenHeight)>;
using TPositionEvent = std::function<void(TCustomPlayer* sender, int64_t ptsUs)>;
using TPlayStateEvent = std::function<void(TCustomPlayer* sender, TPlayState state)>;
// Runs on the video thread for each picture about to be queued; the bitmap may
// be drawn on (its size must stay as it is for the changes to be kept).
// Diagnostics: a picture of time `ptsUs` was just presented while the master
// clock stood at `masterUs` (both from the start of the file). Play thread.
using TPresentEvent = std::function<void(int64_t ptsUs, int64_t masterUs)>;
using THookEvent = std::function<void(TCustomPlayer* sender, TBitmap24* bitmap, int64_t ptsUs)>;
// How an OpenAsync ended: the file is open, or not (the reason in ErrorText).
using TOpenedEvent = std::function<void(TCustomPlayer* sender, bool opened)>;

// A native window handle of the host (an X11 window id); 0 for none.
using TWindowHandle = uintptr_t;

// A picture the player drew for its host (see SetOnPicture): Width x Height
// pixels of 32 bits, 0xAARRGGBB in native byte order, rows of Pitch bytes.
struct TDrawnPicture {
    int Width = 0;
    int Height = 0;
    int Pitch = 0;
    std::vector<uint8_t> Pixels;
};
// Runs on the play thread for every picture drawn for the host.
using TPictureEvent = std::function<void(std::shared_ptr<const TDrawnPicture> picture)>;

// The decoding settings; this program keeps the defaults.
struct TDecodingSettings {
    int SwsFlags = 4; // bicubic
    int SyncType = 0; // 0 audio master, 1 video master, 2 external clock
    int WantedStream[5] = {-1, -1, -1, -1, -1};
    int WorkaroundBugs = 1;
    int ErrorConcealment = 3;
    bool FrameDrop = true;
    int WaveRefreshIntervalMs = 20;
    int ShowMode = 1; // waveform for files without video
    std::string VideoFilters;
};

inline constexpr char PlayerVersion[] = "2.3";

class TCustomPlayer : public TFFBaseComponent {
public:
    explicit TCustomPlayer(TFFBaseComponent* owner = nullptr);
    ~TCustomPlayer() override;

    bool LibrariesLoaded() const;
    bool LoadLibraries(const std::string& folder);

    // Opens `fileName` into `window` (0: SDL's own hidden window); false with
    // the reason in ErrorText. Called again while an Open or a Close is in
    // flight (from a call it serves while it waits), it replaces what that
    // one ends with: the file is opened when it is done, and true is returned.
    bool Open(const std::string& fileName, TWindowHandle window, bool startPaused = false);
    // Ends the playback; with `wait`, returns when every player thread has
    // ended (the main thread keeps serving main-thread calls meanwhile).
    // Called while an Open or a Close is in flight, that one ends closed.
    void Close(bool wait = true);
    // Open and Close on the player's steering thread: they return at once and
    // the calling thread never waits for a file. The newest request wins: it
    // replaces one not yet begun, and an Open still reading its file is given
    // up (a read that hangs keeps only its own thread). OnOpened tells how
    // each Open that was carried out ended. Not to be mixed with Open/Close.
    void OpenAsync(const std::string& fileName, bool startPaused);
    void CloseAsync();
    // Waits up to `limitMs` (serving main-thread calls) until the steering
    // thread has carried out every request and every read of an open given
    // up has returned; true when so. The player must not be destroyed
    // before that (a read that never returns: leave the player to it).
    bool WaitSteered(int limitMs);
    // An Open being given up: asked by the opening wait (steering thread).
    bool OpenCancelled() const { return openCancel_.load(); }
    void Pause();
    void Resume();
    void TogglePause();
    // flags: AVSEEK_FLAG_* (2: `position` is a byte offset, else microseconds
    // from the start of the file). With `wait`, returns when the seek is done
    // and, with video, a picture of the new position is queued.
    void Seek(int flags, bool wait, int64_t position);
    // A copy of the picture shown (0 x 0 without video) and its time in
    // microseconds (-1 without video). The bitmap is reused by the next call.
    TBitmap24* CurrentFrame(int64_t& timeUs);
    TBitmap24* Snapshot();
    // True once a picture of the open file has been drawn; false without a
    // file, without video, and while the first picture is on its way.
    bool PictureShown();

    // Published properties.
    std::string About;
    std::string Version() const { return PlayerVersion; }
    float AspectRatio() const { return aspectRatio_.load(); }
    void SetAspectRatio(float value);
    TAudioDriver AudioDriver = adDefault;
    TVideoDriver VideoDriver = vdDefault;
    int AudioVolume() const { return audioVolume_.load(); }
    void SetAudioVolume(int value); // 0..128
    bool Mute() const { return mute_.load(); }
    void SetMute(bool value) { mute_.store(value); }
    bool DisableAudio = false;
    bool DisableVideo = false;
    bool DisableDisplay = false;
    int FrameWidth = 0;
    int FrameHeight = 0;
    bool Hook() const { return hook_.load(); }
    void SetHook(bool value) { hook_.store(value); }
    int ScreenWidth() const { return screenWidth_.load(); }
    int ScreenHeight() const { return screenHeight_.load(); }
    void SetScreenSize(int width, int height);
    // The host's picture area has a new size: what is shown is drawn again
    // at that size, and so are the pictures after it.
    void ResizeScreen(int width, int height);
    bool TriggerEventInMainThread() const { return triggerInMainThread_.load(); }
    void SetTriggerEventInMainThread(bool value) { triggerInMainThread_.store(value); }
    TDecodingSettings Settings;

    void SetOnFileOpen(TFileOpenEvent handler);
    void SetOnPosition(TPositionEvent handler);
    void SetOnState(TPlayStateEvent handler);
    void SetOnHook(THookEvent handler);
    void SetOnPresent(TPresentEvent handler);
    // With a handler set when a file is opened, that playback draws in memory
    // at the screen size and hands every drawn picture to the handler: no
    // window, and SDL's video subsystem is not used (only its renderer, in
    // software, on the play thread). The window given to Open is then unused.
    // This is how the windows show pictures on every desktop (X11, Wayland).
    void SetOnPicture(TPictureEvent handler);
    bool DrawsForHost() const;
    void SetOnOpened(TOpenedEvent handler);

    // Run-time state.
    std::string ErrorText() const;
    TPlayState State() const { return state_.load(); }
    TWindowHandle ScreenHandle() const { return screenHandle_.load(); }
    std::string FileName() const;
    int64_t CurrentPosition() const { return currentPosition_.load(); }
    bool Playing() const; // a playback is open
    // The master clock (the audio clock when there is audio) in microseconds
    // from the start of the file; -1 without a playback. For diagnostics.
    int64_t MasterClockUs();
    // How long one picture of the open file lasts, in microseconds; -1
    // without a playback or without pictures.
    int64_t PictureDurationUs();

    // --- used by the playback threads ---
    void LogError(const std::string& message, bool keep);
    void SetState(TPlayState state);
    void DoPosition(player::TPlaybackState* playback);
    // Raises OnHook on the calling (video) thread when it is wanted; true when
    // the bitmap came back with the picture's size.
    bool RaiseHook(TBitmap24* bitmap, int64_t ptsUs);
    bool HookWanted() const;
    void ReportPresented(player::TPlaybackState* pb, double ptsSec);
    // Hands a copy of the canvas just drawn to OnPicture (play thread).
    void DeliverPicture(const void* pixels, int width, int height, int pitch);
    TBitmapConverter& HookConverter() { return hookConverter_; }
    // An open was given up while its read thread read; that thread has ended.
    void ReadGivenUp();
    void GivenUpReadEnded();
    TManualEvent& SeekDone() { return seekDone_; }
    TManualEvent& FrameReady() { return frameReady_; }
    std::atomic<bool>& Seeking() { return seeking_; }
    std::atomic<int64_t>& LastAudioFillUs() { return lastAudioFillUs_; }

private:
    // An Open or Close asked for while another is in flight (the thread that
    // calls Open and Close only: the main thread, or the steering thread).
    struct TPendingOpen {
        std::string FileName;
        TWindowHandle Window = 0;
        bool StartPaused = false;
    };
    bool OpenNow(const std::string& fileName, TWindowHandle window, bool startPaused);
    void CloseNow(bool wait);
    bool CarryOutPending(bool opened);
    // Steering.cpp
    struct TSteerRequest {
        bool Open = false;
        std::string FileName;
        bool StartPaused = false;
    };
    void Steer(TSteerRequest request);
    void SteeringThreadBody();
    void CarryOut(const TSteerRequest& request);
    void StopSteering();

    enum TEventKind { ekPosition = 1, ekState = 2, ekStop = 3 };
    struct TPlayerEvent {
        int Kind = 0;
        TPlayState State = psStop;
        int64_t Position = 0;
    };
    static constexpr int kRingSize = 10;

    bool StartSDL(TWindowHandle window, bool forHost);
    void StopSDL();
    void QuitDeferredSDL();
    void DoFileOpen();
    bool StartThreads();
    void ThreadsNotStarted();
    void WaitForPlayThread();
    void PlayThreadBody();
    void EventThreadBody();
    void EndPlayback(std::unique_ptr<player::TPlaybackState> pb);
    void ResetPlaybackState();
    static bool LastPictureShown(player::TPlaybackState* pb);
    void PostPlayerEvent(const TPlayerEvent& event);
    bool TakePlayerEvent(TPlayerEvent& event);
    void Raise(const std::function<void()>& call);
    void RaiseSafely(const std::function<void()>& call);
    bool StreamPause(bool fromPaused);
    void StreamPauseLocked(player::TPlaybackState* pb);
    void StreamSeek(int flags, bool wait, int64_t relative, int64_t position);
    void WaitPumping(TManualEvent& event);
    std::unique_lock<std::mutex> LockPlayer();

    // Guards playback_: the play thread holds it while it handles one event;
    // the main thread takes it (serving main-thread calls while it waits)
    // around every use of the playback.
    std::mutex playerMutex_;
    std::unique_ptr<player::TPlaybackState> playback_;
    std::unique_ptr<TAVProbe> probe_;
    TBitmapConverter snapshotConverter_; // main thread
    TBitmapConverter hookConverter_;     // video thread
    bool sdlStarted_ = false;            // the Open/Close thread
    uint32_t sdlFlags_ = 0;              // subsystems StartSDL started
    // SDL references of opens given up: quit once their reads have ended
    // (quitting earlier would close the sound device such a read still holds).
    std::vector<uint32_t> sdlDeferred_;

    mutable std::mutex textMutex_; // guards errorText_, fileName_
    std::string errorText_;
    std::string fileName_;

    std::atomic<float> aspectRatio_{0};
    std::atomic<int> audioVolume_{128};
    std::atomic<bool> mute_{false};
    std::atomic<bool> hook_{false};
    std::atomic<int> screenWidth_{0};
    std::atomic<int> screenHeight_{0};
    std::atomic<bool> triggerInMainThread_{true};
    std::atomic<TPlayState> state_{psStop};
    // The Open/Close thread only: an Open or a Close is in flight, and what
    // was asked for meanwhile (the last word counts: an open, or a close).
    bool busy_ = false;
    std::optional<TPendingOpen> pendingOpen_;
    bool pendingClose_ = false;
    std::atomic<TWindowHandle> screenHandle_{0};
    std::atomic<int64_t> currentPosition_{-1};
    std::atomic<bool> seeking_{false};
    std::atomic<int64_t> lastAudioFillUs_{0};

    std::mutex positionMutex_; // guards lastSentPosition_
    int64_t lastSentPosition_;

    mutable std::mutex handlerMutex_; // guards the handlers
    TFileOpenEvent onFileOpen_;
    TPositionEvent onPosition_;
    TPlayStateEvent onState_;
    THookEvent onHook_;
    TPresentEvent onPresent_;
    TPictureEvent onPicture_;
    TOpenedEvent onOpened_;

    TManualEvent seekDone_{true};
    TManualEvent frameReady_{true};
    TManualEvent playIdle_{true};
    TManualEvent eventThreadIdle_{true};

    // The event ring: the event thread is its only consumer. Guarded by ringMutex_.
    std::mutex ringMutex_;
    std::condition_variable ringSignal_;
    TPlayerEvent ring_[kRingSize];
    int ringRead_ = 0;
    int ringWrite_ = 0;

    std::thread playThread_;
    std::thread eventThread_;

    // The steering thread and its next request (the newest only).
    std::mutex steerMutex_; // guards the five below
    std::condition_variable steerSignal_;
    std::optional<TSteerRequest> steerNext_;
    bool steering_ = false; // a request is being carried out
    bool steerQuit_ = false;
    int givenUpReads_ = 0; // read threads of opens given up, still running
    std::thread steerThread_;
    std::atomic<bool> openCancel_{false};
};

class TFFPlayer : public TCustomPlayer {
public:
    using TCustomPlayer::TCustomPlayer;
};

} // namespace kx

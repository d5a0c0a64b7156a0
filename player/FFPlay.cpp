// The player component: properties, opening and closing, pause and seek
// requests, the current-frame copy and the position bookkeeping.
#include "player/FFPlay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"
#include "platform/MainThread.h"
#include "player/detail/Playback.h"
#include "probe/AVProbe.h"
#include "probe/detail/ProbeContext.h"

namespace kx {

using namespace player;

// lastSentPosition_ starts as AV_NOPTS_VALUE, so the first DoPosition always posts.
TCustomPlayer::TCustomPlayer(TFFBaseComponent* owner)
    : TFFBaseComponent(owner), probe_(std::make_unique<TAVProbe>(this)),
      lastSentPosition_(AV_NOPTS_VALUE) {}

TCustomPlayer::~TCustomPlayer() {
    {
        // These handlers are cleared before Close, so the state events it raises reach none of
        // them.
        std::lock_guard lock(handlerMutex_);
        onPosition_ = nullptr;
        onState_ = nullptr;
        onHook_ = nullptr;
        onPicture_ = nullptr;
        onOpened_ = nullptr;
    }
    StopSteering();
    Close(true);
}

bool TCustomPlayer::LibrariesLoaded() const {
    return FFLoader().Loaded(PlayerLibraries);
}

bool TCustomPlayer::LoadLibraries(const std::string& folder) {
    FFLoader().SetLibraryPath(folder);
    if (FFLoader().Load(PlayerLibraries))
        return true;
    // On failure, the loader's message becomes ErrorText.
    std::lock_guard lock(textMutex_);
    errorText_ = FFLoader().LastErrorMessage();
    return false;
}

void TCustomPlayer::SetAspectRatio(float value) {
    // The new aspect is stored at once. A running playback is asked to redisplay with its serial,
    // so the next draw uses it.
    aspectRatio_.store(value);
    auto lock = LockPlayer();
    if (playback_)
        PushUserEvent(ueRedisplay, playback_->Serial);
}

void TCustomPlayer::SetAudioVolume(int value) {
    // Example: 200 is stored as SDL_MIX_MAXVOLUME (128), and -5 as 0.
    audioVolume_.store(std::clamp(value, 0, SDL_MIX_MAXVOLUME));
}

void TCustomPlayer::SetScreenSize(int width, int height) {
    screenWidth_.store(width);
    screenHeight_.store(height);
}

void TCustomPlayer::ResizeScreen(int width, int height) {
    SetScreenSize(width, height);
    auto lock = LockPlayer();
    if (playback_)
        PushUserEvent(ueRedisplay, playback_->Serial);
}

void TCustomPlayer::SetOnFileOpen(TFileOpenEvent handler) {
    // Handlers are set under handlerMutex_. Readers copy them under the lock and call the copy
    // outside it.
    std::lock_guard lock(handlerMutex_);
    onFileOpen_ = std::move(handler);
}
void TCustomPlayer::SetOnPosition(TPositionEvent handler) {
    std::lock_guard lock(handlerMutex_);
    onPosition_ = std::move(handler);
}
void TCustomPlayer::SetOnState(TPlayStateEvent handler) {
    std::lock_guard lock(handlerMutex_);
    onState_ = std::move(handler);
}
void TCustomPlayer::SetOnHook(THookEvent handler) {
    std::lock_guard lock(handlerMutex_);
    onHook_ = std::move(handler);
}

void TCustomPlayer::SetOnPresent(TPresentEvent handler) {
    std::lock_guard lock(handlerMutex_);
    onPresent_ = std::move(handler);
}

void TCustomPlayer::SetOnPicture(TPictureEvent handler) {
    std::lock_guard lock(handlerMutex_);
    onPicture_ = std::move(handler);
}

bool TCustomPlayer::DrawsForHost() const {
    std::lock_guard lock(handlerMutex_);
    // OpenNow reads this once: a picture handler makes the playback draw onto a canvas for the
    // host instead of into a window.
    return static_cast<bool>(onPicture_);
}

void TCustomPlayer::DeliverPicture(const void* pixels, int width, int height, int pitch) {
    TPictureEvent handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = onPicture_;
    }
    if (!handler)
        return;
    auto picture = std::make_shared<TDrawnPicture>();
    picture->Width = width;
    picture->Height = height;
    picture->Pitch = pitch;
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    // pitch × height bytes are copied, so the handler owns its pixels. Example: 640x480 with pitch
    // 2560 is 1,228,800 bytes.
    picture->Pixels.assign(bytes, bytes + static_cast<size_t>(pitch) * height);
    handler(std::move(picture));
}

void TCustomPlayer::ReportPresented(TPlaybackState* pb, double ptsSec) {
    TPresentEvent handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = onPresent_;
    }
    // Both times are in microseconds from the stream start. Example: pts 12.5 s with a start of
    // 2,000,000 gives 10,500,000.
    if (handler)
        handler(std::llround(ptsSec * 1e6) - pb->StartTimeUs,
                std::llround(MasterClockSec(pb) * 1e6) - pb->StartTimeUs);
}

std::string TCustomPlayer::ErrorText() const {
    std::lock_guard lock(textMutex_);
    return errorText_;
}

std::string TCustomPlayer::FileName() const {
    std::lock_guard lock(textMutex_);
    return fileName_;
}

bool TCustomPlayer::Playing() const {
    // LockPlayer is not const, hence the cast.
    auto* self = const_cast<TCustomPlayer*>(this);
    auto lock = self->LockPlayer();
    return playback_ != nullptr;
}

int64_t TCustomPlayer::MasterClockUs() {
    auto lock = LockPlayer();
    if (!playback_)
        return -1;
    // -1 without a playback; otherwise the master clock in microseconds from the stream start.
    return std::llround(MasterClockSec(playback_.get()) * 1e6) - playback_->StartTimeUs;
}

int64_t TCustomPlayer::PictureDurationUs() {
    auto lock = LockPlayer();
    if (!playback_ || playback_->VideoStream == nullptr)
        return -1;
    return std::llround(playback_->FrameDurationSec * 1e6);
}

void TCustomPlayer::LogError(const std::string& message, bool keep) {
    Log(this, llError, message);
    // keep also makes the message the one ErrorText returns.
    if (keep) {
        std::lock_guard lock(textMutex_);
        errorText_ = message;
    }
}

// The main thread takes the player lock while serving main-thread calls: the
// play thread may hold it while it waits for a thread that waits for the main
// thread (a log line).
std::unique_lock<std::mutex> TCustomPlayer::LockPlayer() {
    // Off the main thread, or without a dispatcher, this is a plain blocking lock. On the main
    // thread it tries every millisecond and handles pending messages in between.
    std::unique_lock lock(playerMutex_, std::defer_lock);
    if (!(HasMainThreadDispatcher() && IsMainThread())) {
        lock.lock();
        return lock;
    }
    while (!lock.try_lock()) {
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return lock;
}

void TCustomPlayer::WaitPumping(TManualEvent& event) {
    // Waits in 5 ms slices on the main thread (100 ms elsewhere), handling pending messages
    // between slices.
    const bool pump = HasMainThreadDispatcher() && IsMainThread();
    while (!event.WaitFor(pump ? 5 : 100))
        ProcessPendingMessages();
}

bool TCustomPlayer::Open(const std::string& fileName, TWindowHandle window, bool startPaused) {
    // While an Open or Close is running (busy_), a new Open is only recorded: it replaces any
    // earlier pending open, cancels a pending close and reports true.
    if (busy_) {
        pendingOpen_ = TPendingOpen{fileName, window, startPaused};
        pendingClose_ = false;
        return true;
    }
    busy_ = true;
    const bool opened = CarryOutPending(OpenNow(fileName, window, startPaused));
    busy_ = false;
    return opened;
}

// What was asked for while an Open or a Close was in flight, in turn, until
// nothing more is; whether a playback is open at the end.
bool TCustomPlayer::CarryOutPending(bool opened) {
    // A pending close is carried out before a pending open, and sets the result to false.
    for (;;) {
        if (pendingClose_) {
            pendingClose_ = false;
            CloseNow(true);
            opened = false;
        } else if (pendingOpen_) {
            const TPendingOpen next = *pendingOpen_;
            pendingOpen_.reset();
            opened = OpenNow(next.FileName, next.Window, next.StartPaused);
        } else {
            return opened;
        }
    }
}

bool TCustomPlayer::OpenNow(const std::string& fileName, TWindowHandle window, bool startPaused) {
    if (!LibrariesLoaded()) {
        LogError("libav or libsdl not loaded.", true);
        return false;
    }
    // Pictures pass through a filter graph; its library is opened on first use.
    if (std::string error; !FFLoader().RequireLib(mlAVFilter, error)) {
        LogError(error, true);
        return false;
    }
    // Any playback still open is closed and waited for first.
    CloseNow(true);
    // Without display there is no video either.
    if (DisableDisplay)
        DisableVideo = true;
    const bool forHost = DrawsForHost();
    if (!StartSDL(window, forHost))
        return false;
    ResetPlaybackState();
    screenHandle_.store(forHost ? 0 : window);
    auto pb = std::make_unique<TPlaybackState>(this);
    pb->FileName = fileName;
    pb->ForHost = forHost;
    if (startPaused) {
        pb->Paused = true;
        pb->FirstPictures = 1;
    }
    const TStreamOpen outcome = StreamOpen(pb.get(), startPaused);
    if (outcome == soGivenUp) {
        // SDL is not stopped here: its flags go into sdlDeferred_ and sdlStarted_ is cleared.
        pb.release(); // its read thread frees it, and may still hold the sound device
        sdlDeferred_.push_back(sdlFlags_);
        sdlStarted_ = false;
        return false;
    }
    if (outcome != soOpen) {
        StopSDL();
        return false;
    }
    // Kept because pb is moved into playback_.
    TPlaybackState* opened = pb.get();
    {
        auto lock = LockPlayer();
        playback_ = std::move(pb);
    }
    {
        std::lock_guard lock(textMutex_);
        fileName_ = fileName;
    }
    // The file-open handler runs before the threads start; Started is set only after they started.
    AttachFormatContext(*probe_, opened->Format);
    DoFileOpen();
    if (!StartThreads()) {
        StopSDL();
        return false;
    }
    opened->Started.Set();
    return true;
}

void TCustomPlayer::DoFileOpen() {
    ResetBitmapConverter(snapshotConverter_);
    ResetBitmapConverter(hookConverter_);
    TFileOpenEvent handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = onFileOpen_;
    }
    TPlaybackState* pb = playback_.get();
    if (pb == nullptr || !handler)
        return;
    // A missing video codec gives -1 sizes; an image sequence reports a duration of 0.
    int frameWidth = pb->VideoCodec ? pb->VideoCodec->width : -1;
    int frameHeight = pb->VideoCodec ? pb->VideoCodec->height : -1;
    int64_t durationUs = pb->IsImageSequence ? 0 : pb->DurationUs;
    int width = ScreenWidth();
    int height = ScreenHeight();
    auto call = [&] { handler(this, durationUs, frameWidth, frameHeight, width, height); };
    if (TriggerEventInMainThread())
        CallInMainThread(call);
    else
        call();
    // width and height are written back to the screen size after the handler ran.
    SetScreenSize(width, height);
}

void TCustomPlayer::Close(bool wait) {
    // While busy, a close is recorded and cancels any pending open.
    if (busy_) {
        pendingOpen_.reset();
        pendingClose_ = true;
        return;
    }
    busy_ = true;
    CloseNow(wait);
    CarryOutPending(false);
    busy_ = false;
}

void TCustomPlayer::CloseNow(bool wait) {
    {
        auto lock = LockPlayer();
        if (playback_) {
            // A paused playback is switched back to playing before the quit event is sent.
            if (playback_->Paused)
                StreamPauseLocked(playback_.get());
            PushUserEvent(ueQuit, playback_->Serial);
        }
    }
    // Without wait, only the quit event is sent.
    if (!wait)
        return;
    WaitForPlayThread();
    StopSDL();
}

void TCustomPlayer::Pause() {
    // StreamPause(false) pauses only a playing playback; the state is set only when it did.
    if (StreamPause(false))
        SetState(psPause);
}

void TCustomPlayer::Resume() {
    if (StreamPause(true))
        SetState(psResume);
}

void TCustomPlayer::TogglePause() {
    bool paused = false;
    {
        // The state is read under the lock. StreamPause checks it again, so a change made in
        // between makes it return false.
        auto lock = LockPlayer();
        if (!playback_)
            return;
        paused = playback_->Paused;
    }
    if (StreamPause(paused))
        SetState(paused ? psResume : psPause);
}

// Pauses (`fromPaused` false) or resumes a playback that is in the other
// state; false when there is none or it already is. A pause first lets a
// picture of a pending seek arrive, so that it stops on the new place; a
// resume needs no such wait (the seek's picture shows as it plays on).
bool TCustomPlayer::StreamPause(bool fromPaused) {
    if (!fromPaused) {
        // Waits at most 250 ms, then sets the event so later waits pass at once. frameReady_ below
        // works the same way.
        seekDone_.WaitFor(250);
        seekDone_.Set();
    }
    auto lock = LockPlayer();
    if (!playback_ || playback_->Paused != fromPaused)
        return false;
    if (!fromPaused && playback_->VideoStream != nullptr) {
        // The lock is released during the wait and the playback checked again after it, since it
        // may have closed or paused meanwhile.
        lock.unlock();
        frameReady_.WaitFor(250);
        frameReady_.Set();
        lock = LockPlayer();
        if (!playback_ || playback_->Paused)
            return false;
    }
    StreamPauseLocked(playback_.get());
    return true;
}

// Switches between paused and playing, keeping the frame timer so that the
// pictures after a pause are not late. The player lock is held.
void TCustomPlayer::StreamPauseLocked(TPlaybackState* pb) {
    // Pausing only sets the flag.
    if (!pb->Paused) {
        pb->Paused = true;
        return;
    }
    std::lock_guard pict(pb->PictMutex);
    const double now = NowSec();
    // Pictures waiting in the slots move on by the time the pause took.
    if (pb->CurrentPtsDrift != 0) {
        // Example: drift -90 and CurrentPts 10 with now 105 give 5 s paused, and every queued
        // target moves 5 s later. With no picture shown yet (drift 0), nothing moves.
        const double pausedSec = now + pb->CurrentPtsDrift - pb->CurrentPts;
        pb->FrameTimer += pausedSec;
        for (int i = 0; i < pb->PictSize; ++i)
            pb->Pict[(pb->PictRIndex + i) % kPictureSlots].TargetTimeSec += pausedSec;
    }
    if (pb->ReadPauseResult != AVERROR(ENOSYS))
        pb->CurrentPts = pb->CurrentPtsDrift + now;
    // The clock goes on from CurrentPts at the moment of the resume.
    pb->CurrentPtsDrift = pb->CurrentPts - now;
    pb->Paused = false;
}

void TCustomPlayer::Seek(int flags, bool wait, int64_t position) {
    auto lock = LockPlayer();
    TPlaybackState* pb = playback_.get();
    if (pb == nullptr)
        return;
    // Byte seeks pass the position through unchanged, not relative.
    if (flags & AVSEEK_FLAG_BYTE) {
        lock.unlock();
        StreamSeek(flags, wait, 0, position);
        return;
    }
    // A duration that is not known does not bound the target.
    int64_t target = pb->DurationUs > 0 ? std::min(position, pb->DurationUs) : position;
    target = std::max<int64_t>(target, 0) + pb->StartTimeUs;
    const int64_t relative = position <= 0 ? 1 : 0;
    lock.unlock();
    StreamSeek(flags, wait, relative, target);
}

void TCustomPlayer::StreamSeek(int flags, bool wait, int64_t relative, int64_t position) {
    {
        auto lock = LockPlayer();
        TPlaybackState* pb = playback_.get();
        if (pb == nullptr)
            return;
        std::lock_guard seek(pb->SeekMutex);
        // A request made while one is pending is dropped.
        if (pb->SeekRequest)
            return;
        seeking_ = true;
        pb->PausedAtSeek = pb->Paused.load();
        pb->SeekPos = position;
        pb->SeekRel = relative;
        // Only the low four flag bits are kept.
        pb->SeekFlags = flags & 15;
        // Reset before the request is raised, so a waiter blocks until this seek is done.
        seekDone_.Reset();
        pb->SeekRequest = true;
    }
    if (!wait)
        return;
    // With wait, waits for the seek, then for its first picture when there is video.
    WaitPumping(seekDone_);
    bool hasVideo = false;
    {
        auto lock = LockPlayer();
        hasVideo = playback_ && playback_->VideoStream != nullptr;
    }
    if (hasVideo)
        WaitPumping(frameReady_);
}

TBitmap24* TCustomPlayer::Snapshot() {
    int64_t timeUs = 0;
    return CurrentFrame(timeUs);
}

bool TCustomPlayer::PictureShown() {
    auto lock = LockPlayer();
    TPlaybackState* pb = playback_.get();
    if (pb == nullptr || pb->VideoStream == nullptr)
        return false;
    std::lock_guard pict(pb->PictMutex);
    return pb->ShownFrame != nullptr;
}

// A copy of the picture last drawn (or, before any, the next to be drawn),
// referenced under the picture lock so that the video thread cannot replace
// it while it is converted.
TBitmap24* TCustomPlayer::CurrentFrame(int64_t& timeUs) {
    TBitmapConverter& c = snapshotConverter_;
    // The bitmap belongs to the converter and is reused, so each call overwrites what the previous
    // one returned.
    if (c.Bitmap == nullptr)
        c.Bitmap = new TBitmap24;
    timeUs = -1;
    AVFrame* picture = nullptr;
    double ptsSec = 0;
    int64_t startUs = 0;
    {
        auto lock = LockPlayer();
        TPlaybackState* pb = playback_.get();
        // 0x0 without a playback or video; codec-sized when there is no picture to copy. timeUs
        // stays -1 in both cases.
        if (pb == nullptr || pb->VideoStream == nullptr) {
            c.Bitmap->SetSize(0, 0);
            return c.Bitmap;
        }
        startUs = pb->StartTimeUs;
        std::lock_guard pict(pb->PictMutex);
        const AVFrame* source = pb->ShownFrame;
        ptsSec = pb->ShownPtsSec;
        if (source == nullptr && pb->PictSize > 0) {
            source = pb->Pict[pb->PictRIndex].Frame;
            ptsSec = pb->Pict[pb->PictRIndex].PtsSec;
        }
        // The frame is cloned under the lock and converted outside it.
        if (source != nullptr && source->data[0] != nullptr)
            picture = lav::av_frame_clone(source);
        if (picture == nullptr) {
            c.Bitmap->SetSize(pb->VideoCodec->width, pb->VideoCodec->height);
            return c.Bitmap;
        }
    }
    timeUs = std::llround(ptsSec * 1e6) - startUs;
    if (!ConvertToBitmap(c, picture->data, picture->linesize, picture->format, picture->height,
                         picture->width))
        c.Bitmap->SetSize(0, 0);
    lav::av_frame_free(&picture);
    return c.Bitmap;
}

void TCustomPlayer::SetState(TPlayState state) {
    state_.store(state);
    bool hasHandler = false;
    {
        std::lock_guard lock(handlerMutex_);
        hasHandler = static_cast<bool>(onState_);
    }
    // Without a state handler, a stop is still posted as ekStop.
    if (hasHandler)
        PostPlayerEvent({ekState, state, 0});
    else if (state == psStop)
        PostPlayerEvent({ekStop, state, 0});
}

// Called on the play thread after each refresh and on the video thread at
// the end of the file.
void TCustomPlayer::DoPosition(TPlaybackState* pb) {
    if (pb == nullptr || pb->IsImageSequence)
        return;
    int64_t position = 0;
    if (pb->VideoStream != nullptr) {
        // Positions are in microseconds from the stream start.
        position = std::llround(VideoClockSec(pb) * 1e6) - pb->StartTimeUs;
    } else if (pb->AudioStream != nullptr) {
        position = std::llround(AudioClockSec(pb) * 1e6) - pb->StartTimeUs;
        // For audio alone, a clock past the audio duration but short of the container duration
        // jumps to the end.
        if (pb->AudioDurationUs > 0 && position >= pb->AudioDurationUs && position < pb->DurationUs)
            position = pb->DurationUs;
    } else {
        return;
    }
    currentPosition_.store(position);
    bool post = false;
    {
        std::lock_guard lock(positionMutex_);
        // At or past the end, the position is the duration. If that was not the last one sent,
        // lastSentPosition_ becomes 0 so that the end is posted.
        if (pb->DurationUs > 0 && position >= pb->DurationUs) {
            if (lastSentPosition_ != pb->DurationUs)
                lastSentPosition_ = 0;
            position = pb->DurationUs;
        }
        // Otherwise only changes over 10 ms are posted. Example: after 5,000,000, 5,008,000 is not
        // posted but 5,012,000 is.
        if (lastSentPosition_ == AV_NOPTS_VALUE ||
            std::llabs(position - lastSentPosition_) > 10000) {
            lastSentPosition_ = position;
            post = true;
        }
    }
    bool hasHandler = false;
    {
        std::lock_guard lock(handlerMutex_);
        hasHandler = static_cast<bool>(onPosition_);
    }
    if (post && hasHandler)
        PostPlayerEvent({ekPosition, psPlay, position});
    // End of playback, once the last picture has been shown: reported once,
    // until a seek or a new picture clears the mark. The play and the video
    // thread both come here; the exchange lets only one of them report it.
    if (!pb->IsCaptureDevice && !pb->EndReported && pb->DrainedAtEof && LastPictureShown(pb) &&
        !pb->EndReported.exchange(true))
        SetState(psEnd);
}

bool TCustomPlayer::LastPictureShown(TPlaybackState* pb) {
    // Audio alone counts as shown. Video needs the decoder drained and no picture queued.
    if (pb->VideoStream == nullptr)
        return true;
    std::lock_guard lock(pb->PictMutex);
    return pb->VideoDrained && pb->PictSize == 0;
}

bool TCustomPlayer::HookWanted() const {
    // Both the hook switch and a handler are needed.
    if (!hook_.load())
        return false;
    std::lock_guard lock(handlerMutex_);
    return static_cast<bool>(onHook_);
}

bool TCustomPlayer::RaiseHook(TBitmap24* bitmap, int64_t ptsUs) {
    THookEvent handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = onHook_;
    }
    if (!handler)
        return false;
    const int width = bitmap->Width();
    const int height = bitmap->Height();
    // A throwing handler is logged and counts as failure.
    try {
        handler(this, bitmap, ptsUs);
    } catch (const std::exception& e) {
        Log(this, llError, std::string("Error occurs OnHook: ") + e.what());
        return false;
    }
    // False when the handler changed the bitmap's size.
    return bitmap->Width() == width && bitmap->Height() == height;
}

void TCustomPlayer::ResetPlaybackState() {
    {
        std::lock_guard lock(positionMutex_);
        lastSentPosition_ = AV_NOPTS_VALUE;
    }
    currentPosition_.store(-1);
    // Set so that a pause or seek wait does not block on an old seek.
    seekDone_.Set();
    seeking_ = false;
}

} // namespace kx

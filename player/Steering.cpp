// The steering thread: Open and Close asked for from the main thread run
// here, so that no file, however slow, holds the main thread. Requests do not
// queue up: the newest replaces the one waiting, and cancels an Open in flight.
#include <pthread.h>

#include "platform/MainThread.h"
#include "player/FFPlay.h"
#include "player/detail/StartThread.h"

namespace kx {

using namespace player;

void TCustomPlayer::SetOnOpened(TOpenedEvent handler) {
    std::lock_guard lock(handlerMutex_);
    onOpened_ = std::move(handler);
}

void TCustomPlayer::OpenAsync(const std::string& fileName, bool startPaused) {
    Steer({true, fileName, startPaused});
}

void TCustomPlayer::CloseAsync() {
    Steer({false, {}, false});
}

void TCustomPlayer::Steer(TSteerRequest request) {
    std::lock_guard lock(steerMutex_);
    if (steerQuit_)
        return;
    steerNext_ = std::move(request);
    if (steering_)
        openCancel_ = true;
    if (!steerThread_.joinable() &&
        !StartThread(this, steerThread_, [this] { SteeringThreadBody(); })) {
        steerNext_.reset();
        return;
    }
    steerSignal_.notify_all();
}

bool TCustomPlayer::WaitSteered(int limitMs) {
    const bool pump = HasMainThreadDispatcher() && IsMainThread();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::unique_lock lock(steerMutex_);
    while (steering_ || steerNext_ || givenUpReads_ > 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (pump) {
            lock.unlock();
            ProcessPendingMessages();
            lock.lock();
        }
        steerSignal_.wait_for(lock, std::chrono::milliseconds(pump ? 5 : 50));
    }
    return true;
}

void TCustomPlayer::SteeringThreadBody() {
    pthread_setname_np(pthread_self(), "play/steer");
    std::unique_lock lock(steerMutex_);
    for (;;) {
        steerSignal_.wait(lock, [this] { return steerQuit_ || steerNext_.has_value(); });
        if (steerQuit_)
            break;
        const TSteerRequest request = std::move(*steerNext_);
        steerNext_.reset();
        steering_ = true;
        openCancel_ = false;
        lock.unlock();
        CarryOut(request);
        lock.lock();
        steering_ = false;
        steerSignal_.notify_all();
    }
}

void TCustomPlayer::CarryOut(const TSteerRequest& request) {
    if (!request.Open) {
        Close(true);
        return;
    }
    const bool opened = Open(request.FileName, 0, request.StartPaused);
    if (OpenCancelled())
        return; // a newer request follows; it is the one to tell about
    TOpenedEvent handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = onOpened_;
    }
    if (handler)
        RaiseSafely([&] { handler(this, opened); });
}

void TCustomPlayer::ReadGivenUp() {
    std::lock_guard lock(steerMutex_);
    ++givenUpReads_;
}

void TCustomPlayer::GivenUpReadEnded() {
    std::lock_guard lock(steerMutex_);
    --givenUpReads_;
    steerSignal_.notify_all();
}

// Ends the steering thread after the request it carries out; the playback
// is closed by the caller.
void TCustomPlayer::StopSteering() {
    {
        std::lock_guard lock(steerMutex_);
        steerQuit_ = true;
        steerNext_.reset();
        openCancel_ = true;
        steerSignal_.notify_all();
    }
    if (steerThread_.joinable())
        steerThread_.join();
}

} // namespace kx

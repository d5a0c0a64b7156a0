/*
 * Runs a previewer's window work on the main thread. A worker's ShowPicture stores the picture in
 * the previewer, dispatches PaintPreview through CallInMainThread, then reads the closed flag.
 * That flag is shared with the window's close handler. The window comes from the installed
 * factory, which has its own mutex, and is created on the first painted picture. If no main thread
 * can be reached, a destroyed previewer parks its window in a global list that
 * FreeParkedPreviewWindows empties.
 */
#include "engine/Previewer.h"

#include <mutex>
#include <vector>

#include "media/MediaHelpers.h"
#include "platform/MainThread.h"

namespace kx {

namespace {

std::mutex gFactoryMutex; // guards gFactory
TPreviewWindowFactory gFactory;

std::mutex gParkedMutex; // guards gParked
std::vector<std::unique_ptr<IPreviewWindow>> gParked;

// Window work may run here: on the main thread, or handed to it.
bool MainThreadReachable() {
    return IsMainThread() || HasMainThreadDispatcher();
}

std::unique_ptr<IPreviewWindow> CreateWindow(std::function<void()> closed) {
    std::lock_guard lock(gFactoryMutex);
    return gFactory ? gFactory(std::move(closed)) : nullptr;
}

} // namespace

void InstallPreviewWindowFactory(TPreviewWindowFactory factory) {
    std::lock_guard lock(gFactoryMutex);
    gFactory = std::move(factory);
}

// The list is swapped out under the lock, so the windows are destroyed when parked goes out of
// scope, with the mutex no longer held.
void FreeParkedPreviewWindows() {
    std::vector<std::unique_ptr<IPreviewWindow>> parked;
    {
        std::lock_guard lock(gParkedMutex);
        parked.swap(gParked);
    }
}

TPreviewer::~TPreviewer() {
    *closed_ = true;
    if (window_ == nullptr)
        return;
    if (MainThreadReachable()) {
        CallInMainThread([this] { ClosePreview(); });
        return;
    }
    // No main thread to hand the window to: never touch it from here.
    std::lock_guard lock(gParkedMutex);
    gParked.push_back(std::move(window_));
}

bool TPreviewer::ShowPicture(const TBitmap24* bitmap, int32_t frameIndex, int64_t timeUs) {
    if (*closed_)
        return false;
    if (!MainThreadReachable()) {
        *closed_ = true;
        return false;
    }
    bitmap_ = bitmap;
    frameIndex_ = frameIndex;
    timeUs_ = timeUs;
    CallInMainThread([this] { PaintPreview(); });
    // Clearing the pointer makes any later PaintPreview draw nothing, since the bitmap is only
    // valid during this call.
    bitmap_ = nullptr;
    return !*closed_;
}

void TPreviewer::PaintPreview() {
    if (*closed_ || bitmap_ == nullptr)
        return;
    if (window_ == nullptr) {
        window_ = CreateWindow([closed = closed_] { *closed = true; });
        if (window_ == nullptr) {
            *closed_ = true;
            return;
        }
    }
    window_->ShowPicture(*bitmap_, FormatTimestamp(timeUs_));
}

void TPreviewer::ClosePreview() {
    window_.reset();
}

} // namespace kx

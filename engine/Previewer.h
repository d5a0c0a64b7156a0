// The conversion previewer: shows a task's converted pictures in a small
// floating window, captioned with the picture's time. The engine creates one
// per task on the first preview picture; the window itself belongs to the
// windows program, which installs a factory for it, so the core links no
// window toolkit. Every window call runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kx {

class TBitmap24;

// A preview window as the windows program implements it. Created, used and
// destroyed on the main thread only.
class IPreviewWindow {
public:
    virtual ~IPreviewWindow() = default;
    // Draws the picture at the window's top-left corner with the caption. The
    // first call shows the window, sized to that picture; later pictures are
    // drawn at the same place without resizing.
    virtual void ShowPicture(const TBitmap24& picture, const std::string& caption) = 0;
};

// Makes a window that calls `closed` (on the main thread) when the user closes it.
using TPreviewWindowFactory =
    std::function<std::unique_ptr<IPreviewWindow>(std::function<void()> closed)>;

// Installs (or, with nullptr, removes) the factory. Without one no window can
// be shown and a previewer answers as if its window had been closed.
void InstallPreviewWindowFactory(TPreviewWindowFactory factory);

// Deletes, on the main thread, the windows of previewers that were destroyed on
// a worker while no main-thread dispatcher was installed.
void FreeParkedPreviewWindows();

class TPreviewer {
public:
    TPreviewer() = default;
    // Closes and frees the window on the main thread.
    ~TPreviewer();
    TPreviewer(const TPreviewer&) = delete;
    TPreviewer& operator=(const TPreviewer&) = delete;

    // Called by a task's worker: draws the picture in the main thread and waits
    // for it. True while the window has not been closed; false afterwards,
    // without drawing.
    bool ShowPicture(const TBitmap24* bitmap, int32_t frameIndex, int64_t timeUs);

private:
    void PaintPreview(); // main thread
    void ClosePreview(); // main thread

    // Set on the main thread (or when it cannot be reached); never cleared. Shared
    // with the window's close handler, which may outlive a parked previewer.
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
    // Handed from the worker to the main thread through the dispatcher's lock.
    const TBitmap24* bitmap_ = nullptr; // the engine's converter's bitmap; valid during ShowPicture
    int32_t frameIndex_ = 0;            // kept, not shown
    int64_t timeUs_ = 0;
    std::unique_ptr<IPreviewWindow> window_; // main thread only; created on the first picture
};

} // namespace kx

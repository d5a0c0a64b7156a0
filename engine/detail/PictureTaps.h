// Where the pictures of a run leave the engine besides the encoders: the
// custom hook on each decoded picture (with the handler's changes written
// back) and the previews of the encoded pictures (PictureTaps.cpp).
#pragma once

#include <cstdint>

#include "media/LibHandles.h"

struct AVFrame;

namespace kx {

class TCustomFFmpeg;

class TPictureTaps {
public:
    explicit TPictureTaps(TCustomFFmpeg& task) : task_(task) {}

    // The run starts: hooks run when the task has a hook handler.
    void Start();
    bool Hooking() const { return hooking_; }
    // A decoded picture arrived: its number is the FrameIndex of hooks and previews.
    void CountPicture() { ++frameCounter_; }
    // The picture as a 24-bit bitmap to OnCustomHook and, when the handler
    // wants, its changes back into the (writable) picture.
    void RunCustomHook(AVFrame* picture, int64_t ptsUs);
    // An encoded picture for the previews, at most one per preview interval.
    void HandPreview(const AVFrame* picture, int64_t ptsUs);

private:
    bool WriteBackBitmap(AVFrame* picture);
    void ShowInPreviewer(const AVFrame* picture, int64_t ptsUs);

    TCustomFFmpeg& task_;
    int frameCounter_ = 0;   // decoded pictures; FrameIndex of hooks and previews
    bool hooking_ = false;   // the custom hook is still wanted
    TSwsPtr hookBackScaler_; // bitmap back into the picture's format
    int64_t lastPreviewUs_ = 0;
};

} // namespace kx

// The custom hook and the previews of a run's pictures (TPictureTaps). The
// previewer path shows the picture as a bitmap in the task's previewer
// window until the user closes it.
#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/detail/FFmpeg.h"
#include "engine/detail/PictureTaps.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"

namespace kx {

void TPictureTaps::Start() {
    hooking_ = static_cast<bool>(task_.OnCustomHook);
}

void TPictureTaps::RunCustomHook(AVFrame* picture, int64_t ptsUs) {
    TBitmapConverter& converter = task_.hookConverter_;
    if (!ConvertToBitmap(converter, picture->data, picture->linesize, picture->format,
                         picture->height, picture->width)) {
        Log(&task_, llError, "Cannot initialize the toRGB conversion context");
        hooking_ = false;
        return;
    }
    bool writeBack = true;
    bool stopHooking = false;
    try {
        task_.OnCustomHook(&task_, converter.Bitmap, frameCounter_, ptsUs, writeBack, stopHooking);
    } catch (const std::exception& e) {
        Log(&task_, llError, std::string("Error occurs OnCustomHook: ") + e.what());
        writeBack = false;
    }
    // A handler that resized the bitmap has no picture to give back.
    const TBitmap24& bitmap = *converter.Bitmap;
    if (bitmap.Width() != picture->width || bitmap.Height() != picture->height)
        writeBack = false;
    if (writeBack && !WriteBackBitmap(picture)) {
        Log(&task_, llError, "Cannot initialize the fromRGB conversion context");
        stopHooking = true;
    }
    if (stopHooking)
        hooking_ = false;
}

bool TPictureTaps::WriteBackBitmap(AVFrame* picture) {
    TBitmapConverter& c = task_.hookConverter_;
    const TBitmap24& bitmap = *c.Bitmap;
    const bool direct = picture->format == c.DestPixelFormat && c.CurrentSource == picture->data;
    uint8_t* rows = direct ? picture->data[0] : c.DestData[0];
    const int linesize = direct ? picture->linesize[0] : c.DestLinesize[0];
    const size_t rowBytes = static_cast<size_t>(std::min(bitmap.BytesPerLine(), linesize));
    for (int row = 0; row < bitmap.Height(); ++row)
        std::memcpy(rows + static_cast<ptrdiff_t>(row) * linesize, bitmap.ScanLine(row), rowBytes);
    if (direct)
        return true;
    SwsContext* scaler = lav::sws_getCachedContext(
        hookBackScaler_.release(), picture->width, picture->height,
        static_cast<AVPixelFormat>(c.DestPixelFormat), picture->width, picture->height,
        static_cast<AVPixelFormat>(picture->format), SWS_BICUBIC, nullptr, nullptr, nullptr);
    hookBackScaler_.reset(scaler);
    if (scaler == nullptr)
        return false;
    lav::sws_scale(scaler, c.DestData, c.DestLinesize, 0, picture->height, picture->data,
                   picture->linesize);
    return true;
}

// The flags are read and changed under their lock, but the lock is not held
// while a handler runs: the handler runs on the main thread, which may itself
// be waiting for that lock to change the flags.
void TPictureTaps::HandPreview(const AVFrame* picture, int64_t ptsUs) {
    const int flags = task_.PreviewFlags();
    const int64_t now = lav::av_gettime_relative();
    if (now - lastPreviewUs_ <= task_.PreviewIntervalUs())
        return;
    lastPreviewUs_ = now;
    if ((flags & pfPreviewBitmap) != 0 && task_.OnPreviewBitmap) {
        TBitmapConverter& converter = task_.previewConverter_;
        if (ConvertToBitmap(converter, picture->data, picture->linesize, picture->format,
                            picture->height, picture->width)) {
            task_.OnPreviewBitmap(&task_, converter.Bitmap, frameCounter_, ptsUs);
            return;
        }
        Log(&task_, llError, "Cannot initialize the toRGB conversion context");
        std::lock_guard<std::mutex> lock(PreviewFlagsLock());
        task_.previewFlags_ &= ~pfPreviewBitmap;
        return;
    }
    if ((flags & pfPreview) != 0)
        ShowInPreviewer(picture, ptsUs);
}

// The flags' lock is not held here: the previewer waits for the main thread,
// which may itself be waiting for that lock to change the flags.
void TPictureTaps::ShowInPreviewer(const AVFrame* picture, int64_t ptsUs) {
    TBitmapConverter& converter = task_.previewConverter_;
    if (!ConvertToBitmap(converter, picture->data, picture->linesize, picture->format,
                         picture->height, picture->width)) {
        Log(&task_, llError, "Cannot initialize the toRGB conversion context");
        task_.StopPreviewer();
        return;
    }
    const std::shared_ptr<TPreviewer> previewer = task_.PreviewerToShow();
    if (previewer == nullptr)
        return;
    bool open = false;
    try {
        open = previewer->ShowPicture(converter.Bitmap, frameCounter_, ptsUs);
    } catch (const std::exception& e) {
        // A window that fails ends the previews of this task, not its conversion.
        Log(&task_, llError, std::string("Preview failed: ") + e.what());
    }
    if (!open)
        task_.StopPreviewer();
}

} // namespace kx

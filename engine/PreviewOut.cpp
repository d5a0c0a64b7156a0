// The previewer path of the encoded pictures: the picture as a bitmap, shown
// in the task's previewer window until the user closes it.
#include <exception>

#include "engine/detail/TranscodeTypes.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"

namespace kx {

// The flags' lock is not held here: the previewer waits for the main thread,
// which may itself be waiting for that lock to change the flags.
void TTranscoder::ShowInPreviewer(const AVFrame* picture, int64_t ptsUs) {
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

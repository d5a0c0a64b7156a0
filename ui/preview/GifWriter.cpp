/*
 * Turns a picture into a single-frame 8-bit GIF. The pixels are split into red, green and blue
 * planes, giflib's quantiser maps them to palette indexes, and the indexes are written line by
 * line after the screen and image descriptors. Each giflib failure returns false with a step and
 * reason in error, and TGifFile closes an opened file on every early return.
 */
#include "ui/preview/GifWriter.h"

#include <gif_lib.h>

#include <memory>
#include <vector>

namespace kx::ui {
namespace {

// Deleter for the open GIF file; its close error code is dropped, since only the early-return
// paths rely on it.
struct TGifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
using TGifFile = std::unique_ptr<GifFileType, TGifCloser>;

struct TColourPlanes {
    std::vector<GifByteType> Red, Green, Blue;
};

TColourPlanes SplitPlanes(const QImage& rgb) {
    TColourPlanes planes;
    // Widened to size_t before multiplying, so a large picture such as 70000 x 70000 does not
    // overflow int.
    const size_t count = static_cast<size_t>(rgb.width()) * rgb.height();
    planes.Red.reserve(count);
    planes.Green.reserve(count);
    planes.Blue.reserve(count);
    for (int y = 0; y < rgb.height(); ++y) {
        // RGB32 stores each pixel as one QRgb, so a scan line reads as an array of width QRgb
        // values.
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            planes.Red.push_back(static_cast<GifByteType>(qRed(line[x])));
            planes.Green.push_back(static_cast<GifByteType>(qGreen(line[x])));
            planes.Blue.push_back(static_cast<GifByteType>(qBlue(line[x])));
        }
    }
    return planes;
}

// Returns false so callers can return it directly; a null reason string becomes "unknown error".
bool Failed(std::string& error, const char* step, int code) {
    const char* reason = GifErrorString(code);
    error = std::string(step) + ": " + (reason ? reason : "unknown error");
    return false;
}

} // namespace

bool WriteGif(const QImage& image, const std::string& path, std::string& error) {
    // RGB32 gives every source format the 32-bit layout SplitPlanes reads.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    if (width <= 0 || height <= 0) {
        error = "empty picture";
        return false;
    }
    TColourPlanes planes = SplitPlanes(rgb);
    std::vector<GifByteType> indexes(static_cast<size_t>(width) * height);
    // Passed by address: the quantiser is given the palette size through it.
    int colours = 256;
    std::vector<GifColorType> palette(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &colours,
                          planes.Red.data(), planes.Green.data(), planes.Blue.data(),
                          indexes.data(), palette.data()) == GIF_ERROR)
        return Failed(error, "colour reduction", E_GIF_ERR_NOT_ENOUGH_MEM);
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
        GifMakeMapObject(256, palette.data()), GifFreeMapObject);
    if (!map)
        return Failed(error, "palette", E_GIF_ERR_NOT_ENOUGH_MEM);
    int code = 0;
    // false means no existence test, so an existing file at path is overwritten.
    TGifFile gif(EGifOpenFileName(path.c_str(), false, &code));
    if (!gif)
        return Failed(error, path.c_str(), code);
    // Colour resolution 8 and background index 0; the image covers the whole screen from 0,0, not
    // interlaced, with no local palette.
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, map.get()) == GIF_ERROR ||
        EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR)
        return Failed(error, path.c_str(), gif->Error);
    for (int y = 0; y < height; ++y)
        if (EGifPutLine(gif.get(), indexes.data() + static_cast<size_t>(y) * width, width) ==
            GIF_ERROR)
            return Failed(error, path.c_str(), gif->Error);
    // Released first so the deleter does not close the file a second time; closing here lets a
    // failure on the final close be reported.
    GifFileType* open = gif.release();
    if (EGifCloseFile(open, &code) == GIF_ERROR)
        return Failed(error, path.c_str(), code);
    return true;
}

} // namespace kx::ui

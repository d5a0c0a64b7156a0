// Decoded pictures to 24-bit bitmaps for hooks, previews and snapshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

// A 24-bit bitmap of our own: rows top-down, pixels B, G, R, each row padded
// to a multiple of 4 bytes. The windows turn it into an image.
class TBitmap24 {
public:
    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BytesPerLine() const { return bytesPerLine_; }
    uint8_t* ScanLine(int row) { return pixels_.data() + static_cast<size_t>(row) * bytesPerLine_; }
    const uint8_t* ScanLine(int row) const {
        return pixels_.data() + static_cast<size_t>(row) * bytesPerLine_;
    }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }

private:
    int width_ = 0;
    int height_ = 0;
    int bytesPerLine_ = 0;
    std::vector<uint8_t> pixels_;
};

struct TBitmapConverter {
    TBitmapConverter();
    ~TBitmapConverter();
    TBitmapConverter(const TBitmapConverter&) = delete;
    TBitmapConverter& operator=(const TBitmapConverter&) = delete;

    int DestPixelFormat = 3;     // packed BGR 24-bit (AV_PIX_FMT_BGR24)
    TBitmap24* Bitmap = nullptr; // created on first use, owned
    uint8_t* DestData[4] = {};   // the scaled picture, in the conversion buffer
    int DestLinesize[4] = {};
    const uint8_t* const* CurrentSource = nullptr; // planes the last conversion copied from

    // The conversion buffer and the scaler, defined where they are used.
    struct TScaleState;

private:
    friend bool ConvertToBitmap(TBitmapConverter&, const uint8_t* const[], const int[], int, int,
                                int);
    friend void ResetBitmapConverter(TBitmapConverter&);

    // Made on the first picture that needs scaling, released by a reset.
    std::unique_ptr<TScaleState> scale_;
};

// Converts a picture (planes and line sizes) of `srcPixelFormat` into the
// converter's bitmap; false when no scaler can be had.
bool ConvertToBitmap(TBitmapConverter& converter, const uint8_t* const data[], const int linesize[],
                     int srcPixelFormat, int height, int width);
void ResetBitmapConverter(TBitmapConverter& converter);

} // namespace kx

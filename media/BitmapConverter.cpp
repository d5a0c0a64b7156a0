/*
 * Converts decoded pictures into 24-bit BGR bitmaps whose rows are padded to 4 bytes.
 * ConvertToBitmap first sizes the bitmap. It then copies the caller's planes row by row, or, when
 * they are not already in the target layout, scales them through swscale into a reusable av_malloc
 * buffer kept in TScaleState and copies from there. The converter owns both the bitmap and the
 * scale state. ResetBitmapConverter frees them and restores the defaults, and the destructor calls
 * it. TScaleState releases its buffer and scaler only while those entry points are still bound.
 */
#include "media/BitmapConverter.h"

#include <algorithm>
#include <cstring>

#include "media/FFmpegApi.h"

namespace kx {

void TBitmap24::SetSize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Rows are rounded up to a multiple of 4 bytes. For example, width 5 gives 15 bytes, and (15 +
    // 3) & ~3 = 16.
    bytesPerLine_ = (width_ * 3 + 3) & ~3;
    pixels_.assign(static_cast<size_t>(bytesPerLine_) * height_, 0);
}

// The buffer comes from av_malloc; both may outlive the libraries' binding
// (a converter freed after an unload), so each is released only while bound.
struct TBitmapConverter::TScaleState {
    TScaleState() = default;
    TScaleState(const TScaleState&) = delete;
    TScaleState& operator=(const TScaleState&) = delete;
    ~TScaleState() {
        // Unbinding sets these entry points to null, so without the check a state destroyed after
        // an unload would call through a null pointer.
        if (Buffer != nullptr && lav::av_free != nullptr)
            lav::av_free(Buffer);
        if (Scaler != nullptr && lav::sws_freeContext != nullptr)
            lav::sws_freeContext(Scaler);
    }

    uint8_t* Buffer = nullptr;
    int BufferSize = 0;
    SwsContext* Scaler = nullptr;
};

TBitmapConverter::TBitmapConverter() = default;

TBitmapConverter::~TBitmapConverter() {
    ResetBitmapConverter(*this);
}

namespace {

// Scales the picture into the converter's own BGR buffer; false without a scaler.
bool ScaleIntoBuffer(TBitmapConverter& c, TBitmapConverter::TScaleState& s,
                     const uint8_t* const data[], const int linesize[], int srcPixelFormat,
                     int height, int width) {
    const auto dest = static_cast<AVPixelFormat>(c.DestPixelFormat);
    // The scaler writes whole vectors, beyond the end of short rows: rows are
    // padded to 64 bytes and the buffer ends with room to spare.
    constexpr int kRowAlign = 64;
    constexpr int kTailPadding = 64;
    const int rows = lav::av_image_get_buffer_size(dest, width, height, kRowAlign);
    if (rows < 0)
        return false;
    const int size = rows + kTailPadding;
    // The buffer only grows. A smaller picture reuses the larger buffer already held.
    if (s.Buffer == nullptr || s.BufferSize < size) {
        // The old buffer is freed before the new allocation. A failed av_malloc therefore leaves
        // Buffer null and BufferSize 0, and the next picture retries from a clean state.
        lav::av_free(s.Buffer);
        s.Buffer = static_cast<uint8_t*>(lav::av_malloc(static_cast<size_t>(size)));
        s.BufferSize = s.Buffer ? size : 0;
        if (s.Buffer == nullptr)
            return false;
    }
    // Points DestData and DestLinesize into the buffer, with each row aligned to 64 bytes. They
    // stay valid until the buffer is replaced or freed.
    lav::av_image_fill_arrays(c.DestData, c.DestLinesize, s.Buffer, dest, width, height, kRowAlign);
    // sws_getCachedContext keeps the existing scaler while the sizes and formats are unchanged,
    // and replaces it otherwise.
    s.Scaler = lav::sws_getCachedContext(s.Scaler, width, height,
                                         static_cast<AVPixelFormat>(srcPixelFormat), width, height,
                                         dest, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (s.Scaler == nullptr)
        return false;
    lav::sws_scale(s.Scaler, data, linesize, 0, height, c.DestData, c.DestLinesize);
    return true;
}

} // namespace

bool ConvertToBitmap(TBitmapConverter& c, const uint8_t* const data[], const int linesize[],
                     int srcPixelFormat, int height, int width) {
    if (c.Bitmap == nullptr)
        c.Bitmap = new TBitmap24;
    if (c.Bitmap->Width() != width || c.Bitmap->Height() != height)
        c.Bitmap->SetSize(width, height);

    const uint8_t* const* source = data;
    const int* sourceLinesize = linesize;
    // A direct copy needs the source to already have the target format, even dimensions, and a
    // first-plane stride equal to the bitmap's own. Otherwise the picture goes through the scaler.
    const bool copyAsItStands = srcPixelFormat == c.DestPixelFormat && width % 2 == 0 &&
                                height % 2 == 0 && linesize[0] == c.Bitmap->BytesPerLine();
    if (!copyAsItStands) {
        if (!c.scale_)
            c.scale_ = std::make_unique<TBitmapConverter::TScaleState>();
        if (!ScaleIntoBuffer(c, *c.scale_, data, linesize, srcPixelFormat, height, width))
            return false;
        source = c.DestData;
        sourceLinesize = c.DestLinesize;
    }
    // This refers either to the caller's planes or to the converter's DestData. It stays valid
    // only as long as whichever of them it names.
    c.CurrentSource = source;
    // Only the smaller of the two strides is copied per row. For a width-5 picture, the scaled
    // stride is 64 but the bitmap row is 16, so 16 bytes are copied.
    const size_t rowBytes =
        static_cast<size_t>(std::min(sourceLinesize[0], c.Bitmap->BytesPerLine()));
    for (int row = 0; row < height; ++row)
        std::memcpy(c.Bitmap->ScanLine(row),
                    source[0] + static_cast<ptrdiff_t>(row) * sourceLinesize[0], rowBytes);
    return true;
}

void ResetBitmapConverter(TBitmapConverter& c) {
    delete c.Bitmap;
    c.Bitmap = nullptr;
    c.scale_.reset();
    // This restores the same packed BGR format that the header gives as the default value 3.
    c.DestPixelFormat = AV_PIX_FMT_BGR24;
    std::fill(std::begin(c.DestData), std::end(c.DestData), nullptr);
    std::fill(std::begin(c.DestLinesize), std::end(c.DestLinesize), 0);
    c.CurrentSource = nullptr;
}

} // namespace kx

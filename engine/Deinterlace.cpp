#include "engine/detail/Deinterlace.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/FFmpegApi.h"

namespace kx {

namespace {

// True for formats whose every component is a plane of one byte per sample.
bool IsPlanar8Bit(const AVPixFmtDescriptor* desc) {
    if (desc == nullptr || desc->nb_components == 0 ||
        (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                        AV_PIX_FMT_FLAG_FLOAT)) != 0)
        return false;
    for (int i = 0; i < desc->nb_components; ++i)
        if (desc->comp[i].depth != 8 || desc->comp[i].step != 1 || desc->comp[i].shift != 0)
            return false;
    return desc->nb_components == 1 || (desc->flags & AV_PIX_FMT_FLAG_PLANAR) != 0;
}

// One plane. `above` keeps the original of the odd line two lines up, since
// that line has been filtered already when the next odd line needs it.
void DeinterlacePlane(uint8_t* data, int linesize, int width, int height) {
    std::vector<uint8_t> above(static_cast<size_t>(width));
    std::vector<uint8_t> current(static_cast<size_t>(width));
    for (int y = 1; y < height; y += 2) {
        uint8_t* out = data + static_cast<ptrdiff_t>(y) * linesize;
        std::memcpy(current.data(), out, current.size());
        // Lines beyond the plane's edges repeat the nearest line.
        auto line = [&](int k) -> const uint8_t* {
            k = std::clamp(k, 0, height - 1);
            if (k == y)
                return current.data();
            if (k == y - 2)
                return above.data();
            return data + static_cast<ptrdiff_t>(k) * linesize;
        };
        const uint8_t *m2 = line(y - 2), *m1 = line(y - 1), *c = line(y), *p1 = line(y + 1),
                      *p2 = line(y + 2);
        for (int x = 0; x < width; ++x) {
            const int sum = -m2[x] + 4 * m1[x] + 2 * c[x] + 4 * p1[x] - p2[x];
            out[x] = static_cast<uint8_t>(std::clamp((sum + 4) >> 3, 0, 255));
        }
        above.swap(current);
    }
}

} // namespace

bool DeinterlaceInPlace(AVFrame* picture) {
    const AVPixFmtDescriptor* desc =
        lav::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
    if (!IsPlanar8Bit(desc) || picture->width <= 0 || picture->height <= 0)
        return false;
    const int planes = lav::av_pix_fmt_count_planes(static_cast<AVPixelFormat>(picture->format));
    for (int plane = 0; plane < planes; ++plane)
        if (picture->data[plane] == nullptr)
            return false;
    for (int plane = 0; plane < planes; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        const int width =
            chroma ? AV_CEIL_RSHIFT(picture->width, desc->log2_chroma_w) : picture->width;
        const int height =
            chroma ? AV_CEIL_RSHIFT(picture->height, desc->log2_chroma_h) : picture->height;
        DeinterlacePlane(picture->data[plane], picture->linesize[plane], width, height);
    }
    return true;
}

} // namespace kx

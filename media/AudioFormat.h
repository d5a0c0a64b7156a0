// The format of decoded audio frames as a resampler sees it: sample format,
// rate and channel layout. A resampler is set up for one such format; a
// stream may change it between frames (joined recordings, damaged headers),
// and every frame is checked against it.
#pragma once

#include <string>

#include "media/FFmpegApi.h"

namespace kx {

class TAudioFormat {
public:
    TAudioFormat() = default;
    ~TAudioFormat();
    TAudioFormat(const TAudioFormat& other);
    TAudioFormat& operator=(const TAudioFormat& other);

    // False until the first Set.
    bool Known() const { return format_ >= 0; }
    bool Matches(const AVFrame* frame) const;
    void Set(const AVFrame* frame);
    void Clear();
    // E.g. "fltp 48000 Hz stereo"; "none" before the first Set.
    std::string Describe() const;

    // The layout; the default one of its channel count where the frames name none.
    const AVChannelLayout& Layout() const { return layout_; }

private:
    int format_ = -1;
    int rate_ = 0;
    AVChannelLayout layout_{};
};

// The frame's channel layout, or the default one of its channel count when it
// names none; the caller uninits it.
AVChannelLayout LayoutOf(const AVFrame* frame);

// A frame no resampler can take: no channels or more than the library's
// planes, no rate, or no sample format.
bool UnusableAudioFrame(const AVFrame* frame);

} // namespace kx

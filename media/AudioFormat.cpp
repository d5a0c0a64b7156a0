// TAudioFormat: the sample format, rate and layout a resampler was set up for.
#include "media/AudioFormat.h"

#include "platform/StrUtils.h"

namespace kx {

AVChannelLayout LayoutOf(const AVFrame* frame) {
    AVChannelLayout layout{};
    // An unspecified order carries only a channel count, so the default layout of that count is
    // used instead. A failed copy falls back the same way. For example, two unnamed channels
    // become the default stereo layout.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
        lav::av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
        lav::av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    return layout;
}

bool UnusableAudioFrame(const AVFrame* frame) {
    const int channels = frame->ch_layout.nb_channels;
    // The sample format must be an index of a real library sample format, since it is later cast
    // to AVSampleFormat and looked up.
    return channels <= 0 || channels > 64 || frame->sample_rate <= 0 || frame->format < 0 ||
           frame->format >= AV_SAMPLE_FMT_NB;
}

TAudioFormat::~TAudioFormat() {
    Clear();
}

TAudioFormat::TAudioFormat(const TAudioFormat& other) {
    *this = other;
}

TAudioFormat& TAudioFormat::operator=(const TAudioFormat& other) {
    // Without this guard, Clear would uninit the very layout about to be copied.
    if (this == &other)
        return *this;
    Clear();
    format_ = other.format_;
    rate_ = other.rate_;
    // The copy duplicates a custom channel map. If it fails, the default layout of the same
    // channel count stands in.
    if (lav::av_channel_layout_copy(&layout_, &other.layout_) < 0)
        lav::av_channel_layout_default(&layout_, other.layout_.nb_channels);
    return *this;
}

void TAudioFormat::Clear() {
    // Only a custom order owns memory; the others need no library call.
    if (layout_.order == AV_CHANNEL_ORDER_CUSTOM)
        lav::av_channel_layout_uninit(&layout_);
    // A zeroed layout has the unspecified order, so a second Clear or the destructor will not
    // uninit it again.
    layout_ = AVChannelLayout{};
    format_ = -1;
    rate_ = 0;
}

bool TAudioFormat::Matches(const AVFrame* frame) const {
    if (!Known() || frame->format != format_ || frame->sample_rate != rate_)
        return false;
    // Frames with an unspecified order are compared against the default layout of their count,
    // which is the same layout Set stored for them through LayoutOf.
    if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        return lav::av_channel_layout_compare(&frame->ch_layout, &layout_) == 0;
    AVChannelLayout fallback{};
    lav::av_channel_layout_default(&fallback, frame->ch_layout.nb_channels);
    const bool same = lav::av_channel_layout_compare(&fallback, &layout_) == 0;
    lav::av_channel_layout_uninit(&fallback);
    return same;
}

void TAudioFormat::Set(const AVFrame* frame) {
    // Clear first releases any custom map owned by layout_, before it is overwritten.
    Clear();
    format_ = frame->format;
    rate_ = frame->sample_rate;
    layout_ = LayoutOf(frame);
}

std::string TAudioFormat::Describe() const {
    if (!Known())
        return "none";
    // Descriptions longer than the 127 characters the buffer can hold are cut short.
    char layout[128] = "?";
    lav::av_channel_layout_describe(&layout_, layout, sizeof layout);
    // The library may return null for this format, so "?" is printed instead.
    const char* format = lav::av_get_sample_fmt_name(static_cast<AVSampleFormat>(format_));
    return Format("%s %d Hz %s", format != nullptr ? format : "?", rate_, layout);
}

} // namespace kx

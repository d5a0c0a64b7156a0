// The codecs a run has opened and not closed yet (TCodecRegistry).
#include "engine/detail/CodecRegistry.h"

#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"

namespace kx {

void TCodecRegistry::Register(AVCodecContext* codec) {
    codecs_.push_back(codec);
}

void TCodecRegistry::Unregister(AVCodecContext* codec) {
    std::erase(codecs_, codec);
}

void TCodecRegistry::Close(AVCodecContext* codec) {
    Unregister(codec);
    {
        CodecLockGuard lock;
        lav::avcodec_close(codec);
    }
    if (encoders_)
        lav::av_freep(&codec->stats_in);
}

void TCodecRegistry::CloseAll() {
    while (!codecs_.empty())
        Close(codecs_.back());
}

} // namespace kx

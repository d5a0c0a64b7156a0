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

void TCodecRegistry::CloseAll() {
    while (!codecs_.empty()) {
        AVCodecContext* codec = codecs_.back();
        codecs_.pop_back();
        {
            CodecLockGuard lock;
            lav::avcodec_close(codec);
        }
        if (encoders_)
            lav::av_freep(&codec->stats_in);
    }
}

} // namespace kx

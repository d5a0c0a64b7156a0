// Owning handles over the media libraries' objects: each frees its object
// with the library's own function when it goes out of scope, on every path.
#pragma once

#include <cstdio>
#include <memory>

#include "media/FFmpegApi.h"

namespace kx {

// The library function takes the pointer's address so it can null it after freeing; the parameter
// is the deleter's own copy, so only that copy is nulled.
struct TInputCloser {
    void operator()(AVFormatContext* c) const { lav::avformat_close_input(&c); }
};
struct TCodecContextFree {
    void operator()(AVCodecContext* c) const { lav::avcodec_free_context(&c); }
};
struct TFrameFree {
    void operator()(AVFrame* f) const { lav::av_frame_free(&f); }
};
struct TPacketFree {
    void operator()(AVPacket* p) const { lav::av_packet_free(&p); }
};
// sws_freeContext and av_audio_fifo_free take the pointer itself, not its address.
struct TSwsFree {
    void operator()(SwsContext* p) const { lav::sws_freeContext(p); }
};
struct TSwrFree {
    void operator()(SwrContext* p) const { lav::swr_free(&p); }
};
struct TFifoFree {
    void operator()(AVAudioFifo* p) const { lav::av_audio_fifo_free(p); }
};
struct TGraphFree {
    void operator()(AVFilterGraph* p) const { lav::avfilter_graph_free(&p); }
};
struct TBsfFree {
    void operator()(AVBSFContext* p) const { lav::av_bsf_free(&p); }
};
// unique_ptr never calls its deleter on null, so fclose is never given a null FILE.
struct TFileClose {
    void operator()(std::FILE* p) const { std::fclose(p); }
};

using TInputPtr = std::unique_ptr<AVFormatContext, TInputCloser>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextFree>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TSwsPtr = std::unique_ptr<SwsContext, TSwsFree>;
using TSwrPtr = std::unique_ptr<SwrContext, TSwrFree>;
using TFifoPtr = std::unique_ptr<AVAudioFifo, TFifoFree>;
using TGraphPtr = std::unique_ptr<AVFilterGraph, TGraphFree>;
using TBsfPtr = std::unique_ptr<AVBSFContext, TBsfFree>;
using TFilePtr = std::unique_ptr<std::FILE, TFileClose>;

} // namespace kx

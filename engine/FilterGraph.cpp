// The video filter chain of an input video stream: a buffer source, crop
// and scale from the task's bands and sizes, the "vf" text, and a sink that
// offers exactly the encoder's pixel format.
#include "engine/TranscodeTypes.h"
#include "media/FFmpegApi.h"
#include "media/MediaHelpers.h"
#include "media/StrUtils.h"

namespace kx {

namespace {

struct TInOut {
    AVFilterInOut* List = nullptr;
    ~TInOut() { lav::avfilter_inout_free(&List); }
};

// An "in"/"out" label of the chain text, attached to `filter`.
bool Label(TInOut& inout, const char* name, AVFilterContext* filter) {
    inout.List = lav::avfilter_inout_alloc();
    if (inout.List == nullptr)
        return false;
    inout.List->name = lav::av_strdup(name);
    inout.List->filter_ctx = filter;
    inout.List->pad_idx = 0;
    inout.List->next = nullptr;
    return inout.List->name != nullptr;
}

int ScalerFlags(const TOptionContexts& contexts, int fallback) {
    int64_t flags = fallback;
    if (contexts.Scaler != nullptr)
        lav::av_opt_get_int(contexts.Scaler, "sws_flags", 0, &flags);
    return static_cast<int>(flags);
}

} // namespace

// 0, or -1 with the reason in the task's last error text.
int TTranscoder::BuildFilterGraph(TInputStreamState& ist, TOutputStreamState& ost) {
    AVCodecContext* enc = ost.Side->Enc;
    const AVCodecParameters* in = ist.Stream->codecpar;
    const auto fail = [this](const std::string& what, int code) {
        task_.SetLastErrorText(code < 0 ? what + ": " + MediaErrorMessage(code) : what);
        return -1;
    };
    ist.Graph.reset(lav::avfilter_graph_alloc());
    AVFilterGraph* graph = ist.Graph.get();
    if (graph == nullptr)
        return fail("avfilter_graph_alloc", AVERROR(ENOMEM));
    const int flags = ScalerFlags(task_.optionContexts_, s_.ScalerFlags);

    // Pictures enter with microsecond timestamps.
    const AVRational sar = in->sample_aspect_ratio.num != 0 ? in->sample_aspect_ratio : AVRational{0, 1};
    const std::string sourceArgs =
        Format("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d", in->width,
               in->height, in->format, AV_TIME_BASE, sar.num, sar.den > 0 ? sar.den : 1);
    int ret = lav::avfilter_graph_create_filter(&ist.FilterSource, lav::avfilter_get_by_name("buffer"),
                                                "src", sourceArgs.c_str(), nullptr, graph);
    if (ret < 0)
        return fail("buffer", ret);

    // The sink takes nothing but the encoder's pixel format.
    if (enc->pix_fmt == AV_PIX_FMT_NONE)
        return fail("ffmpeg_output: no pixel format", 0);
    ist.FilterSink = lav::avfilter_graph_alloc_filter(graph, lav::avfilter_get_by_name("buffersink"), "out");
    if (ist.FilterSink == nullptr)
        return fail("buffersink", AVERROR(ENOMEM));
    const int formats[] = {enc->pix_fmt};
    ret = lav::av_opt_set_bin(ist.FilterSink, "pix_fmts", reinterpret_cast<const uint8_t*>(formats),
                              sizeof formats, AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0)
        ret = lav::avfilter_init_str(ist.FilterSink, nullptr);
    if (ret < 0)
        return fail("buffersink", ret);

    AVFilterContext* last = ist.FilterSource;
    const int croppedWidth = in->width - s_.CropLeft - s_.CropRight;
    const int croppedHeight = in->height - s_.CropTop - s_.CropBottom;
    if (ost.VideoCrop) {
        AVFilterContext* crop = nullptr;
        const std::string args = Format("w=%d:h=%d:x=%d:y=%d", croppedWidth, croppedHeight,
                                        s_.CropLeft, s_.CropTop);
        ret = lav::avfilter_graph_create_filter(&crop, lav::avfilter_get_by_name("crop"), "crop",
                                                args.c_str(), nullptr, graph);
        if (ret >= 0)
            ret = lav::avfilter_link(last, 0, crop, 0);
        if (ret < 0)
            return fail("crop", ret);
        last = crop;
    }
    if (enc->width != croppedWidth || enc->height != croppedHeight) {
        AVFilterContext* scale = nullptr;
        const std::string args = Format("w=%d:h=%d:flags=%d", enc->width, enc->height, flags);
        ret = lav::avfilter_graph_create_filter(&scale, lav::avfilter_get_by_name("scale"), "scale",
                                                args.c_str(), nullptr, graph);
        if (ret >= 0)
            ret = lav::avfilter_link(last, 0, scale, 0);
        if (ret < 0)
            return fail("scale", ret);
        last = scale;
    }
    lav::av_freep(&graph->scale_sws_opts);
    graph->scale_sws_opts = lav::av_strdup(Format("flags=0x%X", flags).c_str());

    if (!s_.VideoFilters.empty()) {
        TInOut outputs, inputs;
        if (!Label(outputs, "in", last) || !Label(inputs, "out", ist.FilterSink))
            return fail("avfilter_inout_alloc", AVERROR(ENOMEM));
        ret = lav::avfilter_graph_parse_ptr(graph, s_.VideoFilters.c_str(), &inputs.List,
                                            &outputs.List, nullptr);
        if (ret < 0)
            return fail(s_.VideoFilters, ret);
    } else if ((ret = lav::avfilter_link(last, 0, ist.FilterSink, 0)) < 0) {
        return fail("ffmpeg_output", ret);
    }
    ret = lav::avfilter_graph_config(graph, nullptr);
    if (ret < 0)
        return fail(s_.VideoFilters.empty() ? "filter graph" : s_.VideoFilters, ret);
    enc->width = lav::av_buffersink_get_w(ist.FilterSink);
    enc->height = lav::av_buffersink_get_h(ist.FilterSink);
    ist.Filtered = NewFrame();
    return 0;
}

// 1 with the next filtered picture in ist.Filtered (timestamp in
// microseconds), or -1 when the chain has none ready.
int TTranscoder::TakeFilteredPicture(TInputStreamState& ist) {
    AVFrame* picture = ist.Filtered.get();
    if (lav::av_buffersink_get_frame(ist.FilterSink, picture) < 0)
        return -1;
    if (picture->pts != AV_NOPTS_VALUE)
        picture->pts = lav::av_rescale_q(picture->pts, lav::av_buffersink_get_time_base(ist.FilterSink),
                                         AV_TIME_BASE_Q);
    return 1;
}

} // namespace kx

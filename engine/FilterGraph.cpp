// The video filter chain of an input video stream (TFilterChainBuilder).
#include "engine/detail/FilterChain.h"
#include "engine/detail/TranscodeTypes.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"

namespace kx {

namespace {

// The scale filter's names of a matrix; "auto" for the ones it does not know.
const char* ScaleMatrixName(AVColorSpace matrix) {
    // Maps a stream's colour matrix to the scale filter's option value. Both BT.2020 variants
    // share one name, and unlisted matrices, unspecified included, fall back to "auto".
    switch (matrix) {
    case AVCOL_SPC_BT709:
        return "bt709";
    case AVCOL_SPC_BT470BG:
        return "bt470";
    case AVCOL_SPC_SMPTE170M:
        return "smpte170m";
    case AVCOL_SPC_FCC:
        return "fcc";
    case AVCOL_SPC_SMPTE240M:
        return "smpte240m";
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return "bt2020";
    default:
        return "auto";
    }
}

const char* ScaleRangeName(AVColorRange range) {
    // Only full (JPEG) range is named as such; every other value, unspecified included, is treated
    // as limited ("mpeg") range.
    return range == AVCOL_RANGE_JPEG ? "jpeg" : "mpeg";
}

std::string ColourConversionArgs(const TPictureColours& c) {
    // The text begins with ':' because it is appended to the scale arguments. For example, a
    // BT.709 limited source going to BT.709 full output gives
    // ":in_color_matrix=bt709:out_color_matrix=bt709:in_range=mpeg:out_range=jpeg".
    return Format(":in_color_matrix=%s:out_color_matrix=%s:in_range=%s:out_range=%s",
                  ScaleMatrixName(c.Source.Matrix), ScaleMatrixName(c.Output.Matrix),
                  ScaleRangeName(c.Source.Range), ScaleRangeName(c.Output.Range));
}

} // namespace

namespace {

// Owns one AVFilterInOut list and frees it on scope exit. avfilter_graph_parse_ptr updates the
// list through &List, so whatever it leaves behind is freed here.
struct TInOut {
    AVFilterInOut* List = nullptr;
    ~TInOut() { lav::avfilter_inout_free(&List); }
};

// An "in"/"out" label of the chain text, attached to `filter`.
bool Label(TInOut& inout, const char* name, AVFilterContext* filter) {
    // The node belongs to inout as soon as it is allocated, so the destructor frees it on every
    // return below.
    inout.List = lav::avfilter_inout_alloc();
    if (inout.List == nullptr)
        return false;
    inout.List->name = lav::av_strdup(name);
    inout.List->filter_ctx = filter;
    inout.List->pad_idx = 0;
    inout.List->next = nullptr;
    // If av_strdup fails, the node stays allocated but has no name; false is returned and inout
    // still frees the node.
    return inout.List->name != nullptr;
}

} // namespace

// 0, or -1 with the reason in the task's last error text.
int TFilterChainBuilder::Failure(const std::string& what, int code) {
    // A negative code gets the library's message appended. A code of 0 keeps the text as given,
    // for failures that have no media error code.
    task_.SetLastErrorText(code < 0 ? what + ": " + MediaErrorMessage(code) : what);
    return -1;
}

int TFilterChainBuilder::Build(TInputStreamState& ist, TOutputStreamState& ost) {
    // The filter library is opened by the first chain of the process.
    if (std::string error; !FFLoader().RequireLib(mlAVFilter, error))
        return Failure(error, 0);
    ist.Graph.reset(lav::avfilter_graph_alloc());
    if (!ist.Graph)
        return Failure("avfilter_graph_alloc", AVERROR(ENOMEM));
    AVFilterContext* last = nullptr;
    // Order matters: AddEnds creates FilterSource and FilterSink, which AddCropAndScale and the
    // linking below rely on.
    if (AddEnds(ist, ost) < 0 || AddCropAndScale(ist, ost, last) < 0)
        return -1;
    AVFilterGraph* graph = ist.Graph.get();
    int ret = 0;
    if (!s_.VideoFilters.empty()) {
        TInOut outputs, inputs;
        // The open end labelled "in" is fed from last, and "out" leads into the sink. The user's
        // filter text therefore sits between the crop/scale/pad filters and the sink.
        if (!Label(outputs, "in", last) || !Label(inputs, "out", ist.FilterSink))
            return Failure("avfilter_inout_alloc", AVERROR(ENOMEM));
        ret = lav::avfilter_graph_parse_ptr(graph, s_.VideoFilters.c_str(), &inputs.List,
                                            &outputs.List, nullptr);
        if (ret < 0)
            return Failure(s_.VideoFilters, ret);
    } else if ((ret = lav::avfilter_link(last, 0, ist.FilterSink, 0)) < 0) {
        return Failure("ffmpeg_output", ret);
    }
    // Configuration negotiates formats and sizes across the whole chain. The sink can report the
    // final width and height only after it succeeds.
    ret = lav::avfilter_graph_config(graph, nullptr);
    if (ret < 0)
        return Failure(s_.VideoFilters.empty() ? "filter graph" : s_.VideoFilters, ret);
    AVCodecContext* enc = ost.Side->Enc;
    // The encoder takes the size negotiated at the sink, so a resize in the user's filter text
    // carries through to the encoder.
    enc->width = lav::av_buffersink_get_w(ist.FilterSink);
    enc->height = lav::av_buffersink_get_h(ist.FilterSink);
    // This frame is the one TakeFilteredPicture fills from the sink.
    ist.Filtered = NewFrame();
    return 0;
}

// The chain's source, fed with the decoded pictures (microsecond times), and
// its sink, which takes nothing but the encoder's pixel format.
int TFilterChainBuilder::AddEnds(TInputStreamState& ist, TOutputStreamState& ost) {
    AVFilterGraph* graph = ist.Graph.get();
    const AVCodecParameters* in = ist.Stream->codecpar;
    // A zero numerator means the aspect is unknown, so 0/1 is passed.
    const AVRational sar =
        in->sample_aspect_ratio.num != 0 ? in->sample_aspect_ratio : AVRational{0, 1};
    // For example, a 1920x1080 yuv420p input (format 0) with unknown aspect gives
    // "video_size=1920x1080:pix_fmt=0:time_base=1/1000000:pixel_aspect=0/1". Pictures must then be
    // pushed with pts in AV_TIME_BASE units.
    const std::string sourceArgs =
        Format("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d", in->width,
               in->height, in->format, AV_TIME_BASE, sar.num, sar.den > 0 ? sar.den : 1);
    int ret =
        lav::avfilter_graph_create_filter(&ist.FilterSource, lav::avfilter_get_by_name("buffer"),
                                          "src", sourceArgs.c_str(), nullptr, graph);
    if (ret < 0)
        return Failure("buffer", ret);
    const AVCodecContext* enc = ost.Side->Enc;
    // The sink is restricted to the encoder's format, so that format must be chosen before the
    // chain is built.
    if (enc->pix_fmt == AV_PIX_FMT_NONE)
        return Failure("ffmpeg_output: no pixel format", 0);
    // The sink is allocated and initialised in two steps, not with create_filter, so that pix_fmts
    // can be set before init.
    ist.FilterSink =
        lav::avfilter_graph_alloc_filter(graph, lav::avfilter_get_by_name("buffersink"), "out");
    if (ist.FilterSink == nullptr)
        return Failure("buffersink", AVERROR(ENOMEM));
    // A one-element list is passed as raw bytes; its byte size gives av_opt_set_bin the count.
    const int formats[] = {enc->pix_fmt};
    ret = lav::av_opt_set_bin(ist.FilterSink, "pix_fmts", reinterpret_cast<const uint8_t*>(formats),
                              sizeof formats, AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0)
        ret = lav::avfilter_init_str(ist.FilterSink, nullptr);
    return ret < 0 ? Failure("buffersink", ret) : 0;
}

// Cropping by the task's bands and scaling to the encoder's size, after the
// source; `last` becomes the filter that the chain text (or the sink) follows.
int TFilterChainBuilder::AddCropAndScale(TInputStreamState& ist, TOutputStreamState& ost,
                                         AVFilterContext*& last) {
    AVFilterGraph* graph = ist.Graph.get();
    const AVCodecParameters* in = ist.Stream->codecpar;
    const AVCodecContext* enc = ost.Side->Enc;
    const int flags = ScalerFlags(task_.OptionContexts(), s_.ScalerFlags);
    const int croppedWidth = in->width - s_.CropLeft - s_.CropRight;
    const int croppedHeight = in->height - s_.CropTop - s_.CropBottom;
    last = ist.FilterSource;
    // Creates a filter named after its kind, links it after last and makes it the new last. On
    // failure it stores the reason, returns -1 and leaves last unchanged.
    const auto append = [&](const char* name, const std::string& args) {
        AVFilterContext* filter = nullptr;
        int ret = lav::avfilter_graph_create_filter(&filter, lav::avfilter_get_by_name(name), name,
                                                    args.c_str(), nullptr, graph);
        if (ret >= 0)
            ret = lav::avfilter_link(last, 0, filter, 0);
        if (ret < 0)
            return Failure(name, ret);
        last = filter;
        return 0;
    };
    // The cropped size, not the encoder's: a scale may follow.
    if (ost.VideoCrop && append("crop", Format("w=%d:h=%d:x=%d:y=%d", croppedWidth, croppedHeight,
                                               s_.CropLeft, s_.CropTop)) < 0)
        return -1;
    const TPictureFit& fit = ost.Fit;
    const bool convert = ost.Colours.NeedsConversion();
    // Scales only when the fitted size differs from the cropped size or the colours need
    // conversion. For example, a cropped 1904x1080 picture fitted to 1280x720 adds
    // "w=1280:h=720:flags=N", plus the colour arguments when a conversion is needed.
    if ((fit.Width != croppedWidth || fit.Height != croppedHeight || convert) &&
        append("scale", Format("w=%d:h=%d:flags=%d", fit.Width, fit.Height, flags) +
                            (convert ? ColourConversionArgs(ost.Colours) : "")) < 0)
        return -1;
    // When the fitted picture does not cover the encoder frame, it is padded with black at (fit.X,
    // fit.Y) up to the encoder size. The encoder's sample aspect is then set on the frame, or 1/1
    // when it is unset.
    if (!fit.Fills(enc->width, enc->height)) {
        const AVRational sar = enc->sample_aspect_ratio;
        if (append("pad", Format("w=%d:h=%d:x=%d:y=%d:color=black", enc->width, enc->height, fit.X,
                                 fit.Y)) < 0 ||
            append("setsar", Format("sar=%d/%d", sar.num > 0 ? sar.num : 1,
                                    sar.num > 0 && sar.den > 0 ? sar.den : 1)) < 0)
            return -1;
    }
    // Filters that configuration inserts on its own for format conversion use these flags too. The
    // old option string is freed first.
    lav::av_freep(&graph->scale_sws_opts);
    graph->scale_sws_opts = lav::av_strdup(Format("flags=0x%X", flags).c_str());
    return 0;
}

// Returns 1 with a picture in ist.Filtered, or -1 whenever the sink gives none, including when it
// needs more input or has ended. A set pts is moved from the sink's time base to microseconds; an
// unset pts is left as is.
int TakeFilteredPicture(TInputStreamState& ist) {
    AVFrame* picture = ist.Filtered.get();
    if (lav::av_buffersink_get_frame(ist.FilterSink, picture) < 0)
        return -1;
    if (picture->pts != AV_NOPTS_VALUE)
        picture->pts = lav::av_rescale_q(
            picture->pts, lav::av_buffersink_get_time_base(ist.FilterSink), AV_TIME_BASE_Q);
    return 1;
}

} // namespace kx

// The generator: per stream a filter graph (test source -> marker -> trim ->
// encoder format -> buffersink) feeds an encoder; packets of both streams are
// muxed in timestamp order.
#include "support/TestMedia.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "media/FFmpegApi.h"
#include "media/LibHandles.h"
#include "media/FFmpegLoader.h"
#include "platform/StrUtils.h"

namespace kx::test {
namespace {

// Falls back to the bare number when av_strerror does not know the code; every message names
// MakeTestMedia and the step.
std::string ErrorText(const std::string& step, int code) {
    char message[AV_ERROR_MAX_STRING_SIZE] = {};
    if (lav::av_strerror(code, message, sizeof(message)) < 0)
        std::snprintf(message, sizeof(message), "error %d", code);
    return "MakeTestMedia: " + step + ": " + message;
}

void Check(int code, const std::string& step) {
    if (code < 0)
        throw std::runtime_error(ErrorText(step, code));
}

// Turns a null result from an allocation or lookup into an exception naming the step, and passes a
// valid pointer through.
template <class T>
T* Require(T* pointer, const std::string& step) {
    if (pointer == nullptr)
        throw std::runtime_error("MakeTestMedia: " + step + " failed");
    return pointer;
}

struct InOutFree {
    void operator()(AVFilterInOut* io) const { lav::avfilter_inout_free(&io); }
};
struct EncoderFree {
    void operator()(AVCodecContext* c) const {
        CodecLockGuard lock;
        lav::avcodec_free_context(&c);
    }
};
struct OutputFree {
    void operator()(AVFormatContext* oc) const {
        // Formats flagged AVFMT_NOFILE never opened pb, so only the others close it before the
        // context is freed.
        if (!(oc->oformat->flags & AVFMT_NOFILE))
            lav::avio_closep(&oc->pb);
        lav::avformat_free_context(oc);
    }
};
using FramePtr = TFramePtr;
using PacketPtr = TPacketPtr;
using GraphPtr = TGraphPtr;
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutFree>;
using EncoderPtr = std::unique_ptr<AVCodecContext, EncoderFree>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputFree>;

class Dictionary {
public:
    explicit Dictionary(const TestTags& tags) {
        for (const auto& [key, value] : tags)
            Set(key, value);
    }
    ~Dictionary() { lav::av_dict_free(&dict_); }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    void Set(const std::string& key, const std::string& value) {
        Check(lav::av_dict_set(&dict_, key.c_str(), value.c_str(), 0), "av_dict_set " + key);
    }
    // Passed to calls such as avcodec_open2, which leave in the dictionary only the entries they
    // did not consume.
    AVDictionary** Address() { return &dict_; }
    // Names left over after a library call took what it knows.
    std::string Unused() const {
        std::string names;
        const AVDictionaryEntry* e = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop walks all
        // leftovers and joins their keys with commas.
        while ((e = lav::av_dict_get(dict_, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr)
            names += std::string(names.empty() ? "" : ", ") + e->key;
        return names;
    }

private:
    AVDictionary* dict_ = nullptr;
};

void CopyTags(const TestTags& tags, AVDictionary** target) {
    for (const auto& [key, value] : tags)
        Check(lav::av_dict_set(target, key.c_str(), value.c_str(), 0), "av_dict_set " + key);
}

// Seconds to ticks of timeBase, rounded to nearest: 1.5 s is 1500 in 1/1000 and 72000 in 1/48000.
int64_t SecondsTo(double seconds, AVRational timeBase) {
    return std::llround(seconds * timeBase.den / timeBase.num);
}

// One encoded stream with the filter graph that feeds it.
struct StreamWriter {
    GraphPtr graph;
    AVFilterContext* sink = nullptr;
    EncoderPtr encoder;
    AVStream* stream = nullptr;
    int64_t offset = 0;      // added to every frame's pts, encoder time base
    int64_t nextPts = 0;     // pts of the last frame sent, encoder time base
    int64_t shift = -1;      // added to every packet's timestamps; -1 until the first packet
    int64_t samplesLeft = 0; // audio: samples still to send; the rest of the last frame is padding
    bool done = false;
    bool primingBeforeStart = false; // keep the priming before the start where times allow
};

// The description is parsed with no open outputs and the sink as the only open input, so its last
// unlabelled output joins the sink and its first filter must be a source.
GraphPtr BuildGraph(const std::string& description, bool audio, AVFilterContext*& sink) {
    GraphPtr graph(Require(lav::avfilter_graph_alloc(), "avfilter_graph_alloc"));
    graph->nb_threads = 1;
    const AVFilter* sinkFilter =
        Require(lav::avfilter_get_by_name(audio ? "abuffersink" : "buffersink"), "find buffersink");
    Check(
        lav::avfilter_graph_create_filter(&sink, sinkFilter, "out", nullptr, nullptr, graph.get()),
        "create buffersink");
    InOutPtr inputs(Require(lav::avfilter_inout_alloc(), "avfilter_inout_alloc"));
    inputs->name = Require(lav::av_strdup("out"), "av_strdup");
    inputs->filter_ctx = sink;
    inputs->pad_idx = 0;
    // Ownership of the list passes to avfilter_graph_parse_ptr; whatever it hands back in in and
    // out is freed by the two holders, on failure as well as on success.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = nullptr;
    const int parsed =
        lav::avfilter_graph_parse_ptr(graph.get(), description.c_str(), &in, &out, nullptr);
    InOutPtr leftIn(in), leftOut(out);
    Check(parsed, "parse filter graph \"" + description + "\"");
    Check(lav::avfilter_graph_config(graph.get(), nullptr), "configure filter graph");
    return graph;
}

const AVCodec* FindEncoder(const std::string& name) {
    return Require(lav::avcodec_find_encoder_by_name(name.c_str()), "find encoder " + name);
}

void OpenEncoder(StreamWriter& w, const AVCodec* codec, const TestTags& options,
                 const AVFormatContext* oc) {
    // Containers that store codec headers globally need this flag before the encoder opens.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        w.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Dictionary dict(options);
    const std::string name = codec->name;
    // x264 and x265 get the ultrafast preset unless the spec names a preset.
    if ((name == "libx264" || name == "libx265") && options.count("preset") == 0)
        dict.Set("preset", "ultrafast");
    {
        CodecLockGuard lock;
        Check(lav::avcodec_open2(w.encoder.get(), codec, dict.Address()), "open encoder " + name);
    }
    // An option the encoder did not consume fails generation, so a misspelled option cannot pass
    // unnoticed.
    if (!dict.Unused().empty())
        throw std::runtime_error("MakeTestMedia: encoder " + name + " does not know the options " +
                                 dict.Unused());
    Check(lav::avcodec_parameters_from_context(w.stream->codecpar, w.encoder.get()),
          "copy encoder parameters");
    // The stream starts in the encoder's time base; avformat_write_header may change it, which is
    // why WritePackets rescales every packet.
    w.stream->time_base = w.encoder->time_base;
}

// An explicit spec format wins, then the encoder's first listed pixel format, then yuv420p for
// encoders that list none.
std::string PixelFormatFor(const AVCodec* codec, const TestMediaSpec& spec) {
    if (!spec.pixelFormat.empty())
        return spec.pixelFormat;
    if (codec->pix_fmts != nullptr && codec->pix_fmts[0] != AV_PIX_FMT_NONE)
        return lav::av_get_pix_fmt_name(codec->pix_fmts[0]);
    return "yuv420p";
}

// The picture numbers of each event, first and last.
std::vector<std::pair<int64_t, int64_t>> EventPictures(const TestMediaSpec& spec) {
    std::vector<std::pair<int64_t, int64_t>> pictures;
    // Each event starts at the picture nearest its time and lasts at least one picture: at 25 fps,
    // an event at 2.0 s lasting 0.1 s covers pictures 50 to 52.
    const double rate = static_cast<double>(spec.frameRateNum) / spec.frameRateDen;
    const int64_t length = std::max<int64_t>(1, std::llround(spec.eventLengthSec * rate));
    for (const double time : spec.eventTimesSec) {
        const int64_t first = std::llround(time * rate);
        pictures.emplace_back(first, first + length - 1);
    }
    return pictures;
}

// The top half white during the events' pictures.
std::string FlashFilterText(const TestMediaSpec& spec) {
    if (spec.eventTimesSec.empty())
        return {};
    std::string enable;
    for (const auto& [first, last] : EventPictures(spec))
        enable += Format("%sbetween(n,%lld,%lld)", enable.empty() ? "" : "+",
                         static_cast<long long>(first), static_cast<long long>(last));
    return "drawbox=x=0:y=0:w=iw:h=ih/2:color=white:t=fill:enable='" + enable + "',";
}

// A 1 kHz beep at half of full scale during each event, silence between.
std::string BeepSourceText(const TestMediaSpec& spec) {
    std::string gate;
    // Gates open at the written picture times, not the asked ones, so each beep starts on the
    // picture its flash does and stays on for eventLengthSec.
    for (const double start : EventTimesAsWritten(spec))
        gate += Format("%sgte(t,%.9f)*lt(t,%.9f)", gate.empty() ? "" : "+", start,
                       start + spec.eventLengthSec);
    return Format("aevalsrc=exprs='0.5*sin(2*PI*1000*t)*(%s)':sample_rate=%d", gate.c_str(),
                  spec.sampleRate);
}

std::string VideoGraphText(const TestMediaSpec& spec, const std::string& pixelFormat) {
    // The marker is black in the first second of every two and white in the second, switched by
    // mod(t,2).
    const MarkerBox box = MarkerBoxOf(spec.width, spec.height);
    const std::string marker =
        Format("drawbox=x=%d:y=%d:w=%d:h=%d:t=fill", box.x, box.y, box.width, box.height);
    // The frame count is rounded from the duration: 1.0 s at 30000/1001 gives 30 frames, and trim
    // cuts the endless test source there.
    const int64_t frames = std::llround(spec.durationSec * spec.frameRateNum / spec.frameRateDen);
    return Format("%s=size=%dx%d:rate=%d/%d:sar=%d/%d,", spec.videoPattern.c_str(), spec.width,
                  spec.height, spec.frameRateNum, spec.frameRateDen, spec.sampleAspectNum,
                  spec.sampleAspectDen) +
           marker + ":color=black:enable='lt(mod(t,2),1)'," + marker +
           ":color=white:enable='gte(mod(t,2),1)'," + FlashFilterText(spec) +
           (spec.videoChain.empty() ? std::string() : spec.videoChain + ",") +
           Format("trim=end_frame=%lld,format=pix_fmts=%s", static_cast<long long>(frames),
                  pixelFormat.c_str());
}

void AddVideo(StreamWriter& w, const TestMediaSpec& spec, AVFormatContext* oc) {
    const AVCodec* codec = FindEncoder(spec.videoCodec);
    // The graph is built before the encoder, which then takes its pixel format and time base from
    // the sink.
    w.graph = BuildGraph(VideoGraphText(spec, PixelFormatFor(codec, spec)), false, w.sink);
    w.stream = Require(lav::avformat_new_stream(oc, nullptr), "avformat_new_stream");
    w.encoder.reset(Require(lav::avcodec_alloc_context3(codec), "avcodec_alloc_context3"));
    AVCodecContext* c = w.encoder.get();
    c->width = spec.width;
    c->height = spec.height;
    c->pix_fmt = static_cast<AVPixelFormat>(lav::av_buffersink_get_format(w.sink));
    c->time_base = lav::av_buffersink_get_time_base(w.sink);
    c->framerate = av_make_q(spec.frameRateNum, spec.frameRateDen);
    c->sample_aspect_ratio = av_make_q(spec.sampleAspectNum, spec.sampleAspectDen);
    c->gop_size = spec.gopSize;
    if (spec.videoBitRate > 0)
        c->bit_rate = spec.videoBitRate;
    w.stream->avg_frame_rate = c->framerate;
    w.stream->sample_aspect_ratio = c->sample_aspect_ratio;
    OpenEncoder(w, codec, spec.videoOptions, oc);
    CopyTags(spec.videoStreamMetadata, &w.stream->metadata);
    // offset moves every video frame to startTimeSec, in the encoder time base.
    w.offset = SecondsTo(spec.startTimeSec, c->time_base);
}

AVSampleFormat SampleFormatFor(const AVCodec* codec) {
    if (codec->sample_fmts != nullptr && codec->sample_fmts[0] != AV_SAMPLE_FMT_NONE)
        return codec->sample_fmts[0];
    return AV_SAMPLE_FMT_S16;
}

void CheckSampleRate(const AVCodec* codec, int sampleRate) {
    if (codec->supported_samplerates == nullptr)
        return;
    // supported_samplerates ends with 0; a null list accepts any rate.
    for (const int* rate = codec->supported_samplerates; *rate != 0; ++rate)
        if (*rate == sampleRate)
            return;
    throw std::runtime_error(
        Format("MakeTestMedia: encoder %s does not take %d Hz", codec->name, sampleRate));
}

std::string LayoutName(const AVChannelLayout& layout) {
    char name[128] = {};
    Check(lav::av_channel_layout_describe(&layout, name, sizeof(name)), "describe channel layout");
    return name;
}

int64_t AudioSamples(const TestMediaSpec& spec) {
    // Audio is shortened by its delay so it ends with the video: 2 s with a 0.5 s delay at 48000
    // Hz gives 72000 samples.
    return std::llround((spec.durationSec - spec.audioDelaySec) * spec.sampleRate);
}

std::string AudioGraphText(const TestMediaSpec& spec, AVSampleFormat format,
                           const std::string& layout) {
    const int64_t samples = AudioSamples(spec);
    std::string gain = spec.toneGain == 1 ? "" : Format("volume=%g,", spec.toneGain);
    // The pan copies channel 0 into every channel of the layout, e.g. pan=stereo|c0=c0|c1=c0 for
    // two channels.
    if (spec.toneInEveryChannel) {
        gain += "pan=" + layout;
        for (int c = 0; c < spec.channels; ++c)
            gain += Format("|c%d=c0", c);
        gain += ",";
    }
    // A continuous sine plays unless events are set, in which case the gated beep replaces it.
    const std::string source =
        spec.eventTimesSec.empty()
            ? Format("sine=frequency=%g:sample_rate=%d", spec.toneHz, spec.sampleRate)
            : BeepSourceText(spec);
    return Format("%s,%satrim=end_sample=%lld,"
                  "aformat=sample_fmts=%s:sample_rates=%d:channel_layouts=%s",
                  source.c_str(), gain.c_str(), static_cast<long long>(samples),
                  lav::av_get_sample_fmt_name(format), spec.sampleRate, layout.c_str());
}

void AddAudio(StreamWriter& w, const TestMediaSpec& spec, AVFormatContext* oc) {
    const AVCodec* codec = FindEncoder(spec.audioCodec);
    CheckSampleRate(codec, spec.sampleRate);
    w.stream = Require(lav::avformat_new_stream(oc, nullptr), "avformat_new_stream");
    w.encoder.reset(Require(lav::avcodec_alloc_context3(codec), "avcodec_alloc_context3"));
    AVCodecContext* c = w.encoder.get();
    c->sample_fmt = SampleFormatFor(codec);
    c->sample_rate = spec.sampleRate;
    c->time_base = av_make_q(1, spec.sampleRate);
    lav::av_channel_layout_default(&c->ch_layout, spec.channels);
    if (spec.audioBitRate > 0)
        c->bit_rate = spec.audioBitRate;
    OpenEncoder(w, codec, spec.audioOptions, oc);
    CopyTags(spec.audioStreamMetadata, &w.stream->metadata);
    // Built after the encoder opens, because aformat needs the encoder's sample format and channel
    // layout.
    w.graph =
        BuildGraph(AudioGraphText(spec, c->sample_fmt, LayoutName(c->ch_layout)), true, w.sink);
    // Encoders with a fixed frame size get exactly that many samples; the last
    // frame is padded with silence by the sink.
    if (c->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        lav::av_buffersink_set_frame_size(w.sink, static_cast<unsigned>(c->frame_size));
    // The first sample sits audioDelaySec after the video's first picture.
    w.offset = SecondsTo(spec.startTimeSec + spec.audioDelaySec, c->time_base);
    // The real sample count, which TrimPadding uses to drop the sink's silence padding.
    w.samplesLeft = AudioSamples(spec);
}

void AddChapters(const std::vector<TestChapter>& chapters, AVFormatContext* oc) {
    for (const TestChapter& chapter : chapters) {
        // The array grows by one pointer per chapter; ids run 1, 2, 3 because nb_chapters is
        // incremented before the id is set.
        auto* grown = static_cast<AVChapter**>(
            lav::av_realloc(oc->chapters, (oc->nb_chapters + 1) * sizeof(AVChapter*)));
        oc->chapters = Require(grown, "av_realloc chapters");
        auto* ch =
            static_cast<AVChapter*>(Require(lav::av_mallocz(sizeof(AVChapter)), "av_mallocz"));
        oc->chapters[oc->nb_chapters++] = ch;
        ch->id = oc->nb_chapters;
        // Chapter times are in milliseconds: 1.25 s to 3 s stores 1250 and 3000.
        ch->time_base = av_make_q(1, 1000);
        ch->start = SecondsTo(chapter.startSec, ch->time_base);
        ch->end = SecondsTo(chapter.endSec, ch->time_base);
        Check(lav::av_dict_set(&ch->metadata, "title", chapter.title.c_str(), 0), "chapter title");
    }
}

// An encoder's priming (audio coded before the first sample) gives the first
// packet a time before the stream's start. Containers that store negative times
// keep that; in the others the first packet is put at the start, so that the
// muxer does not shift the other stream instead. Sources for sync measuring
// keep the priming before the start where that time is not negative.
void ShiftPacket(StreamWriter& w, const AVFormatContext* oc, AVPacket* packet) {
    // The shift is fixed by the stream's first packet and applied to all later ones. Example:
    // audio offset 48000 and first pts 46976; without AVFMT_TS_NEGATIVE, shift is 1024, or 0 when
    // primingBeforeStart lowers least to 0.
    if (w.shift < 0) {
        const bool keepsPriming = oc->oformat->flags & AVFMT_TS_NEGATIVE;
        const int64_t least = w.primingBeforeStart ? 0 : w.offset;
        w.shift = !keepsPriming && packet->pts != AV_NOPTS_VALUE && packet->pts < least
                      ? least - packet->pts
                      : 0;
    }
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += w.shift;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += w.shift;
}

void WritePackets(StreamWriter& w, AVFormatContext* oc, AVPacket* packet) {
    for (;;) {
        const int got = lav::avcodec_receive_packet(w.encoder.get(), packet);
        // EAGAIN means the encoder wants more input and EOF that a flush is finished; both end the
        // drain without error.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return;
        Check(got, "encode");
        ShiftPacket(w, oc, packet);
        // Shifted in the encoder time base, then rescaled to the stream's, which the muxer may
        // have changed.
        lav::av_packet_rescale_ts(packet, w.encoder->time_base, w.stream->time_base);
        packet->stream_index = w.stream->index;
        // av_interleaved_write_frame takes the packet's data and leaves the packet blank for the
        // next receive.
        Check(lav::av_interleaved_write_frame(oc, packet), "write packet");
    }
}

// The sink pads the last audio frame to the encoder's frame size; encoders that
// take a short last frame get the exact length instead. False: nothing left to send.
bool TrimPadding(StreamWriter& w, AVFrame* frame) {
    // Video frames carry no samples and always pass.
    if (frame->nb_samples == 0)
        return true;
    // Example: frame size 1024 with 300 samples left; an encoder taking a short last frame gets
    // 300, others the full padded 1024; once nothing is left, the short-frame encoder gets no more
    // frames.
    if (frame->nb_samples > w.samplesLeft &&
        (w.encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
        if (w.samplesLeft == 0)
            return false;
        frame->nb_samples = static_cast<int>(w.samplesLeft);
    }
    // The min keeps samplesLeft at zero when a padded frame holds more than remains.
    w.samplesLeft -= std::min<int64_t>(frame->nb_samples, w.samplesLeft);
    return true;
}

// Moves one frame from the graph through the encoder into the file.
void Pump(StreamWriter& w, AVFormatContext* oc, AVFrame* frame, AVPacket* packet) {
    const int got = lav::av_buffersink_get_frame(w.sink, frame);
    // At the graph's end the encoder is flushed with a null frame and its last packets are
    // written; the writer is then done and NextToPump skips it.
    if (got == AVERROR_EOF) {
        Check(lav::avcodec_send_frame(w.encoder.get(), nullptr), "flush encoder");
        WritePackets(w, oc, packet);
        w.done = true;
        return;
    }
    Check(got, "pull filtered frame");
    // Sink times are rescaled to the encoder's time base and moved by offset.
    frame->pts = lav::av_rescale_q(frame->pts, lav::av_buffersink_get_time_base(w.sink),
                                   w.encoder->time_base) +
                 w.offset;
    // Clearing the picture type leaves the choice of frame type to the encoder.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (!TrimPadding(w, frame)) {
        lav::av_frame_unref(frame);
        return;
    }
    // Records this frame's time so NextToPump can pick whichever stream is behind.
    w.nextPts = frame->pts;
    const int sent = lav::avcodec_send_frame(w.encoder.get(), frame);
    lav::av_frame_unref(frame);
    Check(sent, "send frame to encoder");
    WritePackets(w, oc, packet);
}

// Picks the unfinished writer with the earliest last-sent time, comparing across time bases; on a
// tie the earlier writer, video, stays. Null ends the loop in Write.
StreamWriter* NextToPump(std::vector<StreamWriter*>& writers) {
    StreamWriter* next = nullptr;
    for (StreamWriter* w : writers)
        if (!w->done &&
            (next == nullptr || lav::av_compare_ts(w->nextPts, w->encoder->time_base, next->nextPts,
                                                   next->encoder->time_base) < 0))
            next = w;
    return next;
}

void CheckSpec(const TestMediaSpec& spec) {
    if (spec.videoCodec.empty() && spec.audioCodec.empty())
        throw std::runtime_error("MakeTestMedia: no stream asked for");
    // Audio needs a delay shorter than the duration, or no samples would remain.
    if (spec.durationSec <= 0 || spec.audioDelaySec < 0 ||
        (!spec.audioCodec.empty() && spec.audioDelaySec >= spec.durationSec))
        throw std::runtime_error("MakeTestMedia: bad duration or audio delay");
    // Rates, aspect and channel values are checked whether or not their stream is asked for.
    if (spec.frameRateNum <= 0 || spec.frameRateDen <= 0 || spec.sampleAspectNum <= 0 ||
        spec.sampleAspectDen <= 0 || spec.channels <= 0 || spec.sampleRate <= 0)
        throw std::runtime_error("MakeTestMedia: bad rate, aspect or channel count");
}

void Write(const std::string& path, const TestMediaSpec& spec) {
    AVFormatContext* raw = nullptr;
    // An empty container name lets the library choose the format from the path.
    Check(
        lav::avformat_alloc_output_context2(
            &raw, nullptr, spec.container.empty() ? nullptr : spec.container.c_str(), path.c_str()),
        "choose container for " + path);
    OutputPtr oc(Require(raw, "avformat_alloc_output_context2"));
    StreamWriter video, audio;
    std::vector<StreamWriter*> writers;
    if (!spec.videoCodec.empty()) {
        AddVideo(video, spec, oc.get());
        writers.push_back(&video);
    }
    if (!spec.audioCodec.empty()) {
        AddAudio(audio, spec, oc.get());
        // Clips with events keep their audio priming before the start, as ShiftPacket explains.
        audio.primingBeforeStart = !spec.eventTimesSec.empty();
        writers.push_back(&audio);
    }
    CopyTags(spec.metadata, &oc->metadata);
    AddChapters(spec.chapters, oc.get());
    // Before the first pump each writer's time is its offset, so the stream that starts earlier
    // goes first.
    for (StreamWriter* w : writers)
        w->nextPts = w->offset;

    if (!(oc->oformat->flags & AVFMT_NOFILE))
        Check(lav::avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), "open " + path);
    Dictionary muxerOptions(spec.muxerOptions);
    Check(lav::avformat_write_header(oc.get(), muxerOptions.Address()), "write header");
    // Muxer options the header did not consume fail generation, as in OpenEncoder.
    if (!muxerOptions.Unused().empty())
        throw std::runtime_error("MakeTestMedia: muxer does not know " + muxerOptions.Unused());

    FramePtr frame(Require(lav::av_frame_alloc(), "av_frame_alloc"));
    PacketPtr packet(Require(lav::av_packet_alloc(), "av_packet_alloc"));
    // Frames move one at a time from whichever stream is behind, so the muxer receives both
    // streams in close timestamp order.
    while (StreamWriter* w = NextToPump(writers))
        Pump(*w, oc.get(), frame.get(), packet.get());
    Check(lav::av_write_trailer(oc.get()), "write trailer");
}

} // namespace

std::vector<double> EventTimesAsWritten(const TestMediaSpec& spec) {
    std::vector<double> times;
    for (const auto& [first, last] : EventPictures(spec))
        times.push_back(static_cast<double>(first) * spec.frameRateDen / spec.frameRateNum);
    return times;
}

void MakeTestMedia(const std::string& path, const TestMediaSpec& spec) {
    // The spec is checked before the filter library is required.
    CheckSpec(spec);
    // The generator's sources are filter graphs.
    if (std::string error; !FFLoader().RequireLib(mlAVFilter, error))
        throw std::runtime_error("MakeTestMedia: " + error);
    // On any failure the partial output file is deleted and the exception rethrown.
    try {
        Write(path, spec);
    } catch (...) {
        std::remove(path.c_str());
        throw;
    }
}

} // namespace kx::test

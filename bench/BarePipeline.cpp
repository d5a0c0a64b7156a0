/*
 * Converts one input to one output outside the engine: it decodes the input's best video and audio
 * streams, scales each picture to a constant frame rate, resamples the sound into a FIFO and
 * encodes both with the encoders the settings name. TPipeline runs its steps in a fixed order:
 * input and decoders first, because the audio encoder reads the decoder's sample format, then
 * encoders, streams and the header, then the packet loop, then the drains and the trailer. Every
 * library failure becomes a std::runtime_error, which RunBarePipeline turns into its returned
 * text.
 */
#include "bench/BarePipeline.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>
#include <algorithm>

#include "media/FFmpegApi.h"
#include "media/LibHandles.h"

namespace kx::bench {
namespace {

// Negative library return codes become an exception carrying the library's own error text after
// `what`; zero and positive values pass.
void Check(int ret, const char* what) {
    if (ret >= 0)
        return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    lav::av_strerror(ret, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
}

// A null result throws "<what> failed"; otherwise the pointer is returned, so calls can be wrapped
// inline.
template <class T>
T* Need(T* pointer, const char* what) {
    if (pointer == nullptr)
        throw std::runtime_error(std::string(what) + " failed");
    return pointer;
}

// The I/O context is closed only for formats that write a file, the same condition under which
// OpenOutput opened it.
struct TOutputClose {
    void operator()(AVFormatContext* c) const {
        if ((c->oformat->flags & AVFMT_NOFILE) == 0)
            lav::avio_closep(&c->pb);
        lav::avformat_free_context(c);
    }
};
// Frees the options dictionary on every way out of OpenEncoder, including the throws after
// avcodec_open2.
struct TDictionary {
    AVDictionary* Dict = nullptr;
    ~TDictionary() { lav::av_dict_free(&Dict); }
};

using TCodecPtr = TCodecContextPtr;

struct TVideoPath {
    int Input = -1; // input stream index
    TCodecPtr Decoder;
    TCodecPtr Encoder;
    AVStream* Output = nullptr;
    TSwsPtr Scaler;
    TFramePtr Scaled;
    // Counts output frames; the encoder's time base is one frame, so this is also the next
    // picture's pts.
    int64_t NextPts = 0; // in output frames
};

struct TAudioPath {
    int Input = -1;
    TCodecPtr Decoder;
    TCodecPtr Encoder;
    AVStream* Output = nullptr;
    TSwrPtr Resampler; // none when the formats agree
    TFifoPtr Fifo;
    TFramePtr Chunk;                 // one encoder frame
    // av_samples_alloc makes one buffer for all planes, with the other plane pointers inside it,
    // so only the first entry is freed.
    std::vector<uint8_t*> Converted; // resampler output planes, one buffer
    int ConvertedCapacity = 0;       // in samples
    // Counts samples; the encoder's time base is one sample, so this is also the next chunk's pts.
    int64_t NextPts = 0;             // in samples
    ~TAudioPath() {
        if (!Converted.empty())
            lav::av_freep(&Converted[0]);
    }
};

class TPipeline {
public:
    // Keeps only a reference to the settings, so they must outlive the pipeline; RunBarePipeline
    // builds and runs it in one expression.
    explicit TPipeline(const TBareSettings& settings) : s_(settings) {}

    void Run(const std::string& input, const std::string& output) {
        OpenInput(input);
        OpenOutput(output);
        Loop();
        Finish();
    }

private:
    void OpenInput(const std::string& input);
    TCodecPtr OpenDecoder(int index);
    void OpenOutput(const std::string& output);
    void OpenVideoEncoder();
    void OpenAudioEncoder();
    AVStream* AddStream(const AVCodecContext* encoder);
    void OpenEncoder(AVCodecContext* encoder, const AVCodec* codec, const TCodecOptions& options);
    void Loop();
    void Finish();
    template <class OnFrame>
    void Decode(AVCodecContext* decoder, const AVPacket* packet, OnFrame onFrame);
    void Encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame);
    void OnPicture(const AVFrame* picture);
    void ScalePicture(const AVFrame* picture);
    void OnSamples(const AVFrame* samples);
    void MakeResampler(const AVFrame* samples);
    void EncodeAudioChunks(bool last);

    const TBareSettings& s_;
    TInputPtr in_;
    std::unique_ptr<AVFormatContext, TOutputClose> out_;
    TVideoPath video_;
    TAudioPath audio_;
    // One decoded frame and two packets are reused for the whole run; each is unreferenced after
    // use.
    TFramePtr decoded_{lav::av_frame_alloc()};
    TPacketPtr packet_{lav::av_packet_alloc()};
    TPacketPtr encoded_{lav::av_packet_alloc()};
};

void TPipeline::OpenInput(const std::string& input) {
    AVFormatContext* raw = nullptr;
    Check(lav::avformat_open_input(&raw, input.c_str(), nullptr, nullptr), "avformat_open_input");
    in_.reset(raw);
    Check(lav::avformat_find_stream_info(raw, nullptr), "avformat_find_stream_info");
    // av_find_best_stream returns a negative error when there is no such stream, so the Checks
    // below reject an input that lacks video or sound.
    video_.Input = lav::av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audio_.Input = lav::av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    Check(video_.Input, "no video stream");
    Check(audio_.Input, "no audio stream");
    video_.Decoder = OpenDecoder(video_.Input);
    audio_.Decoder = OpenDecoder(audio_.Input);
}

TCodecPtr TPipeline::OpenDecoder(int index) {
    const AVStream* stream = in_->streams[index];
    const AVCodec* codec = Need(lav::avcodec_find_decoder(stream->codecpar->codec_id), "decoder");
    TCodecPtr decoder(Need(lav::avcodec_alloc_context3(codec), "avcodec_alloc_context3"));
    Check(lav::avcodec_parameters_to_context(decoder.get(), stream->codecpar),
          "avcodec_parameters_to_context");
    // Lets the decoder give frame timestamps in the input stream's time base, which OnPicture
    // reads.
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = s_.Threads;
    Check(lav::avcodec_open2(decoder.get(), codec, nullptr), "opening a decoder");
    return decoder;
}

void TPipeline::OpenOutput(const std::string& output) {
    AVFormatContext* raw = nullptr;
    // With no format given, the container is chosen from the output name.
    Check(lav::avformat_alloc_output_context2(&raw, nullptr, nullptr, output.c_str()),
          "avformat_alloc_output_context2");
    out_.reset(raw);
    // Streams must exist before the file is opened and the header written.
    OpenVideoEncoder();
    OpenAudioEncoder();
    if ((raw->oformat->flags & AVFMT_NOFILE) == 0)
        Check(lav::avio_open(&raw->pb, output.c_str(), AVIO_FLAG_WRITE), "avio_open");
    Check(lav::avformat_write_header(raw, nullptr), "avformat_write_header");
}

void TPipeline::OpenVideoEncoder() {
    const AVCodec* codec =
        Need(lav::avcodec_find_encoder_by_name(s_.VideoEncoder.c_str()), "video encoder");
    video_.Encoder.reset(Need(lav::avcodec_alloc_context3(codec), "avcodec_alloc_context3"));
    AVCodecContext* enc = video_.Encoder.get();
    enc->width = s_.Width;
    enc->height = s_.Height;
    // The codec's first listed pixel format, else YUV 4:2:0 when the codec lists none.
    enc->pix_fmt = codec->pix_fmts != nullptr ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    enc->framerate = AVRational{s_.FrameRateNum, s_.FrameRateDen};
    // The inverse of the frame rate, so one pts tick is one frame: 30000/1001 gives a time base of
    // 1001/30000.
    enc->time_base = AVRational{s_.FrameRateDen, s_.FrameRateNum};
    enc->sample_aspect_ratio = AVRational{s_.SampleAspectNum, s_.SampleAspectDen};
    enc->bit_rate = s_.VideoBitRate;
    // A tag is set only when exactly four characters are given.
    if (s_.VideoTag.size() == 4)
        enc->codec_tag = MKTAG(s_.VideoTag[0], s_.VideoTag[1], s_.VideoTag[2], s_.VideoTag[3]);
    OpenEncoder(enc, codec, s_.VideoOptions);
    video_.Output = AddStream(enc);
    // One picture buffer in the encoder's size and format, reused for every scaled picture.
    video_.Scaled.reset(Need(lav::av_frame_alloc(), "av_frame_alloc"));
    video_.Scaled->format = enc->pix_fmt;
    video_.Scaled->width = enc->width;
    video_.Scaled->height = enc->height;
    Check(lav::av_frame_get_buffer(video_.Scaled.get(), 0), "av_frame_get_buffer");
}

void TPipeline::OpenAudioEncoder() {
    const AVCodec* codec =
        Need(lav::avcodec_find_encoder_by_name(s_.AudioEncoder.c_str()), "audio encoder");
    audio_.Encoder.reset(Need(lav::avcodec_alloc_context3(codec), "avcodec_alloc_context3"));
    AVCodecContext* enc = audio_.Encoder.get();
    // The decoder's sample format when the encoder takes it, else the encoder's first.
    enc->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE;
         ++f)
        if (*f == audio_.Decoder->sample_fmt)
            enc->sample_fmt = *f;
    enc->sample_rate = s_.SampleRate;
    // The channel count's default layout; the FIFO and resampler buffers below use the same count.
    lav::av_channel_layout_default(&enc->ch_layout, s_.Channels);
    enc->bit_rate = s_.AudioBitRate;
    // One tick per sample, so chunk pts can advance by sample counts.
    enc->time_base = AVRational{1, s_.SampleRate};
    OpenEncoder(enc, codec, {});
    audio_.Output = AddStream(enc);
    // Holds samples in the encoder's format until whole encoder frames can be taken; it starts at
    // one sample and grows as written.
    audio_.Fifo.reset(Need(lav::av_audio_fifo_alloc(enc->sample_fmt, s_.Channels, 1), "fifo"));
    audio_.Chunk.reset(Need(lav::av_frame_alloc(), "av_frame_alloc"));
}

void TPipeline::OpenEncoder(AVCodecContext* encoder, const AVCodec* codec,
                            const TCodecOptions& options) {
    // The flag has to be set before avcodec_open2, for containers that need codec headers once in
    // the file header.
    if ((out_->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    encoder->thread_count = s_.Threads;
    TDictionary dict;
    for (const auto& [name, value] : options)
        lav::av_dict_set(&dict.Dict, name.c_str(), value.c_str(), 0);
    Check(lav::avcodec_open2(encoder, codec, &dict.Dict), "opening an encoder");
    // avcodec_open2 leaves in the dictionary the options the encoder did not take; the first one
    // left is reported by name.
    if (const AVDictionaryEntry* unused =
            lav::av_dict_get(dict.Dict, "", nullptr, AV_DICT_IGNORE_SUFFIX))
        throw std::runtime_error(std::string("encoder option not taken: ") + unused->key);
}

// The encoder must already be open, so its parameters (size, rates, extra data) are complete when
// copied into the stream.
AVStream* TPipeline::AddStream(const AVCodecContext* encoder) {
    AVStream* stream = Need(lav::avformat_new_stream(out_.get(), nullptr), "avformat_new_stream");
    Check(lav::avcodec_parameters_from_context(stream->codecpar, encoder),
          "avcodec_parameters_from_context");
    // Only a starting value: the muxer may choose another time base at avformat_write_header,
    // which is why Encode rescales each packet.
    stream->time_base = encoder->time_base;
    if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
        stream->avg_frame_rate = encoder->framerate;
        stream->sample_aspect_ratio = encoder->sample_aspect_ratio;
    }
    return stream;
}

void TPipeline::Loop() {
    AVPacket* packet = packet_.get();
    // Reading ends at the end of the input or at any read error alike; packets of other streams
    // are dropped.
    while (lav::av_read_frame(in_.get(), packet) >= 0) {
        if (packet->stream_index == video_.Input)
            Decode(video_.Decoder.get(), packet, [this](const AVFrame* f) { OnPicture(f); });
        else if (packet->stream_index == audio_.Input)
            Decode(audio_.Decoder.get(), packet, [this](const AVFrame* f) { OnSamples(f); });
        lav::av_packet_unref(packet);
    }
}

// Each stage is drained before the next: decoders flush their last frames into the callbacks, the
// resampler gives up what it holds, the FIFO's remainder is encoded, then the encoders are flushed
// and the trailer written.
void TPipeline::Finish() {
    Decode(video_.Decoder.get(), nullptr, [this](const AVFrame* f) { OnPicture(f); });
    Decode(audio_.Decoder.get(), nullptr, [this](const AVFrame* f) { OnSamples(f); });
    // A resampler exists only after OnSamples made one and sized the buffers, so the buffers are
    // there for this call.
    if (audio_.Resampler) {
        // What the resampler still holds.
        const int count = lav::swr_convert(audio_.Resampler.get(), audio_.Converted.data(),
                                           audio_.ConvertedCapacity, nullptr, 0);
        Check(count, "swr_convert");
        lav::av_audio_fifo_write(audio_.Fifo.get(),
                                 reinterpret_cast<void**>(audio_.Converted.data()), count);
    }
    EncodeAudioChunks(true);
    Encode(video_.Encoder.get(), video_.Output, nullptr);
    Encode(audio_.Encoder.get(), audio_.Output, nullptr);
    Check(lav::av_write_trailer(out_.get()), "av_write_trailer");
}

// A packet the decoder refuses is skipped; a null packet drains the decoder.
template <class OnFrame>
void TPipeline::Decode(AVCodecContext* decoder, const AVPacket* packet, OnFrame onFrame) {
    // On a null packet a send error is ignored and receiving goes on, so draining still gets the
    // frames already decoded.
    if (lav::avcodec_send_packet(decoder, packet) < 0 && packet != nullptr)
        return;
    AVFrame* frame = decoded_.get();
    // Ends on EAGAIN, end of stream or any error alike.
    while (lav::avcodec_receive_frame(decoder, frame) >= 0) {
        onFrame(frame);
        lav::av_frame_unref(frame);
    }
}

void TPipeline::Encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame) {
    // A null frame puts the encoder into draining, so later frames would be refused.
    Check(lav::avcodec_send_frame(encoder, frame), "avcodec_send_frame");
    AVPacket* packet = encoded_.get();
    int ret = 0;
    while ((ret = lav::avcodec_receive_packet(encoder, packet)) >= 0) {
        packet->stream_index = stream->index;
        lav::av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        Check(lav::av_interleaved_write_frame(out_.get(), packet), "av_interleaved_write_frame");
    }
    // EAGAIN (needs more input) and end of stream end the loop normally; any other code throws.
    if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
        Check(ret, "avcodec_receive_packet");
}

// Constant output rate: a picture is written as often as the output's
// frame count falls behind its time, and dropped when it runs ahead.
void TPipeline::OnPicture(const AVFrame* picture) {
    const AVStream* stream = in_->streams[video_.Input];
    int64_t pts = picture->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = 0;
    // Timestamps are taken from the stream's start, so the first picture lands near output frame
    // 0.
    if (stream->start_time != AV_NOPTS_VALUE)
        pts -= stream->start_time;
    const double rate = static_cast<double>(s_.FrameRateNum) / s_.FrameRateDen;
    const double behind = pts * av_q2d(stream->time_base) * rate - video_.NextPts;
    // At 25 frames/s, a picture at 2.0 s is frame 50: with NextPts 47, behind = 3 and three copies
    // are written (pts 47 to 49); with NextPts 52, behind = -2 and it is dropped; anything within
    // ±1.1 gives one copy.
    const int64_t copies = behind < -1.1 ? 0 : behind > 1.1 ? std::llrint(behind) : 1;
    if (copies == 0)
        return;
    // Scaled once, then encoded as many times as needed with consecutive pts.
    ScalePicture(picture);
    for (int64_t i = 0; i < copies; ++i) {
        video_.Scaled->pts = video_.NextPts++;
        Encode(video_.Encoder.get(), video_.Output, video_.Scaled.get());
    }
}

void TPipeline::ScalePicture(const AVFrame* picture) {
    const AVCodecContext* enc = video_.Encoder.get();
    // The cached context is handed back to sws_getCachedContext, which keeps it when the sizes and
    // formats are unchanged; the result is owned again by the holder.
    video_.Scaler.reset(lav::sws_getCachedContext(
        video_.Scaler.release(), picture->width, picture->height,
        static_cast<AVPixelFormat>(picture->format), enc->width, enc->height, enc->pix_fmt,
        SWS_BICUBIC, nullptr, nullptr, nullptr));
    Need(video_.Scaler.get(), "sws_getCachedContext");
    // Only when the two matrices differ; 1 << 16 is 1.0 in the 16.16 fixed point the call takes,
    // so brightness, contrast and saturation stay as they are.
    if (s_.SourceMatrix != s_.OutputMatrix)
        lav::sws_setColorspaceDetails(
            video_.Scaler.get(), lav::sws_getCoefficients(s_.SourceMatrix), 0,
            lav::sws_getCoefficients(s_.OutputMatrix), 0, 0, 1 << 16, 1 << 16);
    // The encoder may still hold the last picture.
    AVFrame* scaled = video_.Scaled.get();
    // When the buffer is still shared, a new one is allocated, so the copy the encoder holds is
    // not written over.
    Check(lav::av_frame_make_writable(scaled), "av_frame_make_writable");
    lav::sws_scale(video_.Scaler.get(), picture->data, picture->linesize, 0, picture->height,
                   scaled->data, scaled->linesize);
}

void TPipeline::OnSamples(const AVFrame* samples) {
    const AVCodecContext* enc = audio_.Encoder.get();
    const bool same = samples->format == enc->sample_fmt &&
                      samples->sample_rate == enc->sample_rate &&
                      lav::av_channel_layout_compare(&samples->ch_layout, &enc->ch_layout) == 0;
    // Samples go straight to the FIFO only while no resampler exists; once one is made, every
    // later frame goes through it, so the samples it holds back stay in order.
    if (same && !audio_.Resampler) {
        lav::av_audio_fifo_write(audio_.Fifo.get(),
                                 reinterpret_cast<void**>(samples->extended_data),
                                 samples->nb_samples);
    } else {
        if (!audio_.Resampler)
            MakeResampler(samples);
        // An upper bound on this call's output, counting samples the resampler already holds; the
        // buffers are regrown only when it exceeds what they hold.
        const int capacity = lav::swr_get_out_samples(audio_.Resampler.get(), samples->nb_samples);
        if (capacity > audio_.ConvertedCapacity) {
            if (!audio_.Converted.empty())
                lav::av_freep(&audio_.Converted[0]);
            audio_.Converted.assign(static_cast<size_t>(s_.Channels), nullptr);
            Check(lav::av_samples_alloc(audio_.Converted.data(), nullptr, s_.Channels, capacity,
                                        enc->sample_fmt, 0),
                  "av_samples_alloc");
            audio_.ConvertedCapacity = capacity;
        }
        const int count = lav::swr_convert(
            audio_.Resampler.get(), audio_.Converted.data(), capacity,
            const_cast<const uint8_t**>(samples->extended_data), samples->nb_samples);
        Check(count, "swr_convert");
        lav::av_audio_fifo_write(audio_.Fifo.get(),
                                 reinterpret_cast<void**>(audio_.Converted.data()), count);
    }
    // After each write, every whole encoder frame in the FIFO is encoded at once.
    EncodeAudioChunks(false);
}

// The engine's resampler quality: filter length 16, 2^10 phases, cutoff 0.8.
void TPipeline::MakeResampler(const AVFrame* samples) {
    AVCodecContext* enc = audio_.Encoder.get();
    SwrContext* swr = nullptr;
    AVChannelLayout inLayout{};
    Check(lav::av_channel_layout_copy(&inLayout, &samples->ch_layout), "layout");
    // The input layout is copied into a local and uninitialised right after, whatever the call
    // returned.
    const int ret = lav::swr_alloc_set_opts2(
        &swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &inLayout,
        static_cast<AVSampleFormat>(samples->format), samples->sample_rate, 0, nullptr);
    lav::av_channel_layout_uninit(&inLayout);
    // Stored before the result is checked, so the holder frees whatever was allocated even when
    // this throws.
    audio_.Resampler.reset(swr);
    Check(ret, "swr_alloc_set_opts2");
    // Options are set between allocation and swr_init, because init reads them.
    lav::av_opt_set_int(swr, "filter_size", 16, 0);
    lav::av_opt_set_int(swr, "phase_shift", 10, 0);
    lav::av_opt_set_int(swr, "linear_interp", 0, 0);
    lav::av_opt_set_double(swr, "cutoff", 0.8, 0);
    Check(lav::swr_init(swr), "swr_init");
}

// Whole encoder frames; at the end also the rest, padded with silence when
// the encoder needs whole frames.
void TPipeline::EncodeAudioChunks(bool last) {
    AVCodecContext* enc = audio_.Encoder.get();
    // An encoder that takes any frame size reports 0; 1024 samples are then used per chunk.
    const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
    const bool smallLast = (enc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME |
                                                        AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    AVFrame* chunk = audio_.Chunk.get();
    while (true) {
        const int held = lav::av_audio_fifo_size(audio_.Fifo.get());
        // Mid-stream it waits for a whole frame; at the end it goes on until the FIFO is empty.
        if (held == 0 || (held < frameSize && !last))
            return;
        const int take = std::min(held, frameSize);
        lav::av_frame_unref(chunk);
        chunk->format = enc->sample_fmt;
        chunk->sample_rate = enc->sample_rate;
        Check(lav::av_channel_layout_copy(&chunk->ch_layout, &enc->ch_layout), "layout");
        // With 1024-sample frames and 300 samples left at the end: 300 when the encoder takes a
        // short last frame, else 1024, of which the last 724 are silence.
        chunk->nb_samples = take < frameSize && !smallLast ? frameSize : take;
        Check(lav::av_frame_get_buffer(chunk, 0), "av_frame_get_buffer");
        // The whole frame is silenced first; the FIFO read then overwrites its first `take`
        // samples.
        if (chunk->nb_samples > take)
            lav::av_samples_set_silence(chunk->extended_data, 0, chunk->nb_samples, s_.Channels,
                                        enc->sample_fmt);
        lav::av_audio_fifo_read(audio_.Fifo.get(), reinterpret_cast<void**>(chunk->extended_data),
                                take);
        chunk->pts = audio_.NextPts;
        // Advances by the padded count too, so the next chunk's pts follows the silence.
        audio_.NextPts += chunk->nb_samples;
        Encode(enc, audio_.Output, chunk);
    }
}

} // namespace

std::string RunBarePipeline(const std::string& input, const std::string& output,
                            const TBareSettings& settings) {
    // Returns an empty string on success, else the exception's text; the pipeline's holders close
    // and free everything as it unwinds.
    try {
        TPipeline(settings).Run(input, output);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace kx::bench

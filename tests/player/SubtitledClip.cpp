/*
 * Copies a clip into a Matroska file and adds one DVD bitmap subtitle stream that shows a filled
 * box from time zero. Contexts owns the input, output and encoder, so a Check that throws at any
 * step still frees whatever was already opened. AddWhiteBoxSubtitle opens the input, mirrors its
 * streams, and then calls AddSubtitleStream, which needs c.output to exist already. After the
 * header is written, EncodeBox uses the opened encoder, and its packet goes out before the copied
 * packets.
 */
#include "SubtitledClip.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "media/FFmpegApi.h"

namespace kx::test {
namespace {

// Only negative codes count as failures, so this also accepts byte counts such as the encoder's
// returned size.
void Check(int code, const char* step) {
    if (code < 0)
        throw std::runtime_error(std::string("AddWhiteBoxSubtitle: ") + step);
}

// The destructor frees the encoder, then the output's I/O, then the output, then the input.
struct Contexts {
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    AVCodecContext* encoder = nullptr;
    ~Contexts() {
        lav::avcodec_free_context(&encoder);
        // The check is needed because output->pb is dereferenced here, while the free calls below
        // take null.
        if (output != nullptr)
            lav::avio_closep(&output->pb);
        lav::avformat_free_context(output);
        lav::avformat_close_input(&input);
    }
};

// One packet of the encoded subtitle: palette entry 1 (opaque white) over the box.
std::vector<uint8_t> EncodeBox(AVCodecContext* encoder, SubtitleBox box, double seconds) {
    // There is one index byte per pixel, all set to 1, so a 10x4 box gives 40 bytes that all use
    // palette entry 1. The size_t cast keeps width*height out of int arithmetic.
    std::vector<uint8_t> indexes(static_cast<size_t>(box.width) * box.height, 1);
    uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
    AVSubtitleRect rect{};
    rect.x = box.x;
    rect.y = box.y;
    rect.w = box.width;
    rect.h = box.height;
    rect.nb_colors = 4;
    rect.type = SUBTITLE_BITMAP;
    rect.data[0] = indexes.data();
    // The rows in indexes are packed with no padding, so the stride equals the width.
    rect.linesize[0] = box.width;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle subtitle{};
    subtitle.start_display_time = 0;
    // This is in milliseconds after the start, and fractions are truncated: seconds 2.5 gives
    // 2500.
    subtitle.end_display_time = static_cast<uint32_t>(seconds * 1000);
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    subtitle.pts = 0;
    // The encoder writes into a fixed 1 MiB buffer and returns the bytes it used, and the resize
    // trims the vector to that count.
    std::vector<uint8_t> packet(1 << 20);
    const int size = lav::avcodec_encode_subtitle(encoder, packet.data(),
                                                  static_cast<int>(packet.size()), &subtitle);
    Check(size, "encode the subtitle");
    packet.resize(static_cast<size_t>(size));
    return packet;
}

// The encoder is sized to the video frame, and its 1/1000 time base matches the milliseconds used
// in EncodeBox and in the packet timing.
AVStream* AddSubtitleStream(Contexts& c, int width, int height) {
    const AVCodec* codec = lav::avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (codec == nullptr)
        throw std::runtime_error("AddWhiteBoxSubtitle: no DVD subtitle encoder");
    c.encoder = lav::avcodec_alloc_context3(codec);
    c.encoder->width = width;
    c.encoder->height = height;
    c.encoder->time_base = AVRational{1, 1000};
    Check(lav::avcodec_open2(c.encoder, codec, nullptr), "open the subtitle encoder");
    AVStream* stream = lav::avformat_new_stream(c.output, nullptr);
    Check(stream ? 0 : -1, "add the subtitle stream");
    // This runs after avcodec_open2, so the stream describes the opened encoder.
    Check(lav::avcodec_parameters_from_context(stream->codecpar, c.encoder), "subtitle parameters");
    // This is only a request, because the muxer may change a stream's time base in
    // avformat_write_header; that is why the packet is rescaled later.
    stream->time_base = AVRational{1, 1000};
    return stream;
}

} // namespace

void AddWhiteBoxSubtitle(const std::string& clip, const std::string& output, SubtitleBox box,
                         double seconds) {
    Contexts c;
    Check(lav::avformat_open_input(&c.input, clip.c_str(), nullptr, nullptr), "open the clip");
    Check(lav::avformat_find_stream_info(c.input, nullptr), "read the clip");
    Check(lav::avformat_alloc_output_context2(&c.output, nullptr, "matroska", output.c_str()),
          "create the output");
    // These stay 0 when there is no video stream, and the last video stream wins when there are
    // several.
    int width = 0, height = 0;
    for (unsigned i = 0; i < c.input->nb_streams; ++i) {
        AVStream* copy = lav::avformat_new_stream(c.output, nullptr);
        Check(copy ? 0 : -1, "add a stream");
        Check(lav::avcodec_parameters_copy(copy->codecpar, c.input->streams[i]->codecpar), "copy");
        // The tag is cleared so that the Matroska muxer picks its own tag instead of keeping the
        // input container's.
        copy->codecpar->codec_tag = 0;
        if (copy->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            width = copy->codecpar->width;
            height = copy->codecpar->height;
        }
    }
    // The subtitle stream is added after every copy, so input stream i is output stream i and
    // copied packets keep their stream_index.
    AVStream* subtitles = AddSubtitleStream(c, width, height);
    Check(lav::avio_open(&c.output->pb, output.c_str(), AVIO_FLAG_WRITE), "open the output file");
    Check(lav::avformat_write_header(c.output, nullptr), "write the header");
    std::vector<uint8_t> bytes = EncodeBox(c.encoder, box, seconds);
    AVPacket* packet = lav::av_packet_alloc();
    // The packet is freed on every exit, including a throw from Check.
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> owner(
        packet, [](AVPacket* p) { lav::av_packet_free(&p); });
    Check(lav::av_new_packet(packet, static_cast<int>(bytes.size())), "subtitle packet");
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->stream_index = subtitles->index;
    packet->pts = packet->dts = 0;
    packet->duration = static_cast<int64_t>(seconds * 1000);
    packet->time_base = subtitles->time_base;
    // This converts from milliseconds to whatever time base the muxer settled on; if it kept
    // 1/1000, the values are unchanged.
    lav::av_packet_rescale_ts(packet, AVRational{1, 1000}, subtitles->time_base);
    Check(lav::av_interleaved_write_frame(c.output, packet), "write the subtitle");
    // av_interleaved_write_frame takes over the packet's data and resets it, so the same packet
    // can be refilled by the next read.
    while (lav::av_read_frame(c.input, packet) >= 0) {
        const AVRational from = c.input->streams[packet->stream_index]->time_base;
        lav::av_packet_rescale_ts(packet, from, c.output->streams[packet->stream_index]->time_base);
        // A byte position in the input file means nothing in the output, so it is cleared.
        packet->pos = -1;
        Check(lav::av_interleaved_write_frame(c.output, packet), "copy a packet");
    }
    // The trailer finishes the file, and Contexts then closes it on scope exit.
    Check(lav::av_write_trailer(c.output), "write the trailer");
}

} // namespace kx::test

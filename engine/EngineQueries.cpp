/*
 * Answers questions about an output file before anything is opened: which container its format
 * name or file name selects, that container's default audio and video encoders, the name of an
 * audio encoder (with "libfaac" falling back to "aac"), whether the container accepts an audio
 * encoder, and the size multiples an encoder needs. Most queries return an empty string when the
 * libraries are not loaded. Acceptance is tested for real: TrialHeaderFits opens the encoder and
 * writes a container header into a TDiscardStream, and ContainerTakesAudioEncoder caches each
 * verdict by names, sample rate and channels.
 */
#include "engine/EngineQueries.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"

namespace kx {
namespace {

const AVOutputFormat* ContainerOf(const TOutputOptions& output) {
    if (!FFLoader().Loaded(EngineLibraries))
        return nullptr;
    // With no format name, av_guess_format chooses from the file name's extension alone; for
    // example "out.mkv" selects Matroska.
    const char* shortName = output.FormatName.empty() ? nullptr : output.FormatName.c_str();
    return lav::av_guess_format(shortName, output.FileName.c_str(), nullptr);
}

std::string DefaultEncoderName(const TOutputOptions& output, bool audio) {
    const AVOutputFormat* container = ContainerOf(output);
    if (container == nullptr)
        return {};
    const AVCodecID id = audio ? container->audio_codec : container->video_codec;
    const AVCodec* codec = id != AV_CODEC_ID_NONE ? lav::avcodec_find_encoder(id) : nullptr;
    return codec != nullptr ? codec->name : std::string();
}

// supported_samplerates is a zero-terminated list, or null when the encoder takes any rate. For a
// list {48000, 44100, 32000} and wanted 44000 the distances are 4000, 100 and 12000, so 44100
// wins; on a tie the earlier entry stays.
int NearestSampleRate(const AVCodec* encoder, int wanted) {
    if (encoder->supported_samplerates == nullptr)
        return wanted;
    int best = encoder->supported_samplerates[0];
    for (const int* rate = encoder->supported_samplerates; *rate != 0; ++rate)
        if (std::abs(*rate - wanted) < std::abs(best - wanted))
            best = *rate;
    return best;
}

// A byte stream that keeps nothing: the header of a trial is written into it.
struct TDiscardStream {
    int64_t position = 0;
    int64_t size = 0;

    // No bytes are kept; size follows the furthest position written, so a muxer that seeks back to
    // patch its header still sees the right length through AVSEEK_SIZE.
    static int Write(void* opaque, uint8_t*, int length) {
        auto* self = static_cast<TDiscardStream*>(opaque);
        self->position += length;
        self->size = std::max(self->size, self->position);
        return length;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<TDiscardStream*>(opaque);
        if (whence == AVSEEK_SIZE)
            return self->size;
        // Any whence other than SEEK_CUR or SEEK_END is treated as SEEK_SET, counting offset from
        // 0.
        self->position = (whence == SEEK_CUR   ? self->position
                          : whence == SEEK_END ? self->size
                                               : 0) +
                         offset;
        return self->position;
    }
};

struct TTrial {
    AVCodecContext* encoder = nullptr;
    AVFormatContext* muxer = nullptr;
    AVIOContext* bytes = nullptr;
    TDiscardStream sink;

    // The muxer goes first because its pb points at bytes; avio_context_free does not free the
    // buffer, hence the separate av_freep; the encoder is freed under the codec lock, as in the
    // open.
    ~TTrial() {
        if (muxer != nullptr)
            lav::avformat_free_context(muxer);
        if (bytes != nullptr) {
            lav::av_freep(&bytes->buffer);
            lav::avio_context_free(&bytes);
        }
        if (encoder != nullptr) {
            CodecLockGuard lock;
            lav::avcodec_free_context(&encoder);
        }
    }
};

// Only a refused header gives false: failing to allocate or open anything returns true, so setup
// problems are never counted as the container refusing the encoder.
bool TrialHeaderFits(const AVOutputFormat* container, const AVCodec* codec,
                     const TOutputOptions& output) {
    TTrial trial;
    trial.encoder = lav::avcodec_alloc_context3(codec);
    if (trial.encoder == nullptr)
        return true;
    AVCodecContext* enc = trial.encoder;
    // Unset (zero or negative) options fall back to 44100 Hz and 2 channels before the nearest
    // supported rate is chosen.
    enc->sample_rate =
        NearestSampleRate(codec, output.AudioSampleRate > 0 ? output.AudioSampleRate : 44100);
    lav::av_channel_layout_default(&enc->ch_layout,
                                   output.AudioChannels > 0 ? output.AudioChannels : 2);
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    enc->time_base = AVRational{1, enc->sample_rate};
    // Containers that want global headers need the encoder's extradata at header time; without
    // this flag some pairs would be refused wrongly.
    if (container->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    {
        CodecLockGuard lock;
        if (lav::avcodec_open2(enc, codec, nullptr) < 0)
            return true;
    }
    if (lav::avformat_alloc_output_context2(&trial.muxer, container, nullptr, nullptr) < 0)
        return true;
    AVStream* stream = lav::avformat_new_stream(trial.muxer, nullptr);
    if (stream == nullptr || lav::avcodec_parameters_from_context(stream->codecpar, enc) < 0)
        return true;
    stream->time_base = enc->time_base;
    // Formats flagged AVFMT_NOFILE write no bytes and get no pb.
    if (!(container->flags & AVFMT_NOFILE)) {
        constexpr int kBufferSize = 4096;
        auto* buffer = static_cast<unsigned char*>(lav::av_malloc(kBufferSize));
        trial.bytes = lav::avio_alloc_context(buffer, kBufferSize, 1, &trial.sink, nullptr,
                                              TDiscardStream::Write, TDiscardStream::Seek);
        if (trial.bytes == nullptr) {
            lav::av_free(buffer);
            return true;
        }
        trial.muxer->pb = trial.bytes;
    }
    // The header is the whole test: no packet and no trailer is written.
    return lav::avformat_write_header(trial.muxer, nullptr) >= 0;
}

// The encoders the profiles name that refuse some sizes when opened: RealVideo 1
// is coded in whole macroblocks, RealVideo 2 takes its size in units of 4, the
// x264 and Xvid libraries need even sides of their 4:2:0 pictures, WMV 8 an
// even width. The others take any size.
constexpr struct {
    std::string_view Encoder;
    TSizeMultiple Multiple;
} kMultiples[] = {
    {"rv10", {16, 16}},  {"rv20", {4, 4}}, {"libx264", {2, 2}},
    {"libxvid", {2, 2}}, {"wmv2", {2, 1}},
};

} // namespace

std::string OutputContainerName(const TOutputOptions& output) {
    const AVOutputFormat* container = ContainerOf(output);
    return container != nullptr ? container->name : std::string();
}

std::string ContainerDefaultAudioEncoder(const TOutputOptions& output) {
    return DefaultEncoderName(output, true);
}

std::string ContainerDefaultVideoEncoder(const TOutputOptions& output) {
    return DefaultEncoderName(output, false);
}

std::string AudioEncoderFor(const std::string& name) {
    if (!FFLoader().Loaded(EngineLibraries))
        return {};
    const AVCodec* codec = lav::avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr && name == "libfaac")
        codec = lav::avcodec_find_encoder_by_name("aac");
    return codec != nullptr ? codec->name : std::string();
}

bool ContainerTakesAudioEncoder(const TOutputOptions& output, const std::string& encoder) {
    const AVOutputFormat* container = ContainerOf(output);
    const AVCodec* codec =
        container != nullptr ? lav::avcodec_find_encoder_by_name(encoder.c_str()) : nullptr;
    if (codec == nullptr)
        return true;
    // By name: the libraries may be loaded again at other addresses.
    using Key = std::tuple<std::string, std::string, int, int>;
    static std::mutex mutex;
    static std::map<Key, bool> verdicts; // guarded by mutex
    // Keys hold names rather than pointers. The trial runs outside the lock, so two threads may
    // test the same key at once; emplace keeps whichever verdict is stored first.
    const Key key{container->name, codec->name, output.AudioSampleRate, output.AudioChannels};
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = verdicts.find(key); it != verdicts.end())
            return it->second;
    }
    const bool fits = TrialHeaderFits(container, codec, output);
    std::lock_guard<std::mutex> lock(mutex);
    verdicts.emplace(key, fits);
    return fits;
}

// A linear search of kMultiples; an encoder not listed gets {1, 1}, and "wmv2" gets {2, 1}.
TSizeMultiple EncoderSizeMultiple(std::string_view encoder) {
    for (const auto& row : kMultiples)
        if (row.Encoder == encoder)
            return row.Multiple;
    return {1, 1};
}

} // namespace kx

/*
 * Answers two questions about a name: whether an encoder's or muxer's private options know it, and
 * whether some encoder or muxer accepts a given value for it. Knowing is checked on the class
 * alone with a fake-object search. Accepting is tested by allocating a context, setting the option
 * on its private data, and freeing the context. EncoderTypesAccepting and MuxerAccepting walk
 * every registered encoder or muxer. SetOptionPair keeps one value per name in an ordered list.
 */
#include "engine/detail/PrivateOptions.h"

#include "media/FFmpegApi.h"

namespace kx {

namespace {

// A codec or muxer with no private class knows no private option.
bool ClassKnows(const AVClass* const* cls, const std::string& name) {
    return *cls != nullptr && lav::av_opt_find(const_cast<const AVClass**>(cls), name.c_str(),
                                               nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

// Sets the option on a fresh context of the encoder (private data with its
// defaults, never opened) to see whether the value is acceptable.
bool EncoderAccepts(const AVCodec* codec, const std::string& name, const std::string& value) {
    AVCodecContext* context = lav::avcodec_alloc_context3(codec);
    if (context == nullptr)
        return false;
    const bool accepted = context->priv_data != nullptr &&
                          lav::av_opt_set(context->priv_data, name.c_str(), value.c_str(), 0) >= 0;
    lav::avcodec_free_context(&context);
    return accepted;
}

bool MuxerAccepts(const AVOutputFormat* format, const std::string& name, const std::string& value) {
    AVFormatContext* context = nullptr;
    if (lav::avformat_alloc_output_context2(&context, format, nullptr, nullptr) < 0)
        return false;
    const bool accepted = context->priv_data != nullptr &&
                          lav::av_opt_set(context->priv_data, name.c_str(), value.c_str(), 0) >= 0;
    lav::avformat_free_context(context);
    return accepted;
}

} // namespace

bool EncoderKnowsOption(const AVCodec* codec, const std::string& name) {
    return codec != nullptr && ClassKnows(&codec->priv_class, name);
}

bool MuxerKnowsOption(const AVOutputFormat* format, const std::string& name) {
    return format != nullptr && ClassKnows(&format->priv_class, name);
}

// Returns a bitmask with bit 1 << type for each media type that has an accepting encoder. For
// example, acceptance by a video encoder alone gives 1, since AVMEDIA_TYPE_VIDEO is 0. Once a
// type's bit is set, its other encoders are skipped. known becomes true when any encoder has the
// option, even if every one rejects the value.
int EncoderTypesAccepting(const std::string& name, const std::string& value, bool& known) {
    known = false;
    int types = 0;
    void* iterator = nullptr;
    while (const AVCodec* codec = lav::av_codec_iterate(&iterator)) {
        if (!lav::av_codec_is_encoder(codec) || codec->type < 0 || codec->type >= EngineMediaTypes)
            continue;
        const int bit = 1 << codec->type;
        if ((types & bit) != 0 || !EncoderKnowsOption(codec, name))
            continue;
        known = true;
        if (EncoderAccepts(codec, name, value))
            types |= bit;
    }
    return types;
}

bool MuxerAccepting(const std::string& name, const std::string& value, bool& known) {
    known = false;
    void* iterator = nullptr;
    while (const AVOutputFormat* format = lav::av_muxer_iterate(&iterator)) {
        if (!MuxerKnowsOption(format, name))
            continue;
        known = true;
        if (MuxerAccepts(format, name, value))
            return true;
    }
    return false;
}

// An existing name keeps its position and takes the new value; a new name is appended at the end.
void SetOptionPair(TOptionPairs& pairs, const std::string& name, const std::string& value) {
    for (auto& pair : pairs) {
        if (pair.first == name) {
            pair.second = value;
            return;
        }
    }
    pairs.emplace_back(name, value);
}

} // namespace kx

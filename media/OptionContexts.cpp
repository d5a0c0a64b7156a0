/*
 * Keeps one template of each kind the libraries take generic options from: a codec context per
 * media type, a format context and a scaler context. AllocOptionContexts must run first.
 * SetDefaultOption then tries each name on these templates in turn and records the name of each
 * option it sets, and CopyContextOptions later copies those recorded names from a template to a
 * real context. ScalerFlags reads the scaler template's flags back, and FreeOptionContexts
 * releases everything and forgets the names.
 */
#include "media/OptionContexts.h"

#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"

namespace kx {

// Data and attachment get 0, and av_opt_find filters only on the flags it is given, so with 0
// those templates accept any codec option.
int OptionTypeFlag(int mediaType) {
    switch (mediaType) {
    case AVMEDIA_TYPE_VIDEO:
        return AV_OPT_FLAG_VIDEO_PARAM;
    case AVMEDIA_TYPE_AUDIO:
        return AV_OPT_FLAG_AUDIO_PARAM;
    case AVMEDIA_TYPE_SUBTITLE:
        return AV_OPT_FLAG_SUBTITLE_PARAM;
    default:
        return 0;
    }
}

void AllocOptionContexts(TOptionContexts& contexts, int scalerFlags) {
    for (int type = 0; type < OptionMediaTypes; ++type) {
        // Allocated with no codec, so each context holds only generic codec options. The index
        // doubles as the media type, from 0 for video up to 4 for attachment, and a failed
        // allocation leaves a null entry, which the setters skip.
        contexts.Codec[type] = lav::avcodec_alloc_context3(nullptr);
        if (contexts.Codec[type] != nullptr)
            contexts.Codec[type]->codec_type = static_cast<AVMediaType>(type);
    }
    contexts.Format = lav::avformat_alloc_context();
    contexts.Scaler = lav::sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_YUV420P,
                                          scalerFlags, nullptr, nullptr, nullptr);
}

void FreeOptionContexts(TOptionContexts& contexts) {
    // avcodec_free_context nulls each entry itself, and the other two pointers are nulled by hand,
    // so a second call or a new AllocOptionContexts starts clean.
    for (AVCodecContext*& codec : contexts.Codec)
        lav::avcodec_free_context(&codec);
    if (contexts.Format != nullptr)
        lav::avformat_free_context(contexts.Format);
    contexts.Format = nullptr;
    if (contexts.Scaler != nullptr)
        lav::sws_freeContext(contexts.Scaler);
    contexts.Scaler = nullptr;
    contexts.Names.clear();
}

namespace {

// Looks `name` up on `object` among options carrying all of `flags`; sets it
// when found. `found` reports the option, the result the set's outcome.
int FindAndSet(void* object, const std::string& name, const std::string& value, int flags,
               const AVOption*& found) {
    if (object == nullptr)
        return 0;
    const AVOption* option = lav::av_opt_find(object, name.c_str(), nullptr, flags, 0);
    if (option == nullptr)
        return 0;
    found = option;
    return lav::av_opt_set(object, name.c_str(), value.c_str(), 0);
}

bool DebugEnabled(void* object) {
    int64_t debug = 0;
    return object != nullptr && lav::av_opt_get_int(object, "debug", 0, &debug) >= 0 && debug != 0;
}

} // namespace

bool SetDefaultOption(TOptionContexts& contexts, const std::string& rawName,
                      const std::string& rawValue) {
    const std::string name = Trim(rawName);
    const std::string value = Trim(rawValue);
    if (name.empty() || value.empty())
        return false;

    const AVOption* found = nullptr;
    int result = 0;
    // Stops at the first refused value, and `found` keeps the first option found, since FindAndSet
    // writes it only on a hit.
    for (int type = 0; type < OptionMediaTypes && result >= 0; ++type)
        result = FindAndSet(contexts.Codec[type], name, value, OptionTypeFlag(type), found);
    if (found == nullptr)
        result = FindAndSet(contexts.Format, name, value, 0, found);
    if (found == nullptr)
        result = FindAndSet(contexts.Scaler, name, value, 0, found);
    // Fallback for a prefixed name: "ab" is found on no template, so "b" is tried on the audio
    // template with no flag filter.
    if (found == nullptr && name.size() > 1) {
        const int type = name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
                         : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
                         : name[0] == 's' ? AVMEDIA_TYPE_SUBTITLE
                                          : -1;
        if (type >= 0)
            result = FindAndSet(contexts.Codec[type], name.substr(1), value, 0, found);
    }
    // A known option with a refused value is logged, while an unknown name fails without a
    // message.
    if (found != nullptr && result < 0) {
        lav::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n",
                    value.c_str(), name.c_str());
        return false;
    }
    if (found == nullptr)
        return false;
    // The option's own name is kept, so "ab" is recorded as "b" and later copied under that name.
    contexts.Names.emplace_back(found->name);
    // Checked after every successful set: a nonzero "debug" on the video codec template or the
    // format template raises the logger to debug level.
    if (DebugEnabled(contexts.Codec[AVMEDIA_TYPE_VIDEO]) || DebugEnabled(contexts.Format))
        Logger().SetLogLevel(llDebug);
    return true;
}

int ScalerFlags(const TOptionContexts& contexts, int fallback) {
    // Starts at the fallback, which a value read from the scaler template replaces.
    int64_t flags = fallback;
    if (contexts.Scaler != nullptr)
        lav::av_opt_get_int(contexts.Scaler, "sws_flags", 0, &flags);
    return static_cast<int>(flags);
}

void CopyContextOptions(void* target, void* source, int flags,
                        const std::vector<std::string>& names) {
    if (target == nullptr || source == nullptr)
        return;
    for (const std::string& name : names) {
        const AVOption* option = lav::av_opt_find(source, name.c_str(), nullptr, 0, 0);
        // Skips names the source does not know and options that lack any bit of `flags`, for
        // example a video-only option when the audio flag is asked for.
        if (option == nullptr || (option->flags & flags) != flags)
            continue;
        uint8_t* text = nullptr;
        // Copied as text, so every option type goes through the same get and set pair. The result
        // of the set is not checked.
        if (lav::av_opt_get(source, name.c_str(), 0, &text) >= 0 && text != nullptr)
            lav::av_opt_set(target, name.c_str(), reinterpret_cast<const char*>(text), 0);
        lav::av_free(text);
    }
}

} // namespace kx

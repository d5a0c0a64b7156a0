// The option text of a task and its library options: ApplyOptionLines,
// ParseOption (named options in TOptionParser), SetGenericOption.
#include "engine/detail/FFmpeg.h"
#include "engine/detail/OptionParser.h"
#include "engine/detail/PrivateOptions.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"

namespace kx {

// ---- option text ------------------------------------------------------------------------

TOptionPairs SplitOptionLines(const std::string& rawText) {
    // Line ends become single breaks: a lone \r, the pair \r\n, and the literal text <CRLF> each
    // turn into one \n. For example, "a=1<CRLF>b=2\r\nc" gives the lines a=1, b=2 and c.
    const std::string text = Trim(rawText);
    std::string normal;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normal += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text.compare(i, 6, "<CRLF>") == 0) {
            normal += '\n';
            i += 5;
        } else {
            normal += text[i];
        }
    }
    TOptionPairs lines;
    while (!normal.empty()) {
        std::string line;
        CutToken(normal, "\n", true, line);
        const size_t eq = line.find('=');
        // Only the name is lowercased, and the value keeps its case. A line without '=' becomes a
        // whole-line name with an empty value, since substr(0, npos) takes everything.
        lines.emplace_back(LowerCase(line.substr(0, eq)),
                           eq == std::string::npos ? std::string() : line.substr(eq + 1));
    }
    return lines;
}

void TCustomFFmpeg::ApplyOptionLines(const std::string& text, bool forInput) {
    for (const auto& [name, value] : SplitOptionLines(text)) {
        // These names are dropped for inputs and outputs alike.
        if (NameIsOneOf(name, {"newvideo", "newaudio", "newsubtitle", "apre", "vpre", "spre",
                               "vfilters", "vf"}))
            continue;
        // Codec choices are dropped from output lines and are parsed only for input lines.
        if (!forInput && NameIsOneOf(name, {"acodec", "vcodec", "scodec", "s"}))
            continue;
        ParseOption(name, value);
    }
}

void TCustomFFmpeg::ParseOption(const std::string& name, const std::string& value) {
    // Named options go to the parser first; any it does not handle become generic library options.
    if (!TOptionParser(*this).Parse(name, value))
        SetGenericOption(name, value);
}

// ---- generic options ---------------------------------------------------------------------------

namespace {

bool Knows(void* object, const std::string& name) {
    return object != nullptr && lav::av_opt_find(object, name.c_str(), nullptr, 0, 0) != nullptr;
}

// Whether the option templates have an option of that name (the lookups of SetDefaultOption).
bool TemplatesKnow(const TOptionContexts& contexts, const std::string& name) {
    if (Knows(contexts.Codec[AVMEDIA_TYPE_VIDEO], name) || Knows(contexts.Format, name) ||
        Knows(contexts.Scaler, name))
        return true;
    // After the direct lookups, a leading letter picks the codec template of one media type: "ab"
    // is looked up as "b" in the audio template. A one-letter name has no remainder to look up.
    if (name.size() < 2)
        return false;
    const int type = name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
                     : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
                     : name[0] == 's' ? AVMEDIA_TYPE_SUBTITLE
                                      : -1;
    return type >= 0 && Knows(contexts.Codec[type], name.substr(1));
}

} // namespace

bool TCustomFFmpeg::SetGenericOption(const std::string& rawName, const std::string& rawValue) {
    const std::string name = Trim(rawName);
    const std::string value = Trim(rawValue);
    // A name or value that is empty after trimming sets nothing and returns false.
    if (name.empty() || value.empty())
        return false;
    // Without the libraries loaded, or when a template knows the name, the option goes to
    // SetDefaultOption; only names no template knows are tried as encoder or muxer private
    // options.
    if (!FFLoader().Loaded(EngineLibraries) || TemplatesKnow(optionContexts_, name))
        return SetDefaultOption(optionContexts_, name, value);
    return SetEncoderPrivateOption(name, value);
}

bool TCustomFFmpeg::SetEncoderPrivateOption(const std::string& name, const std::string& value) {
    bool encoderKnows = false;
    bool muxerKnows = false;
    // types is a bit set with bit t for media type t; each set bit stores the pair for that type's
    // encoders.
    const int types = EncoderTypesAccepting(name, value, encoderKnows);
    for (int type = 0; type < EngineMediaTypes; ++type)
        if ((types & (1 << type)) != 0)
            SetOptionPair(settings_.EncoderPrivateOptions[type], name, value);
    const bool muxer = MuxerAccepting(name, value, muxerKnows);
    if (muxer)
        SetOptionPair(settings_.MuxerPrivateOptions, name, value);
    if (types != 0 || muxer)
        return true;
    // A known name with a rejected value is logged; an unknown name just returns false.
    if (encoderKnows || muxerKnows)
        lav::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n",
                    value.c_str(), name.c_str());
    return false;
}

} // namespace kx

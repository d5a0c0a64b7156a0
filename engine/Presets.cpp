// Presets: the built-in libx264 option sets and preset files (ApplyPreset).
//
// The built-in sets keep their historic names; their lines use today's
// libx264 option names of the same meaning (motion-est, direct-pred, weightp,
// weightb, mixed-refs, 8x8dct, fast-pskip, partitions as a list), so every
// line is accepted by the generic or the libx264 private options.
#include "engine/detail/Presets.h"

#include "engine/detail/FFmpeg.h"
#include "engine/detail/OptionParser.h"
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"

#include <fstream>
#include <sstream>

extern "C" {
#include <libavutil/avutil.h>
}

namespace kx {

namespace {

// One built-in preset: the name that FindBuiltInPreset matches and BuiltInPresetName lists, and
// its option text, one key=value per line, each line ended by a newline.
struct TOptionsPreset {
    const char* Name;
    const char* Content; // lines of key=value
};

// Lines shared by several presets. Adjacent string literals join at compile time, so this macro
// must keep its trailing newline or its last line would run into the next line. The speed macro
// below adds two table entries per use: a plain one and a _firstpass one.
#define KX_X264_COMMON                                                                             \
    "flags=+loop\ncmp=+chroma\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\n"               \
    "i_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\n"

// A speed preset of libx264 and its variant for a fast first pass.
#define KX_X264_SPEED(name)                                                                        \
    {"libx264-" name, "preset=" name "\n"}, {                                                      \
        "libx264-" name "_firstpass", "preset=" name "\nfastfirstpass=1\n"                         \
    }

// BuiltInPresetName reports entries in this order. A lookup scans from the start and takes the
// first matching name, so names must stay distinct for every entry to be reachable.
constexpr TOptionsPreset BuiltInPresets[] = {
    {"libx264-baseline", "coder=0\nbf=0\nweightb=0\n8x8dct=0\nweightp=0\n"},
    {"libx264-default",
     "coder=1\n" KX_X264_COMMON "partitions=i8x8,i4x4,p8x8,b8x8\nmotion-est=hex\nsubq=7\n"
     "bf=3\nrefs=3\ndirect-pred=1\ntrellis=1\nmixed-refs=1\nweightb=1\n8x8dct=1\n"
     "fast-pskip=1\nweightp=2\n"},
    KX_X264_SPEED("fast"),
    KX_X264_SPEED("faster"),
    {"libx264-fastfirstpass",
     "coder=1\n" KX_X264_COMMON "partitions=none\nmotion-est=dia\nsubq=2\nbf=3\nrefs=1\n"
     "direct-pred=3\ntrellis=0\nmixed-refs=0\nweightb=1\n8x8dct=0\nfast-pskip=1\n"
     "weightp=2\n"},
    {"libx264-hq",
     "coder=1\n" KX_X264_COMMON "partitions=i8x8,i4x4,p8x8,b8x8\nmotion-est=umh\nsubq=8\n"
     "bf=16\nrefs=4\ndirect-pred=3\ntrellis=1\nb-pyramid=normal\nmixed-refs=1\nweightb=1\n"
     "8x8dct=1\nfast-pskip=1\nweightp=2\n"},
    {"libx264-ipod320", "coder=0\nbf=0\nrefs=1\nweightb=0\n8x8dct=0\nlevel=13\nmaxrate=768000\n"
                        "bufsize=3000000\nweightp=0\n"},
    {"libx264-ipod640", "coder=0\nbf=0\nrefs=1\nweightb=0\n8x8dct=0\nlevel=30\nmaxrate=10000000\n"
                        "bufsize=10000000\nweightp=0\n"},
    {"libx264-lossless_fast", "qp=0\npreset=fast\n"},
    {"libx264-lossless_max", "qp=0\npreset=placebo\n"},
    {"libx264-lossless_medium", "qp=0\npreset=medium\n"},
    {"libx264-lossless_slow", "qp=0\npreset=slow\n"},
    {"libx264-lossless_slower", "qp=0\npreset=slower\n"},
    {"libx264-lossless_ultrafast", "qp=0\npreset=ultrafast\n"},
    {"libx264-main", "coder=1\n8x8dct=0\n"},
    {"libx264-max", "coder=1\n" KX_X264_COMMON "partitions=all\nmotion-est=tesa\nsubq=10\nbf=16\n"
                    "refs=16\ndirect-pred=3\ntrellis=2\nb-pyramid=normal\nmixed-refs=1\nweightb=1\n"
                    "8x8dct=1\nfast-pskip=0\nweightp=2\n"},
    KX_X264_SPEED("medium"),
    {"libx264-normal",
     "coder=1\n" KX_X264_COMMON "partitions=i8x8,i4x4,p8x8,b8x8\nmotion-est=hex\nsubq=6\n"
     "bf=16\nrefs=2\ndirect-pred=3\ntrellis=0\nb-pyramid=normal\nweightb=1\n8x8dct=1\n"
     "fast-pskip=1\nweightp=2\n"},
    KX_X264_SPEED("placebo"),
    KX_X264_SPEED("slow"),
    KX_X264_SPEED("slower"),
    {"libx264-slowfirstpass",
     "coder=1\n" KX_X264_COMMON "partitions=i8x8,i4x4,p8x8,b8x8\nmotion-est=hex\nsubq=6\n"
     "bf=3\nrefs=1\ndirect-pred=3\ntrellis=0\nweightb=1\n8x8dct=1\nfast-pskip=1\n"
     "weightp=2\nfastfirstpass=0\n"},
    KX_X264_SPEED("superfast"),
    KX_X264_SPEED("ultrafast"),
    KX_X264_SPEED("veryfast"),
    KX_X264_SPEED("veryslow"),
};

#undef KX_X264_SPEED
#undef KX_X264_COMMON

// Sixteen written-out entries plus ten speed macros of two entries each give 36. Adding or
// removing an entry without changing this count stops compilation.
static_assert(std::size(BuiltInPresets) == 36);

// Returns the option text of the first name that SameText matches, or nullptr when none does.
const char* FindBuiltInPreset(const std::string& name) {
    for (const TOptionsPreset& preset : BuiltInPresets)
        if (SameText(preset.Name, name))
            return preset.Content;
    return nullptr;
}

// Binary mode keeps carriage returns, and ApplyPreset turns them into line breaks. A file that
// cannot be opened yields an empty string and so applies no options.
std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace

int BuiltInPresetCount() {
    return static_cast<int>(std::size(BuiltInPresets));
}
// The index is not checked: callers must keep it from 0 to BuiltInPresetCount() - 1.
std::string BuiltInPresetName(int index) {
    return BuiltInPresets[index].Name;
}

// Empty kind or value does nothing. For kinds a, v and s, the value is first tried as a built-in
// name, then as codec-value. For example, kind v with video codec libx264 and value hq finds
// libx264-hq. Any other value is read as a preset file path.
void TCustomFFmpeg::ApplyPreset(const std::string& kind, const std::string& value) {
    if (kind.empty() || value.empty())
        return;
    const TFFmpegSettings& s = settings_;
    std::string presetName = value;
    const char* content = nullptr;
    if (kind == "a" || kind == "v" || kind == "s") {
        content = FindBuiltInPreset(value);
        if (content == nullptr) {
            std::string codec;
            if (kind == "v" && !s.VideoCodecName.empty())
                codec = s.VideoCodecName;
            else if (kind == "a" && !s.AudioCodecName.empty())
                codec = s.AudioCodecName;
            else if (!s.SubtitleCodecName.empty())
                codec = s.SubtitleCodecName;
            if (!codec.empty()) {
                presetName = codec + "-" + value;
                content = FindBuiltInPreset(presetName);
            }
        }
    }
    std::string text;
    if (content != nullptr) {
        text = content;
    } else {
        // A value that matches no built-in and names no existing file is an error, reported with
        // the value as given.
        if (!WideFileExists(value))
            throw FFmpegException(Format("Preset \"%s\" not found", value.c_str()));
        text = ReadTextFile(value);
    }

    std::string lines;
    // Each carriage return becomes a line break, so CRLF and CR-only text split like LF text. A
    // CRLF pair leaves an empty line, which is skipped below.
    for (char c : Trim(text))
        lines += c == '\r' ? '\n' : c;
    while (!lines.empty()) {
        std::string line;
        // Only CutToken changes lines here, so the loop ends only because it removes the text it
        // hands back.
        CutToken(lines, "\n", true, line);
        line = Trim(line);
        if (line.empty())
            continue;
        // The key ends at the first '=', so an argument may itself contain '='. For example, a=b=c
        // gives key a and argument b=c. A line with no '=', or with an empty side, is a syntax
        // error naming the preset.
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
        const std::string arg = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        if (key.empty() || arg.empty())
            throw FFmpegException(
                Format("%s: Invalid syntax: \"%s\"", presetName.c_str(), line.c_str()));
        // The three codec keys set the codec through the option parser. Any other key must be
        // accepted by SetGenericOption, or the preset fails at that line after the earlier lines
        // have already been applied.
        if (SameText(key, "acodec"))
            TOptionParser(*this).SetCodecName(AVMEDIA_TYPE_AUDIO, arg);
        else if (SameText(key, "vcodec"))
            TOptionParser(*this).SetCodecName(AVMEDIA_TYPE_VIDEO, arg);
        else if (SameText(key, "scodec"))
            TOptionParser(*this).SetCodecName(AVMEDIA_TYPE_SUBTITLE, arg);
        else if (!SetGenericOption(key, arg))
            throw FFmpegException(
                Format("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                       presetName.c_str(), line.c_str(), key.c_str(), arg.c_str()));
    }
}

} // namespace kx

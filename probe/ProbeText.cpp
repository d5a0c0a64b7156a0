// The prober's description text. Other windows cut it apart by its labels
// ("File Size:", "Duration:", "StartTime:", ", StartTime:", "Bit Rate:",
// "Stream #0", and the codec library's "Video:" / "Audio:"), so the labels and
// their order are fixed.
#include <cstring>
#include <memory>
#include <vector>

#include "media/FFmpegApi.h"
#include "media/LibHandles.h"
#include "media/MediaHelpers.h"
#include "media/detail/Rationals.h"
#include "platform/StrUtils.h"
#include "probe/AVProbe.h"
#include "probe/detail/ProbeContext.h"
#include "probe/detail/ProbeHelpers.h"

namespace kx {

namespace {

// FirstLine and the windows that cut this text apart split on this CR LF.
constexpr char LineEnd[] = "\r\n";

using CodecContextPtr = TCodecContextPtr;

// The codec library's own description of the stream's codec ("Video: h264 ...").
std::string CodecText(const AVCodecParameters* parameters, AVRational* codecAspect,
                      AVRational* codecTimeBase) {
    // A temporary codec context exists only so avcodec_string can describe the codec and the
    // aspect and time base can be read; TCodecContextPtr frees it on return. On failure, the text
    // is empty and the outputs keep the caller's 0/1.
    CodecContextPtr codec(lav::avcodec_alloc_context3(nullptr));
    if (!codec || lav::avcodec_parameters_to_context(codec.get(), parameters) < 0)
        return {};
    *codecAspect = codec->sample_aspect_ratio;
    *codecTimeBase = codec->time_base;
    char text[256] = {};
    // A description longer than the 256-byte buffer is cut by avcodec_string.
    lav::avcodec_string(text, sizeof(text), codec.get(), 0);
    return text;
}

// ", PAR a:b DAR c:d" when the stream's sample aspect differs from the codec's.
std::string AspectText(const AVStream* stream, AVRational codecAspect) {
    const AVRational sar = stream->sample_aspect_ratio;
    // Nothing is added when the stream has no sample aspect or it equals the codec's. Example:
    // 720x576 with 16:15 gives 11520:8640, reduced within 1048576 to DAR 4:3.
    if (sar.num == 0 || RationalCompare(sar, codecAspect) == 0)
        return {};
    AVRational dar{0, 1};
    lav::av_reduce(&dar.num, &dar.den, static_cast<int64_t>(stream->codecpar->width) * sar.num,
                   static_cast<int64_t>(stream->codecpar->height) * sar.den, 1024 * 1024);
    return Format(", PAR %d:%d DAR %d:%d", sar.num, sar.den, dar.num, dar.den);
}

// FormatRate of num/den when both terms are non-zero.
std::string RateText(AVRational rate, const char* unit) {
    // Unknown rates such as 0/0 add nothing rather than dividing by zero.
    if (rate.num == 0 || rate.den == 0)
        return {};
    return FormatRate(av_q2d(rate), unit);
}

std::string StreamTimesText(const AVStream* stream) {
    const AVRational timeBase = UsableTimeBase(stream->time_base);
    std::string text;
    // StartTime is left out when unknown, but Duration always appears, as N/A when unknown.
    if (stream->start_time != AV_NOPTS_VALUE)
        text += ", StartTime: " +
                FormatSeconds(lav::av_rescale_q(stream->start_time, timeBase, AV_TIME_BASE_Q));
    if (stream->duration == AV_NOPTS_VALUE)
        text += ", Duration: N/A";
    else
        text += ", Duration: " +
                FormatTimestamp(lav::av_rescale_q(stream->duration, timeBase, AV_TIME_BASE_Q));
    return text;
}

std::string ProgramLines(const AVFormatContext* context, const AVProgram* program,
                         std::vector<bool>& shown) {
    // A program without provider or name metadata shows N/A for it.
    const std::string provider = MetadataValue(program->metadata, "provider_name", "N/A");
    const std::string name = MetadataValue(program->metadata, "name", "N/A");
    std::string text = Format("Program %d %s@%s", program->id, provider.c_str(), name.c_str());
    text += LineEnd;
    text += MetadataBlock(program->metadata, "  ");
    // Indexes at or past nb_streams are skipped. Each stream described here is marked, so
    // FormatInfoText does not describe it again. A stream listed by two programs is described
    // under both.
    for (unsigned i = 0; i < program->nb_stream_indexes; ++i) {
        const unsigned index = program->stream_index[i];
        if (index >= context->nb_streams)
            continue;
        text += DescribeStream(context, static_cast<int>(index));
        shown[index] = true;
    }
    return text;
}

} // namespace

std::string MetadataBlock(const AVDictionary* dictionary, const std::string& prefix) {
    // An empty string with AV_DICT_IGNORE_SUFFIX matches every key, so this call and the loop walk
    // all entries.
    const AVDictionaryEntry* first =
        lav::av_dict_get(dictionary, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (first == nullptr)
        return {};
    // Nothing is printed when language is the only entry, since DescribeStream already shows it in
    // parentheses. Otherwise language is skipped, and each other key is shown under its generic
    // name, padded to 16 characters.
    if (lav::av_dict_count(dictionary) == 1 && std::strcmp(first->key, "language") == 0)
        return {};
    std::string text = prefix + "Metadata:" + LineEnd;
    for (const AVDictionaryEntry* tag = first; tag != nullptr;
         tag = lav::av_dict_get(dictionary, "", tag, AV_DICT_IGNORE_SUFFIX)) {
        if (std::strcmp(tag->key, "language") == 0)
            continue;
        text +=
            Format("%s  %-16s: %s", prefix.c_str(), MetadataKeyName(tag->key).c_str(), tag->value);
        text += LineEnd;
    }
    return text;
}

std::string DescribeStream(const AVFormatContext* context, int index) {
    if (context == nullptr || index < 0 || static_cast<unsigned>(index) >= context->nb_streams)
        return {};
    const AVStream* stream = context->streams[index];
    std::string line = Format("Stream #%d", index);
    // The stream id is shown in hex only for input formats flagged to show ids.
    if (context->iformat != nullptr && (context->iformat->flags & AVFMT_SHOW_IDS))
        line += Format("[0x%x]", static_cast<unsigned>(stream->id));
    const std::string language = MetadataValue(stream->metadata, "language");
    if (!language.empty())
        line += "(" + language + ")";
    // The time base is printed reduced: 2/180000 prints "1/90000". A gcd of 0, when both terms are
    // 0, is replaced by 1 before dividing.
    int g = static_cast<int>(lav::av_gcd(stream->time_base.num, stream->time_base.den));
    if (g == 0)
        g = 1;
    line += Format(", %d/%d", stream->time_base.num / g, stream->time_base.den / g);

    AVRational codecAspect{0, 1};
    AVRational codecTimeBase{0, 1};
    line += ": " + CodecText(stream->codecpar, &codecAspect, &codecTimeBase);
    line += AspectText(stream, codecAspect);
    // Video only: average fps, real base rate, the inverted stream time base as tbn and the
    // inverted codec time base as tbc. Any rate with a zero term is dropped.
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        line += RateText(stream->avg_frame_rate, "fps");
        line += RateText(stream->r_frame_rate, "tbr");
        line += RateText(av_inv_q(stream->time_base), "tbn");
        line += RateText(av_inv_q(codecTimeBase), "tbc");
    }
    line += StreamTimesText(stream);
    return line + LineEnd + MetadataBlock(stream->metadata, "  ");
}

std::string TCustomAVProbe::FormatInfoText() {
    if (library_->Format == nullptr) {
        ReportError(AV_LOG_WARNING, "file not loaded.");
        return {};
    }
    TFileStreamInfo info;
    // Cannot fail here, because the context was just checked.
    GetFileStreamInfo(info);
    std::vector<std::string> lines;
    lines.push_back("File Name: " + FileName());
    lines.push_back("Format Name: " + FormatName());
    lines.push_back("Format Long Name: " + FormatLongName());
    lines.push_back("File Size: " + FormatFileSize(fileSize_));
    lines.push_back(info.Duration < 0 ? "Duration: N/A"
                                      : "Duration: " + FormatTimestamp(info.Duration));
    // Container start times are microseconds, so 1500000 prints "StartTime: 1.500000".
    if (info.StartTime >= 0)
        lines.push_back("StartTime: " + FormatSeconds(info.StartTime));
    lines.push_back(info.BitRate < 1 ? "Bit Rate: N/A"
                                     : Format("Bit Rate: %d kb/s", info.BitRate / 1000));
    // Only a positive creation time is shown, converted to local time first.
    if (info.Timestamp > 0)
        lines.push_back("Time Stamp: " + FormatDateTime(UnixTimeToLocal(info.Timestamp)));

    std::string text;
    for (const std::string& line : lines)
        text += line + LineEnd;
    text += MetadataBlock(library_->Format->metadata, "");
    // One flag per stream: the program lines set them, and the loop below describes in index order
    // only the streams no program listed.
    std::vector<bool> shown(library_->Format->nb_streams, false);
    for (unsigned i = 0; i < library_->Format->nb_programs; ++i)
        text += ProgramLines(library_->Format, library_->Format->programs[i], shown);
    for (unsigned i = 0; i < library_->Format->nb_streams; ++i)
        if (!shown[i])
            text += DescribeStream(library_->Format, static_cast<int>(i));
    return text;
}

} // namespace kx

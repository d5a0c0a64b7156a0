/*
 * Reads a media file back through the libraries into plain facts about the container, its chapters
 * and each stream. Open opens the input and reads its stream information while holding
 * CodecLockGuard, and it reports the failing step as text. ReadMediaFacts turns that into an
 * exception, while MediaOpenFailure returns it as a string. Every time goes through Seconds, so
 * unset times come back as NaN, and every dictionary goes through Tags.
 */
#include "support/TestMediaFacts.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "media/FFmpegApi.h"
#include "media/LibHandles.h"
#include "media/FFmpegLoader.h"

namespace kx::test {
namespace {

using InputPtr = TInputPtr;

// The zeroed buffer is filled with the library's message for the code, giving "step: message".
std::string ErrorText(const std::string& step, int code) {
    char message[AV_ERROR_MAX_STRING_SIZE] = {};
    lav::av_strerror(code, message, sizeof(message));
    return step + ": " + message;
}

// Opens and reads stream information; on failure returns null and says why.
InputPtr Open(const std::string& path, std::string& failure) {
    AVFormatContext* raw = nullptr;
    const int opened = lav::avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (opened < 0) {
        failure = ErrorText("avformat_open_input", opened);
        return nullptr;
    }
    InputPtr ic(raw);
    int found = 0;
    {
        // The guard covers only the stream-information call and is released before the result is
        // checked.
        CodecLockGuard lock;
        found = lav::avformat_find_stream_info(ic.get(), nullptr);
    }
    if (found < 0) {
        failure = ErrorText("avformat_find_stream_info", found);
        return nullptr;
    }
    return ic;
}

// AV_NOPTS_VALUE becomes NaN, and other values are scaled by num/den. For example, 3000 in 1/1000
// gives 3.0.
double Seconds(int64_t value, AVRational timeBase) {
    if (value == AV_NOPTS_VALUE)
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(value) * timeBase.num / timeBase.den;
}

TestTags Tags(const AVDictionary* dict) {
    TestTags tags;
    const AVDictionaryEntry* e = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // moves on to the next. A duplicate key keeps its last value, and a null dictionary gives an
    // empty map.
    while ((e = lav::av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        tags[e->key] = e->value;
    return tags;
}

TestStreamFacts StreamFacts(AVFormatContext* ic, AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    TestStreamFacts s;
    const char* type = lav::av_get_media_type_string(par->codec_type);
    // An unknown media type has no name string, so "unknown" is used.
    s.type = type != nullptr ? type : "unknown";
    s.codec = lav::avcodec_get_name(par->codec_id);
    s.width = par->width;
    s.height = par->height;
    const AVRational sar = lav::av_guess_sample_aspect_ratio(ic, st, nullptr);
    s.sampleAspectNum = sar.num;
    s.sampleAspectDen = sar.den;
    // The average rate wins when its numerator is nonzero. Non-video streams and rates with a zero
    // denominator keep 0/1.
    const AVRational rate = st->avg_frame_rate.num != 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && rate.den != 0) {
        s.frameRateNum = rate.num;
        s.frameRateDen = rate.den;
    }
    s.sampleRate = par->sample_rate;
    s.channels = par->ch_layout.nb_channels;
    s.startSec = Seconds(st->start_time, st->time_base);
    s.durationSec = Seconds(st->duration, st->time_base);
    s.metadata = Tags(st->metadata);
    return s;
}

} // namespace

// Returns a pointer into `streams`, which stays valid only while that vector is unchanged.
const TestStreamFacts* TestMediaFacts::First(const std::string& type) const {
    for (const TestStreamFacts& s : streams)
        if (s.type == type)
            return &s;
    return nullptr;
}

TestMediaFacts ReadMediaFacts(const std::string& path) {
    std::string failure;
    InputPtr ic = Open(path, failure);
    if (!ic)
        throw std::runtime_error("ReadMediaFacts " + path + ": " + failure);
    TestMediaFacts facts;
    facts.format = ic->iformat->name;
    // Container times are in AV_TIME_BASE units, that is microseconds.
    facts.startSec = Seconds(ic->start_time, AV_TIME_BASE_Q);
    facts.durationSec = Seconds(ic->duration, AV_TIME_BASE_Q);
    facts.metadata = Tags(ic->metadata);
    for (unsigned i = 0; i < ic->nb_chapters; ++i) {
        const AVChapter* ch = ic->chapters[i];
        const AVDictionaryEntry* title = lav::av_dict_get(ch->metadata, "title", nullptr, 0);
        // A chapter without a title gets an empty string.
        facts.chapters.push_back({Seconds(ch->start, ch->time_base),
                                  Seconds(ch->end, ch->time_base), title ? title->value : ""});
    }
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        facts.streams.push_back(StreamFacts(ic.get(), ic->streams[i]));
    return facts;
}

std::string MediaOpenFailure(const std::string& path) {
    std::string failure;
    InputPtr ic = Open(path, failure);
    if (!ic)
        return failure;
    // Only video or audio streams with a known codec id count. A file with only subtitle or data
    // streams fails.
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVCodecParameters* par = ic->streams[i]->codecpar;
        if ((par->codec_type == AVMEDIA_TYPE_VIDEO || par->codec_type == AVMEDIA_TYPE_AUDIO) &&
            par->codec_id != AV_CODEC_ID_NONE)
            return "";
    }
    return "no audio or video stream with a known codec";
}

} // namespace kx::test

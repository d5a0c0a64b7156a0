/*
 * Records what was read from an input file (format, start, duration, program ids and per-stream
 * codec facts) and keeps those records in a process-wide, mutex-guarded cache. The cache key is
 * the file name plus the input options that change how the file is read. A record is handed back
 * only while the file's stamp still matches the one stored with it, so a changed file must be read
 * again. The cache holds at most 1024 records and drops the earliest-inserted key first.
 */
#include "engine/detail/InputFacts.h"

#include <deque>
#include <map>
#include <mutex>

#include "engine/FFmpegRecords.h"
#include "media/FFmpegApi.h"
#include "platform/StrUtils.h"

namespace kx {

namespace {

TStreamFacts StreamFactsOf(const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    TStreamFacts facts;
    facts.CodecType = par->codec_type;
    facts.CodecId = par->codec_id;
    facts.Format = par->format;
    facts.Width = par->width;
    facts.Height = par->height;
    facts.SampleAspect = st->sample_aspect_ratio;
    facts.CodecSampleAspect = par->sample_aspect_ratio;
    facts.RealFrameRate = st->r_frame_rate;
    facts.AverageFrameRate = st->avg_frame_rate;
    facts.TimeBase = st->time_base;
    // Only native-order layouts carry a bit mask. Other layouts record 0 and are told apart by
    // channel count alone.
    facts.ChannelMask = par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par->ch_layout.u.mask : 0;
    facts.Channels = par->ch_layout.nb_channels;
    facts.SampleRate = par->sample_rate;
    facts.StartTime = st->start_time;
    facts.Duration = st->duration;
    return facts;
}

bool SameRational(AVRational a, AVRational b) {
    return a.num == b.num && a.den == b.den;
}

bool SameStream(const TStreamFacts& a, const TStreamFacts& b) {
    // Start time, duration, average frame rate, time base and the codec's own aspect are left out
    // of the comparison.
    return a.CodecType == b.CodecType && a.CodecId == b.CodecId && a.Format == b.Format &&
           a.Width == b.Width && a.Height == b.Height &&
           SameRational(a.SampleAspect, b.SampleAspect) &&
           SameRational(a.RealFrameRate, b.RealFrameRate) && a.ChannelMask == b.ChannelMask &&
           a.Channels == b.Channels && a.SampleRate == b.SampleRate;
}

// Kept facts, oldest first. A full list of jobs (501) fits with room to spare.
constexpr size_t KeptFactsCapacity = 1024;

struct TKeptFacts {
    std::mutex Mutex; // guards Facts and Order
    std::map<std::string, TInputFacts> Facts;
    std::deque<std::string> Order;
};

TKeptFacts& Kept() {
    static TKeptFacts kept;
    return kept;
}

// Everything of the input options that changes how the file is read.
std::string FactsKey(const std::string& fileName, const TInputOptions* options) {
    // This has the same shape as a formatted key with empty format, empty options and program -1,
    // so passing no options and passing default options share one entry.
    if (options == nullptr)
        return fileName + "\n\n\n-1";
    return Format("%s\n%s\n%s\n%d", fileName.c_str(), options->FormatName.c_str(),
                  options->ExtraOptions.c_str(), options->ProgramId < 0 ? -1 : options->ProgramId);
}

} // namespace

TInputFacts InputFactsOf(const AVFormatContext* ic, const std::string& fileName,
                         const std::optional<TFileStamp>& stamp) {
    TInputFacts facts;
    facts.FileName = fileName;
    facts.Stamp = stamp;
    facts.FormatName = ic->iformat != nullptr ? ic->iformat->name : "";
    facts.StartTimeUs = ic->start_time;
    facts.DurationUs = ic->duration;
    for (unsigned p = 0; p < ic->nb_programs; ++p)
        facts.ProgramIds.push_back(ic->programs[p]->id);
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        facts.Streams.push_back(StreamFactsOf(ic->streams[i]));
    return facts;
}

bool SameStreams(const TInputFacts& a, const TInputFacts& b) {
    if (a.Streams.size() != b.Streams.size())
        return false;
    for (size_t i = 0; i < a.Streams.size(); ++i)
        if (!SameStream(a.Streams[i], b.Streams[i]))
            return false;
    return true;
}

std::optional<TInputFacts> KnownInputFacts(const std::string& fileName,
                                           const TInputOptions* options) {
    // A file whose stamp cannot be read is never served from the cache.
    const std::optional<TFileStamp> now = FileStampOf(fileName);
    if (!now)
        return std::nullopt;
    TKeptFacts& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.Mutex);
    const auto found = kept.Facts.find(FactsKey(fileName, options));
    // A stamp mismatch means the file has changed since it was read. The stale entry stays until
    // it is overwritten or evicted.
    if (found == kept.Facts.end() || found->second.Stamp != now)
        return std::nullopt;
    return found->second;
}

void KeepInputFacts(const TInputFacts& facts, const TInputOptions* options) {
    if (!facts.Stamp)
        return; // not a file whose changes can be seen
    const std::string key = FactsKey(facts.FileName, options);
    TKeptFacts& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.Mutex);
    // Order gets the key only on first insertion, so each key appears once and keeping it again
    // does not refresh its age.
    if (kept.Facts.insert_or_assign(key, facts).second)
        kept.Order.push_back(key);
    // Evicts the oldest keys until at most 1024 remain. Since each call inserts at most one key,
    // this removes at most one.
    while (kept.Order.size() > KeptFactsCapacity) {
        kept.Facts.erase(kept.Order.front());
        kept.Order.pop_front();
    }
}

} // namespace kx

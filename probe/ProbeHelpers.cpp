/*
 * Small helpers shared by the prober and its text builders: dictionary lookups, codec and ID3v2
 * tag names, formatted sizes, rates, seconds and dates, number and creation-time parsing, and a
 * time-base guard. None of them keeps state between calls. The date helpers use day numbers
 * counted from 1899-12-30, which UnixEpochDay ties to the Unix epoch.
 */
#include "probe/detail/ProbeHelpers.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "media/FFmpegApi.h"
#include "platform/StrUtils.h"

namespace kx {

namespace {

// ID3v2 frame names and the generic names they are shown under.
constexpr struct {
    const char* key;
    const char* shownAs;
} MetadataKeyNames[] = {
    {"TALB", "album"},      {"TAL", "album"},      {"TCOM", "composer"},  {"TCON", "genre"},
    {"TCO", "genre"},       {"TCOP", "copyright"}, {"TDRL", "date"},      {"TENC", "encoder"},
    {"TEN", "encoder"},     {"TSOA", "albumsort"}, {"TSOT", "titlesort"}, {"TIT2", "title"},
    {"TT2", "title"},       {"TLAN", "language"},  {"TPE1", "artist"},    {"TP1", "artist"},
    {"TPOS", "disc"},       {"TPUB", "publisher"}, {"TRCK", "track"},     {"TRK", "track"},
    {"TSOP", "authorsort"}, {"TYER", "year"},
};

// Day number of 1970-01-01 where day 0 is 1899-12-30.
constexpr double UnixEpochDay = 25569.0;
constexpr int64_t SecondsPerDay = 86400;

// Printable ASCII only: space through tilde.
bool IsPrintable(unsigned byte) {
    return byte >= 32 && byte <= 126;
}

} // namespace

std::string MetadataValue(const AVDictionary* dictionary, const char* key,
                          const std::string& fallback) {
    // Flags 0 leaves AV_DICT_MATCH_CASE unset, so the key matches regardless of case. A missing
    // key gives the fallback.
    const AVDictionaryEntry* tag = lav::av_dict_get(dictionary, key, nullptr, 0);
    return tag != nullptr ? std::string(tag->value) : fallback;
}

// Linear search. A key not in the table comes back unchanged, so "TIT2" shows as "title" and "foo"
// as "foo".
std::string MetadataKeyName(const std::string& key) {
    for (const auto& row : MetadataKeyNames)
        if (key == row.key)
            return row.shownAs;
    return key;
}

std::string CodecDescription(const AVCodecParameters* codec, bool encoder) {
    // Tried in order: the coder's short name with its trimmed long name in parentheses (or the
    // short name alone when the long name is empty), the MPEG-2 TS case, the descriptor's name cut
    // to 32 characters, then the codec tag.
    const AVCodec* found = encoder ? lav::avcodec_find_encoder(codec->codec_id)
                                   : lav::avcodec_find_decoder(codec->codec_id);
    if (found != nullptr) {
        const std::string longName = Trim(found->long_name ? found->long_name : "");
        if (longName.empty())
            return found->name;
        return Format("%s(%s)", found->name, longName.c_str());
    }
    if (codec->codec_id == AV_CODEC_ID_MPEG2TS)
        return "mpeg2ts";
    // The library knows the codec but has no coder for it here.
    if (const AVCodecDescriptor* descriptor = lav::avcodec_descriptor_get(codec->codec_id))
        return Trim(std::string(descriptor->name).substr(0, 32));
    // The tag is read as four bytes, lowest first. Only when all four are printable is it shown as
    // characters plus hex; otherwise it is shown as hex alone.
    const unsigned tag = codec->codec_tag;
    if (IsPrintable(tag & 0xFF) && IsPrintable((tag >> 8) & 0xFF) &&
        IsPrintable((tag >> 16) & 0xFF) && IsPrintable(tag >> 24))
        return Format("%c%c%c%c / 0x%04X", static_cast<char>(tag & 0xFF),
                      static_cast<char>((tag >> 8) & 0xFF), static_cast<char>((tag >> 16) & 0xFF),
                      static_cast<char>(tag >> 24), tag);
    return Format("0x%04x", tag);
}

std::string FormatFileSize(int64_t bytes) {
    if (bytes <= 1024)
        return Format("%lld Byte", static_cast<long long>(bytes));
    const double size = static_cast<double>(bytes);
    if (bytes <= 1048576)
        return Format("%.2f KB", size / 1024);
    if (bytes <= 1073741824)
        return Format("%.2f MB", size / 1048576);
    return Format("%.2f GB", size / 1073741824);
}

std::string FormatRate(double value, const std::string& unit) {
    // The form is chosen from the value rounded to hundredths. 29.97 keeps two decimals, 25 prints
    // "25", and 90000 prints "90k". Every result starts with ", ".
    const long long hundredths = std::llround(value * 100);
    if (hundredths % 100 != 0)
        return Format(", %3.2f %s", value, unit.c_str());
    if (hundredths % 100000 != 0)
        return Format(", %1.0f %s", value, unit.c_str());
    return Format(", %1.0fk %s", value / 1000, unit.c_str());
}

// The local offset is found by reading the local broken-down time back as if it were UTC. Example:
// 0 s in a zone one hour east of UTC gives 25569 + 3600/86400. If localtime_r fails, the UTC day
// number is returned.
double UnixTimeToLocal(int64_t seconds) {
    const time_t moment = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&moment, &local) == nullptr)
        return static_cast<double>(seconds) / SecondsPerDay + UnixEpochDay;
    const int64_t offset = static_cast<int64_t>(timegm(&local)) - seconds; // east of UTC
    return static_cast<double>(seconds + offset) / SecondsPerDay + UnixEpochDay;
}

std::string FormatDateTime(double dateTime) {
    // Rounds to whole seconds and formats with gmtime_r, because any local offset is already in
    // the number. 25569.5 gives "1970-01-01 12:00:00".
    const time_t moment =
        static_cast<time_t>(std::llround((dateTime - UnixEpochDay) * SecondsPerDay));
    struct tm parts {};
    if (gmtime_r(&moment, &parts) == nullptr)
        return {};
    return Format("%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// Seconds and microseconds are printed from the magnitude, so -0.5 s reads
// "-0.500000" rather than "0.-500000".
std::string FormatSeconds(int64_t timeUs) {
    const bool negative = timeUs < 0;
    // Negating as unsigned keeps INT64_MIN from overflowing. -1500000 prints "-1.500000".
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(timeUs) : static_cast<uint64_t>(timeUs);
    return Format("%s%llu.%.6llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 1000000),
                  static_cast<unsigned long long>(magnitude % 1000000));
}

// Skips spaces and tabs, then reads digits. It gives -1 when no digit follows or the number passes
// INT32_MAX: "  2004-05" gives 2004, "x12" gives -1, and "0" gives 0.
int LeadingNumber(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    long long value = -1;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = (value < 0 ? 0 : value) * 10 + (text[at] - '0');
        if (value > INT32_MAX)
            return -1;
    }
    return static_cast<int>(value);
}

int64_t ParseCreationTime(const std::string& text) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty())
        return -1;
    // All-digit text is taken as seconds directly. The cap of 18 digits keeps stoll within range;
    // longer text gives -1.
    if (trimmed.find_first_not_of("0123456789") == std::string::npos)
        return trimmed.size() <= 18 ? std::stoll(trimmed) : -1;
    int64_t timeUs = 0;
    // Flag 0 parses a date rather than a duration. The result is in microseconds and is cut to
    // seconds.
    if (lav::av_parse_time(&timeUs, trimmed.c_str(), 0) < 0)
        return -1;
    return timeUs / 1000000;
}

AVRational UsableTimeBase(AVRational timeBase) {
    // Only the denominator is repaired: 1/0 becomes 1/1 and 0/0 becomes 0/1.
    if (timeBase.den == 0)
        timeBase.den = timeBase.num != 0 ? timeBase.num : 1;
    return timeBase;
}

} // namespace kx

// Value helpers of the prober: metadata, codec names, sizes, rates and dates.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace kx {

// The value of `key` (any case) in `dictionary`, or `fallback` without one.
std::string MetadataValue(const AVDictionary* dictionary, const char* key,
                          const std::string& fallback = "");

// The shown name of a metadata key: a generic name for the ID3v2 frame names
// (e.g. "TIT2" -> "title"), any other key as it is.
std::string MetadataKeyName(const std::string& key);

// "name(long name)" of the encoder or decoder for the codec; without one,
// "mpeg2ts", the codec's registered name, "ABCD / 0x44434241" for a printable
// tag, else "0x%04x" of the tag.
std::string CodecDescription(const AVCodecParameters* codec, bool encoder);

// "%d Byte" up to 1024, then "%.2f KB", "%.2f MB", "%.2f GB".
std::string FormatFileSize(int64_t bytes);

// ", 29.97 fps", ", 25 fps", ", 90k fps" for a rate and unit.
std::string FormatRate(double value, const std::string& unit);

// Seconds since 1970-01-01 UTC as a local date-time: days since 1899-12-30
// with the day's fraction, in the system's time zone at that moment.
double UnixTimeToLocal(int64_t seconds);
// "yyyy-mm-dd hh:nn:ss" of such a date-time.
std::string FormatDateTime(double dateTime);

// "%d.%.6d" seconds and microseconds, with a leading "-" for negative times.
std::string FormatSeconds(int64_t timeUs);

// The number a text begins with (after blanks), -1 when it begins with none:
// "2024-05-01" -> 2024, "3/12" -> 3.
int LeadingNumber(const std::string& text);

// "creation_time" metadata as seconds since 1970: an ISO 8601 date-time
// (UTC with "Z", else local time) or a plain number; -1 when absent or unreadable.
int64_t ParseCreationTime(const std::string& text);

// A time base usable for conversions: a zero denominator takes the
// numerator's value, or 1.
AVRational UsableTimeBase(AVRational timeBase);

// The stream's line (see FormatInfoText) followed by its metadata block.
std::string DescribeStream(const AVFormatContext* context, int index);

// "<prefix>Metadata:" and one "<prefix>  <key>: <value>" line per tag except
// "language"; nothing for no tags or a lone language tag. Lines end in CR LF.
std::string MetadataBlock(const AVDictionary* dictionary, const std::string& prefix);

} // namespace kx

/*
 * Turns the display texts the options window offers into engine values by exact lookup in
 * compiled-in tables for video encoders, disc targets, audio encoders and volumes. Every lookup
 * goes through one template search, so a text missing from a table gives nullptr or nullopt rather
 * than a default. Bit-rate texts in kilobits are parsed, multiplied by 1000 and rounded, and any
 * result that does not fit an int is refused. Clip checks sum the hours, minutes and seconds of
 * the start and stop fields, compare them with the source length, and fill a range only when
 * accepted.
 */
#include "profiles/OptionMapping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/FileUtils.h"
#include "platform/StrUtils.h"

namespace kx {
namespace {

// clang-format off
constexpr TVideoEncoderEntry kVideoEncoders[] = {
    {"Divx 5 视频压缩器",      "mpeg4",      "DX50", ""},
    {"XviD 视频压缩器1",       "mpeg4",      "XVID", ""},
    {"XviD 视频压缩器2",       "libxvid",    "",     ""},
    {"Divx 视频压缩器",        "msmpeg4",    "",     ""},
    {"MPEG4 视频压缩器",       "mpeg4",      "",     ""},
    {"MPEG4视频压缩器",        "mpeg4",      "",     ""},
    {"H264/AVC高清视频压缩器", "libx264",    "",     ""},
    {"Mjpeg 视频压缩器",       "mjpeg",      "",     ""},
    {"RM视频压缩器1",          "rv10",       "",     ""},
    {"RM视频压缩器2",          "rv20",       "",     ""},
    {"WMV视频压缩器",          "wmv2",       "",     ""},
    {"ASF视频压缩器",          "msmpeg4",    "",     "asf"},
    {"MPEG视频压缩器",         "mpeg1video", "",     ""},
    // The MPEG-2 profile's entry names MPEG-2 itself; without a row of its own
    // the container's default (MPEG-1) would be encoded.
    {"MPEG2视频压缩器",        "mpeg2video", "",     ""},
    {"FLASH格式视频压缩器",    "",           "",     ""},
    {"FLV格式视频压缩器",      "",           "",     ""},
    {"QuickTime视频压缩器",    "",           "",     ""},
    {"该格式无视频",           "",           "",     ""},
};

// Disc rows live apart from the video-encoder rows, so FindVideoEncoderEntry gives nullptr for
// these texts and callers look them up here instead.
constexpr TDiscEntry kDiscEntries[] = {
    {"PAL_DVD视频压缩器",   "dvd",  "PAL"},
    {"NTSC_DVD视频压缩器",  "dvd",  "NTSC"},
    {"PAL_SVCD视频压缩器",  "svcd", "PAL"},
    {"NTSC_SVCD视频压缩器", "svcd", "NTSC"},
    {"PAL_VCD视频压缩器",   "vcd",  "PAL"},
    {"NTSC_VCD视频压缩器",  "vcd",  "NTSC"},
};

// An empty Codec and "AUTO" are real results here, distinct from the nullopt an unknown text gets.
constexpr struct { std::string_view Entry; std::string_view Codec; } kAudioEncoders[] = {
    {"MP3音频编码器",  "libmp3lame"},
    {"Flac音频编码器", "flac"},
    {"AAC音频编码器",  "libfaac"},
    {"AC3音频编码器",  "ac3"},
    {"自动音频编码器", "AUTO"},
    {"WMV音频编码器",  "wmav2"},
    {"WMA音频编码器",  "wmav2"},
    {"ASF音频编码器1", "wmav2"},
    {"ASF音频编码器2", "wmav1"},
    {"OGG音频编码器",  "libvorbis"},
    {"AMR音频编码器",  "libopencore_amrnb"},
    {"WAVE音频编码器", ""},
    {"RM音频编码器",   ""},
    {"MP2音频编码器",  ""},
};

// 256 x the resulting loudness factor, rounded.
constexpr struct { std::string_view Entry; int Volume; } kVolumes[] = {
    {"无声音", 0},          {"音量降低90%", 26},   {"音量降低80%", 51},   {"音量降低70%", 77},
    {"音量降低60%", 102},   {"音量降低50%", 128},  {"音量降低40%", 154},  {"音量降低30%", 179},
    {"音量降低20%", 205},   {"音量降低10%", 230},  {"音量保持不变", 256}, {"音量增加10%", 282},
    {"音量增加20%", 307},   {"音量增加30%", 333},  {"音量增加40%", 358},  {"音量增加50%", 384},
    {"音量增加60%", 410},   {"音量增加70%", 435},  {"音量增加80%", 461},  {"音量增加90%", 486},
    {"音量增加1倍", 512},   {"音量增加1.5倍", 640}, {"音量增加2倍", 768},  {"音量增加3倍", 1024},
    {"音量增加4倍", 1280},  {"音量增加5倍", 1536}, {"音量增加6倍", 1792}, {"音量增加7倍", 2048},
};
// clang-format on

template <typename Table>
auto FindEntry(const Table& table, std::string_view text) -> decltype(&table[0]) {
    // Exact, case-sensitive comparison of each row's Entry; with duplicate texts the first row
    // wins.
    const auto* it = std::find_if(std::begin(table), std::end(table),
                                  [text](const auto& row) { return row.Entry == text; });
    // The end iterator becomes nullptr, so callers test a single pointer.
    return it == std::end(table) ? nullptr : it;
}

// Accepts only a text that from_chars reads completely as a base-10 int64 after Trim; "42k",
// "+42", an empty text or a value beyond int64 give nullopt.
std::optional<int64_t> ParseInteger(std::string_view text) {
    const std::string trimmed = Trim(text);
    int64_t value = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
    if (trimmed.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// Kilobits to bits: 128 gives 128000 and 7.4 gives 7400 after rounding. The negated range test
// also refuses NaN, whose comparisons are all false, and anything past int, e.g. 3000000 kbps (3e9
// bits).
std::optional<int> ToBitRate(double kilo) {
    const double bits = std::round(kilo * 1000.0);
    if (!(bits >= std::numeric_limits<int>::min() && bits <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(bits);
}

// A digit text's value, saturated well above any clip length so that a long
// run of digits cannot overflow the sums below.
int64_t DigitValue(const std::string& text) {
    // The value sticks at the cap: 10^12 * 10 + 9 is far below int64's limit. Three capped fields
    // give at most 3.661e15 seconds, or 3.661e18 ms in CheckClipRange, which still fits int64.
    constexpr int64_t cap = 1'000'000'000'000;
    int64_t value = 0;
    for (char c : text)
        value = std::min(cap, value * 10 + (c - '0'));
    return value;
}

// Relies on hours, minutes and seconds being consecutive in the time-field enum: "01", "30", "05"
// gives 3600 + 1800 + 5 = 5405. An empty field counts as 0.
int64_t FieldSeconds(const std::array<std::string, TimeFieldCount>& fields, int first) {
    return DigitValue(fields[first]) * 3600 + DigitValue(fields[first + 1]) * 60 +
           DigitValue(fields[first + 2]);
}

} // namespace

const TVideoEncoderEntry* FindVideoEncoderEntry(std::string_view text) {
    return FindEntry(kVideoEncoders, text);
}

const TDiscEntry* FindDiscEntry(std::string_view text) {
    return FindEntry(kDiscEntries, text);
}

// The optional wraps the row's Codec even when it is empty, so "container default" stays distinct
// from "no such row".
std::optional<std::string_view> AudioCodecFor(std::string_view text) {
    const auto* row = FindEntry(kAudioEncoders, text);
    return row ? std::optional(row->Codec) : std::nullopt;
}

std::optional<int> VolumeFor(std::string_view text) {
    const auto* row = FindEntry(kVolumes, text);
    return row ? std::optional(row->Volume) : std::nullopt;
}

// Only these two exact texts are recognised; anything else, an empty text included, gives nullopt.
std::optional<std::string_view> ChannelsFor(std::string_view text) {
    if (text == "立体声")
        return "2";
    if (text == "单声道")
        return "1";
    return std::nullopt;
}

std::optional<int> AudioBitRateFor(std::string_view text) {
    if (text == "自动音频比特率")
        return AutoAudioBitRate;
    // Texts without a dot take the integer path, so "128" is read exactly. A text like "1e3" also
    // has no dot, and so it is refused there.
    if (text.find('.') == std::string_view::npos) {
        const auto value = ParseInteger(text);
        return value ? ToBitRate(static_cast<double>(*value)) : std::nullopt;
    }
    // The same whole-text rule as ParseInteger, but read as a double.
    const std::string trimmed = Trim(text);
    double value = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
    if (trimmed.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return ToBitRate(value);
}

std::optional<int> VideoBitRateFor(std::string_view text) {
    if (text == "无")
        return NoVideoBitRate;
    // Only the text before the first "kbps" is parsed, so trailing notes after the unit are
    // ignored. A text with no "kbps" at all gives nullopt.
    const size_t unit = text.find("kbps");
    if (unit == std::string_view::npos)
        return std::nullopt;
    const auto value = ParseInteger(text.substr(0, unit));
    return value ? ToBitRate(static_cast<double>(*value)) : std::nullopt;
}

std::string DiscOutputFile(const std::string& outputFolder, const std::string& outputFile,
                           std::string_view standard) {
    // Any standard other than exactly "PAL", an empty one included, gets the NTSC marker.
    const std::string marker = standard == "PAL" ? "_PAL.mpg" : "_NTSC.mpg";
    return WideIncludeTrailingBackslash(outputFolder) +
           ChangeFileExt(WideExtractFileName(outputFile), marker);
}

bool IsTimeFieldKey(int key) {
    // Control codes are 0-31, DEL (127) and 128-159. Negative keys and every other printable
    // character are refused.
    const bool control = (key >= 0 && key < 0x20) || (key >= 0x7F && key <= 0x9F);
    return (key >= '0' && key <= '9') || control;
}

bool IsDigitText(std::string_view text) {
    // all_of over an empty range is true, so an empty time field passes. DigitValue later reads it
    // as 0.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TClipCheck CheckClipRange(const std::array<std::string, TimeFieldCount>& fields,
                          int64_t boundSeconds, TClipRange& range) {
    // Range is written only on acceptance, so after either refusal the caller's previous values
    // stay.
    const int64_t startMs = FieldSeconds(fields, tfStartHours) * 1000;
    const int64_t stopMs = FieldSeconds(fields, tfStopHours) * 1000;
    // The bound is checked first. With boundSeconds 90, a stop of 00:01:31 (91000 ms) is
    // ccStopAfterEnd whatever the start is. A stop of exactly 00:01:30 is allowed.
    if (stopMs > boundSeconds * 1000)
        return ccStopAfterEnd;
    // A zero-length clip is refused too: start and stop both 00:00:10 give ccStopNotAfterStart.
    if (stopMs <= startMs)
        return ccStopNotAfterStart;
    range.StartMs = startMs;
    // E.g. start 00:00:10 and stop 00:01:30 give StartMs 10000 and LengthMs 80000.
    range.LengthMs = stopMs - startMs;
    return ccAccepted;
}

} // namespace kx

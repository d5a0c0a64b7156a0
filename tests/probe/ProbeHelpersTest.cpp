/*
 * Tests the probe formatting and parsing helpers. They cover rate and file-size text, mapping ID3
 * frame names to metadata keys, codec descriptions built from AVCodecParameters, metadata blocks
 * and lookups over AVDictionary, number and creation-time parsing, microsecond-to-seconds text,
 * and Unix time converted to local dates under chosen TZ settings. Tests that allocate FFmpeg
 * objects or read dictionaries first call test::LoadLibrariesOrDie. The local helpers build owned
 * dictionaries and switch the process time zone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "media/FFmpegApi.h"
#include "probe/detail/ProbeHelpers.h"
#include "support/TestEnv.h"

using namespace kx;

namespace {

// Deleter for DictionaryPtr: av_dict_free takes the address of a pointer, so the parameter copy is
// passed, and the whole dictionary with its keys and values is released.
struct DictionaryFree {
    void operator()(AVDictionary* d) const { lav::av_dict_free(&d); }
};
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryFree>;

// Adds the pairs in order with flags 0, so a repeated key replaces the earlier value; an empty
// list leaves d null and yields an empty DictionaryPtr.
DictionaryPtr Tags(std::initializer_list<std::pair<const char*, const char*>> tags) {
    AVDictionary* d = nullptr;
    for (const auto& [key, value] : tags)
        lav::av_dict_set(&d, key, value, 0);
    return DictionaryPtr(d);
}

// setenv overwrites TZ, and tzset makes the C library reread it before the next local-time
// conversion; the zone stays set for the rest of the process.
void SetTimeZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

} // namespace

// The cases pin the form ", value unit": up to two decimals with trailing zeros dropped
// (30000/1001 ≈ 29.97003 gives 29.97), and exact thousands shortened to "k" (90000 gives 90k),
// while 12800 stays whole.
TEST(ProbeHelpers, FormatRate) {
    const struct {
        double value;
        const char* unit;
        const char* expected;
    } cases[] = {
        {29.97, "fps", ", 29.97 fps"}, {30000.0 / 1001, "fps", ", 29.97 fps"},
        {25, "fps", ", 25 fps"},       {90000, "fps", ", 90k fps"},
        {12800, "tbn", ", 12800 tbn"}, {1000, "tbn", ", 1k tbn"},
        {100000, "tbn", ", 100k tbn"}, {23.976, "tbr", ", 23.98 tbr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatRate(c.value, c.unit), c.expected) << c.value;
}

// Thresholds are strict: exactly 1024 stays in bytes and 1025 moves to KB, and likewise at each
// power of 1024. GB is the largest unit, so 5 << 40 bytes prints as 5120.00 GB; zero and negative
// sizes stay in bytes.
TEST(ProbeHelpers, FormatFileSize) {
    const struct {
        int64_t bytes;
        const char* expected;
    } cases[] = {
        {-1, "-1 Byte"},
        {0, "0 Byte"},
        {1024, "1024 Byte"},
        {1025, "1.00 KB"},
        {1048576, "1024.00 KB"},
        {1048577, "1.00 MB"},
        {1073741824, "1024.00 MB"},
        {1073741825, "1.00 GB"},
        {int64_t{5} << 40, "5120.00 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFileSize(c.bytes), c.expected) << c.bytes;
}

// Only exact upper-case frame ids map, both four-letter (TIT2) and three-letter (TT2) forms;
// lower-case, truncated or ordinary keys come back unchanged.
TEST(ProbeHelpers, MetadataKeyNamesAreExactID3FrameNames) {
    EXPECT_EQ(MetadataKeyName("TIT2"), "title");
    EXPECT_EQ(MetadataKeyName("TT2"), "title");
    EXPECT_EQ(MetadataKeyName("TYER"), "year");
    EXPECT_EQ(MetadataKeyName("TSOP"), "authorsort");
    EXPECT_EQ(MetadataKeyName("TRK"), "track");
    EXPECT_EQ(MetadataKeyName("tit2"), "tit2");
    EXPECT_EQ(MetadataKeyName("TIT"), "TIT");
    EXPECT_EQ(MetadataKeyName("encoder"), "encoder");
}

// With no codec id the tag is described. MKTAG packs the first character into the lowest byte, so
// DIVX reads 0x58564944. A tag with an unprintable byte is shown only in hex, and a zero tag as
// "0x0000".
TEST(ProbeHelpers, CodecDescription) {
    test::LoadLibrariesOrDie();
    AVCodecParameters* par = lav::avcodec_parameters_alloc();
    ASSERT_NE(par, nullptr);

    par->codec_id = AV_CODEC_ID_NONE;
    par->codec_tag = MKTAG('D', 'I', 'V', 'X');
    EXPECT_EQ(CodecDescription(par, false), "DIVX / 0x58564944");
    par->codec_tag = MKTAG('D', 'I', 'V', 1);
    EXPECT_EQ(CodecDescription(par, false), "0x1564944");
    par->codec_tag = 0;
    EXPECT_EQ(CodecDescription(par, false), "0x0000");

    par->codec_id = AV_CODEC_ID_MPEG2TS;
    EXPECT_EQ(CodecDescription(par, false), "mpeg2ts");

    par->codec_id = AV_CODEC_ID_MP2;
    EXPECT_EQ(CodecDescription(par, false), "mp2(MP2 (MPEG audio layer 2))");
    EXPECT_EQ(CodecDescription(par, true), "mp2(MP2 (MPEG audio layer 2))");
    par->codec_id = AV_CODEC_ID_H264;
    // Only the "h264(" prefix is checked, not the long name after it.
    EXPECT_EQ(CodecDescription(par, false).rfind("h264(", 0), 0u);
    // Frees the parameters and sets par to null.
    lav::avcodec_parameters_free(&par);
}

// A null dictionary, or one holding only "language", gives no text. Otherwise the header takes the
// given indent and entries two more spaces, keys are padded to 16 columns, lines end in CRLF, and
// TPE1 is shown as "artist". The language match is case-sensitive, so "LANGUAGE" is listed.
TEST(ProbeHelpers, MetadataBlockLeavesOutTheLanguage) {
    test::LoadLibrariesOrDie();
    EXPECT_EQ(MetadataBlock(nullptr, ""), "");
    EXPECT_EQ(MetadataBlock(Tags({{"language", "eng"}}).get(), "  "), "");
    EXPECT_EQ(MetadataBlock(
                  Tags({{"language", "eng"}, {"title", "Clip"}, {"TPE1", "Someone"}}).get(), "  "),
              "  Metadata:\r\n"
              "    title           : Clip\r\n"
              "    artist          : Someone\r\n");
    // A lone tag other than the language makes a block.
    EXPECT_EQ(MetadataBlock(Tags({{"LANGUAGE", "eng"}}).get(), ""),
              "Metadata:\r\n  LANGUAGE        : eng\r\n");
}

// The key lookup ignores case; a missing key or a null dictionary gives the fallback, which is
// empty by default.
TEST(ProbeHelpers, MetadataValueIgnoresCaseAndFallsBack) {
    test::LoadLibrariesOrDie();
    const DictionaryPtr tags = Tags({{"Title", "Clip"}});
    EXPECT_EQ(MetadataValue(tags.get(), "title", "none"), "Clip");
    EXPECT_EQ(MetadataValue(tags.get(), "album", "none"), "none");
    EXPECT_EQ(MetadataValue(nullptr, "album"), "");
}

// LeadingNumber skips leading spaces and reads digits up to the first non-digit; no digits, or a
// value too large, gives -1. ParseCreationTime takes UTC ISO 8601 text or plain seconds, so
// 2024-01-02T03:04:05Z becomes 1704164645.
TEST(ProbeHelpers, NumbersAndTimesFromMetadataTexts) {
    test::LoadLibrariesOrDie();
    EXPECT_EQ(LeadingNumber("2024-05-01"), 2024);
    EXPECT_EQ(LeadingNumber("3/12"), 3);
    EXPECT_EQ(LeadingNumber(" 7"), 7);
    EXPECT_EQ(LeadingNumber(""), -1);
    EXPECT_EQ(LeadingNumber("track"), -1);
    EXPECT_EQ(LeadingNumber("99999999999"), -1);

    EXPECT_EQ(ParseCreationTime("2024-01-02T03:04:05.000000Z"), 1704164645);
    EXPECT_EQ(ParseCreationTime("1700000000"), 1700000000);
    EXPECT_EQ(ParseCreationTime(""), -1);
    EXPECT_EQ(ParseCreationTime("yesterday"), -1);
}

// The argument is in microseconds and six decimals are always printed; a negative value under one
// second keeps its sign, so -21333 gives "-0.021333".
TEST(ProbeHelpers, SecondsKeepTheirSign) {
    EXPECT_EQ(FormatSeconds(0), "0.000000");
    EXPECT_EQ(FormatSeconds(1400000), "1.400000");
    EXPECT_EQ(FormatSeconds(3723456789), "3723.456789");
    EXPECT_EQ(FormatSeconds(-21333), "-0.021333");
}

// The result counts days from 1899-12-30, so Unix time 0 is 25569.0, the day number of 1970-01-01.
TEST(ProbeHelpers, UnixTimeToLocalUsesTheZoneInForceAtThatMoment) {
    SetTimeZone("UTC0");
    EXPECT_DOUBLE_EQ(UnixTimeToLocal(0), 25569.0);
    EXPECT_EQ(FormatDateTime(UnixTimeToLocal(1700000000)), "2023-11-14 22:13:20");

    // POSIX TZ offsets are inverted: "-8" means eight hours east of UTC.
    SetTimeZone("CST-8"); // eight hours east, no summer time
    EXPECT_EQ(FormatDateTime(UnixTimeToLocal(1700000000)), "2023-11-15 06:13:20");

    // Central Europe: +1 in winter, +2 in summer.
    SetTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 03:04:05 UTC in January falls under the winter offset (+1 gives 04:04:05), and 00:00 UTC on
    // July 1 under the summer offset (+2 gives 02:00:00). The offset in force at that instant is
    // used, not the current one.
    EXPECT_EQ(FormatDateTime(UnixTimeToLocal(1704164645)), "2024-01-02 04:04:05");
    EXPECT_EQ(FormatDateTime(UnixTimeToLocal(1719792000)), "2024-07-01 02:00:00");
}

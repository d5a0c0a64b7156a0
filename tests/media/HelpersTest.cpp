/*
 * Checks the media helper functions: timestamp text, error texts for library error codes, media
 * type names, token cutting, rational conversion and comparison, and strict string-to-number
 * conversion. It also checks the bitmap converter, which turns packed BGR or planar YUV pictures
 * into 24-bit bitmaps whose rows are padded to a multiple of four bytes. Tests that go through the
 * bound library functions call LoadLibrariesOrDie first.
 */
#include <gtest/gtest.h>

#include "media/BitmapConverter.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/MediaHelpers.h"
#include "media/detail/Rationals.h"
#include "platform/StrUtils.h"
#include "support/TestEnv.h"

using namespace kx;

TEST(Helpers, FormatTimestamp) {
    // The value is in microseconds: 3723004000 µs is 3723.004 s, which is 1 h, 2 min, 3 s and 4
    // ms.
    EXPECT_EQ(FormatTimestamp(3723004000LL), "01:02:03.004");
    // 90000000000 µs is 90000 s, so hours are not wrapped at 24 and read 25.
    EXPECT_EQ(FormatTimestamp(90000000000LL), "25:00:00.000");
    // The library's "no timestamp" value gives "N/A" rather than a huge negative time.
    EXPECT_EQ(FormatTimestamp(AV_NOPTS_VALUE), "N/A");
    EXPECT_EQ(FormatTimestamp(0), "00:00:00.000");
}

TEST(Helpers, MediaErrorTextMapsTodaysCodes) {
    // Each text is the file name, a colon and the code's description. -7 is read as the negated
    // system error 7 and gets the system's words. -4094 and AVERROR_BUG have no text, so they fall
    // back to "Error number N occurred".
    const std::pair<int, std::string> cases[] = {
        {AVERROR(ENOENT), "a.avi: No such file or directory"},
        {AVERROR_INVALIDDATA, "a.avi: Invalid data found when processing input"},
        {AVERROR(ENOMEM), "a.avi: Not enough memory"},
        {AVERROR(EIO), "a.avi: I/O error"},
        {AVERROR_EOF, "a.avi: End of file"},
        {AVERROR_PATCHWELCOME, "a.avi: Not yet implemented in FFmpeg"},
        {AVERROR_PROTOCOL_NOT_FOUND, "a.avi: Unsupported network protocol"},
        {AVERROR_DEMUXER_NOT_FOUND, "a.avi: Unknown format"},
        // Other system errors are named in the system's words, never by number.
        {AVERROR(ENOSPC), "a.avi: No space left on device"},
        {AVERROR(EACCES), "a.avi: Permission denied"},
        {AVERROR(EROFS), "a.avi: Read-only file system"},
        {AVERROR(ENAMETOOLONG), "a.avi: File name too long"},
        {AVERROR(EMFILE), "a.avi: Too many open files"},
        {AVERROR(EISDIR), "a.avi: Is a directory"},
        {-7, "a.avi: Argument list too long"},
        {-4094, "a.avi: Error number -4094 occurred"},
        {AVERROR_BUG, "a.avi: Error number " + std::to_string(AVERROR_BUG) + " occurred"},
    };
    for (auto [code, text] : cases)
        EXPECT_EQ(MediaErrorText("a.avi", code), text);
}

TEST(Helpers, MediaTypeName) {
    EXPECT_EQ(MediaTypeName(AVMEDIA_TYPE_VIDEO), "Video");
    EXPECT_EQ(MediaTypeName(AVMEDIA_TYPE_ATTACHMENT), "Attachment");
    EXPECT_EQ(MediaTypeName(AVMEDIA_TYPE_UNKNOWN), "Unknown");
    // A value outside the known media types falls back to "Unknown", the same as
    // AVMEDIA_TYPE_UNKNOWN.
    EXPECT_EQ(MediaTypeName(17), "Unknown");
}

TEST(Helpers, CutToken) {
    std::string source = "name=value=more", token;
    // With true the token before the first separator is cut off and the source keeps the rest.
    // With false the token is only read and the source is left as it was.
    CutToken(source, "=", true, token);
    EXPECT_EQ(token, "name");
    EXPECT_EQ(source, "value=more");
    CutToken(source, "=", false, token);
    EXPECT_EQ(token, "value");
    EXPECT_EQ(source, "value=more");

    source = "no separator";
    // Without the separator the whole string becomes the token and the source is emptied.
    CutToken(source, "\n", true, token);
    EXPECT_EQ(token, "no separator");
    EXPECT_EQ(source, "");
}

TEST(Helpers, RationalsFromDoubles) {
    kx::test::LoadLibrariesOrDie();
    // The second argument bounds numerator and denominator: 1.3333 becomes 4/3 and 1.7778 becomes
    // 16/9, not some larger exact fraction.
    AVRational q = DoubleToRational(1.3333, 255);
    EXPECT_EQ(q.num, 4);
    EXPECT_EQ(q.den, 3);
    q = DoubleToRational(1.7778, 255);
    EXPECT_EQ(q.num, 16);
    EXPECT_EQ(q.den, 9);
    q = DoubleToRational(0.0, 255);
    EXPECT_EQ(q.num, 0);
    EXPECT_EQ(RationalCompare({1, 3}, {2, 6}), 0);
    // Cross-multiplying gives 1000000 × 1000000 = 10^12, which is beyond the range of a 32-bit
    // int.
    EXPECT_EQ(RationalCompare({1000000, 1}, {1, 1000000}), 1); // no 32-bit overflow
    EXPECT_EQ(ClipInt(-5, 0, 10), 0);
    EXPECT_EQ(ClipInt(50, 0, 10), 10);
}

TEST(Helpers, StrictNumberConversions) {
    // Surrounding spaces are accepted, but trailing junk or an empty string throws. StrToIntDef
    // returns the default instead of throwing.
    EXPECT_EQ(StrToInt(" 42 "), 42);
    EXPECT_THROW(StrToInt("4x"), EConvertError);
    EXPECT_THROW(StrToInt(""), EConvertError);
    EXPECT_DOUBLE_EQ(StrToFloat("0.1"), 0.1);
    EXPECT_THROW(StrToFloat("abc"), EConvertError);
    EXPECT_EQ(StrToIntDef("x", -1), -1);
}

namespace {

// A packed BGR picture in its own buffer, with each pixel's bytes derived from its position.
struct BgrPicture {
    // The buffer holds stride × h bytes, and any padding past width × 3 stays zero. Each channel
    // byte is x*40 + y*7 + c*60 truncated to 8 bits; for example x=1, y=1, c=2 gives 167. data[0]
    // is set only after the vector is final, so the pointer stays valid.
    BgrPicture(int w, int h, int stride) : width(w), height(h), bytes(stride * h) {
        linesize[0] = stride;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    bytes[y * stride + x * 3 + c] = static_cast<uint8_t>(x * 40 + y * 7 + c * 60);
        data[0] = bytes.data();
    }
    int width, height;
    std::vector<uint8_t> bytes;
    const uint8_t* data[4] = {};
    int linesize[4] = {};
};

// Only the width × 3 pixel bytes of each row are compared, so differences in row padding between
// source and bitmap don't matter.
void ExpectSamePixels(const BgrPicture& picture, const TBitmap24& bitmap) {
    ASSERT_EQ(bitmap.Width(), picture.width);
    ASSERT_EQ(bitmap.Height(), picture.height);
    EXPECT_EQ(bitmap.BytesPerLine() % 4, 0);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width * 3; ++x)
            ASSERT_EQ(bitmap.ScanLine(y)[x], picture.bytes[y * picture.linesize[0] + x])
                << "at " << x << "," << y;
}

} // namespace

TEST(BitmapConverter, CopiesAMatchingPictureAndScalesAnOddWidth) {
    kx::test::LoadLibrariesOrDie();
    TBitmapConverter converter;

    // The argument order is height, then width. Four pixels of 3 bytes make 12 bytes, a multiple
    // of 4, so the converter uses the source rows directly.
    BgrPicture even(4, 2, 12); // 12 bytes per row: already 4-byte aligned
    ASSERT_TRUE(ConvertToBitmap(converter, even.data, even.linesize, AV_PIX_FMT_BGR24, 2, 4));
    EXPECT_EQ(converter.CurrentSource, even.data); // copied as it stands
    ExpectSamePixels(even, *converter.Bitmap);

    // Five pixels make 15-byte rows, but bitmap rows must be 16 bytes, so the picture is converted
    // into a separate buffer.
    BgrPicture odd(5, 3, 15); // odd width: rows of 15 bytes, bitmap rows of 16
    ASSERT_TRUE(ConvertToBitmap(converter, odd.data, odd.linesize, AV_PIX_FMT_BGR24, 3, 5));
    EXPECT_NE(converter.CurrentSource, odd.data); // through the scaler
    ExpectSamePixels(odd, *converter.Bitmap);

    // Reset drops the bitmap and puts the destination format back to BGR24.
    ResetBitmapConverter(converter);
    EXPECT_EQ(converter.Bitmap, nullptr);
    EXPECT_EQ(converter.DestPixelFormat, AV_PIX_FMT_BGR24);
}

TEST(BitmapConverter, ConvertsYuvToBgr) {
    kx::test::LoadLibrariesOrDie();
    // A mid-grey 6x4 YUV 4:2:0 picture.
    std::vector<uint8_t> y(6 * 4, 126), u(3 * 2, 128), v(3 * 2, 128);
    const uint8_t* data[4] = {y.data(), u.data(), v.data(), nullptr};
    const int linesize[4] = {6, 3, 3, 0};
    TBitmapConverter converter;
    ASSERT_TRUE(ConvertToBitmap(converter, data, linesize, AV_PIX_FMT_YUV420P, 4, 6));
    // Each row holds 6 pixels × 3 bytes = 18 bytes, and the tolerance of 3 allows for the scaler's
    // rounding.
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 18; ++x)
            EXPECT_NEAR(converter.Bitmap->ScanLine(row)[x], 128, 3);
}

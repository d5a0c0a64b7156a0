#include <gtest/gtest.h>

#include <filesystem>

#include <clocale>
#include <string>

#include "media/FFmpegApi.h"
#include "media/MediaHelpers.h"
#include "media/UnicodeProtocol.h"
#include "support/TestEnv.h"

using namespace kx;

namespace {

const std::string ChineseName = "中文 文件 名.bin";

// Switches the locale for one test and restores it afterwards.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        if (std::setlocale(LC_ALL, name) == nullptr)
            ADD_FAILURE() << "locale " << name << " is not available";
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};

// Bytes that make every mistake in offsets visible.
std::string Payload(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// Writes the payload in uneven pieces, asks for the size half-way, then goes
// back and overwrites the first bytes (as muxers patch their headers).
void WriteLikeAMuxer(AVIOContext* pb, const std::string& payload) {
    size_t done = 0;
    for (size_t piece = 1; done < payload.size(); piece = piece * 3 + 7) {
        const size_t n = std::min(piece, payload.size() - done);
        lav::avio_write(pb, reinterpret_cast<const unsigned char*>(payload.data() + done),
                        static_cast<int>(n));
        done += n;
        if (done > payload.size() / 2 && done - n <= payload.size() / 2) {
            lav::avio_flush(pb);
            EXPECT_EQ(lav::avio_size(pb), static_cast<int64_t>(done));
        }
    }
    ASSERT_EQ(lav::avio_seek(pb, 0, SEEK_SET), 0);
    lav::avio_write(pb, reinterpret_cast<const unsigned char*>("HEAD"), 4);
}

} // namespace

TEST(UnicodeNames, NeedsUnicodeURLFollowsTheLocalesCharacterSet) {
    struct Case {
        std::string name;
        bool underC;
        bool underUtf8;
    };
    const Case cases[] = {
        {"/tmp/plain name.mp4", false, false},
        {"/tmp/" + ChineseName, true, false},
        {"/tmp/caf\xC3\xA9.mp4", true, false},              // é
        {"/tmp/bad\xFF.mp4", true, true},                   // not UTF-8 at all
        {"http://例子.com/视频.mp4", false, false},         // a known scheme is a URL
        {"HTTP://例子.com/视频.mp4", true, false},          // schemes match in exact case
        {"unicode:utf8:/tmp/" + ChineseName, false, false}, // already converted
        {"C:/视频.mp4", true, false},                       // a drive letter is no scheme
        {"", false, false},
    };
    {
        ScopedLocale locale("C");
        for (const Case& c : cases)
            EXPECT_EQ(NeedsUnicodeURL(c.name), c.underC) << "C locale: " << c.name;
    }
    {
        ScopedLocale locale("C.UTF-8");
        for (const Case& c : cases)
            EXPECT_EQ(NeedsUnicodeURL(c.name), c.underUtf8) << "C.UTF-8: " << c.name;
    }
}

TEST(UnicodeNames, NamesAndURLsConvertBothWays) {
    ScopedLocale locale("C");
    const std::string chinese = "/tmp/" + ChineseName;
    EXPECT_EQ(FileNameToURL(chinese), "unicode:utf8:" + chinese);
    EXPECT_EQ(URLToFileName(FileNameToURL(chinese)), chinese);
    EXPECT_EQ(FileNameToURL("/tmp/plain.mp4"), "/tmp/plain.mp4");
    EXPECT_EQ(URLToFileName("/tmp/plain.mp4"), "/tmp/plain.mp4");
    // Converting twice changes nothing.
    EXPECT_EQ(FileNameToURL(FileNameToURL(chinese)), "unicode:utf8:" + chinese);

    EXPECT_FALSE(IsUnicodeURL("unicode:utf8:")); // 13 bytes: no name
    EXPECT_TRUE(IsUnicodeURL("unicode:utf8:a"));
    EXPECT_FALSE(IsUnicodeURL("Unicode:utf8:a"));
    EXPECT_FALSE(IsUnicodeURL("unicode:utf-8:a"));
    EXPECT_EQ(URLToFileName("unicode:utf8:"), "unicode:utf8:");
}

TEST(UnicodeFile, ReadsSeeksAndQueriesTheSizeWithoutMoving) {
    test::TempDir dir;
    const std::string path = dir.File(ChineseName);
    test::WriteFile(path, "0123456789");

    TUnicodeFile file;
    ASSERT_EQ(file.Open(FileNameToURL(path), AVIO_FLAG_READ), 0);
    uint8_t buffer[16] = {};
    ASSERT_EQ(file.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "0123");
    EXPECT_EQ(file.Seek(0, AVSEEK_SIZE), 10);
    ASSERT_EQ(file.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "45"); // the size query did not move
    EXPECT_EQ(file.Seek(-3, SEEK_END), 7);
    EXPECT_EQ(file.Seek(1, SEEK_CUR | AVSEEK_FORCE), 8);
    ASSERT_EQ(file.Read(buffer, 16), 2);
    EXPECT_EQ(file.Read(buffer, 16), AVERROR_EOF);
    EXPECT_EQ(file.Write(buffer, 1), AVERROR(EBADF)); // opened for reading only
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(file.IsOpen());
}

// A parked file holds no descriptor, answers a size query as it is, and goes
// on where it stopped; a file replaced meanwhile is refused, not read.
TEST(UnicodeFile, AParkedFileReopensWhereItStopped) {
    test::TempDir dir;
    const std::string path = dir.File(ChineseName);
    test::WriteFile(path, "0123456789");
    TUnicodeFile file;
    ASSERT_EQ(file.Open(FileNameToURL(path), AVIO_FLAG_READ), 0);
    uint8_t buffer[16] = {};
    ASSERT_EQ(file.Read(buffer, 4), 4);
    file.Park();
    EXPECT_FALSE(file.HoldsDescriptor());
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Seek(0, AVSEEK_SIZE), 10);
    EXPECT_FALSE(file.HoldsDescriptor());
    ASSERT_EQ(file.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "456");
    EXPECT_TRUE(file.HoldsDescriptor());

    file.Park();
    test::WriteFile(dir.File("other"), "abcdefghij");
    std::filesystem::rename(dir.File("other"), path);
    EXPECT_EQ(file.Read(buffer, 3), AVERROR(ESTALE));
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(file.IsOpen());

    // A file written to is never parked (reopening it would truncate it).
    ASSERT_EQ(file.Open(dir.File("written"), AVIO_FLAG_WRITE), 0);
    file.Park();
    EXPECT_TRUE(file.HoldsDescriptor());
}

TEST(UnicodeFile, OpenModesCreateTruncateOrRefuse) {
    test::TempDir dir;
    const std::string path = dir.File(ChineseName);
    TUnicodeFile file;

    const int missing = file.Open(FileNameToURL(path), AVIO_FLAG_READ);
    EXPECT_EQ(missing, AVERROR(ENOENT));
    EXPECT_EQ(MediaErrorMessage(missing), "No such file or directory");

    test::WriteFile(path, "old contents");
    ASSERT_EQ(file.Open(path, AVIO_FLAG_WRITE), 0); // truncates
    EXPECT_EQ(file.Seek(0, AVSEEK_SIZE), 0);
    EXPECT_EQ(file.Write(reinterpret_cast<const uint8_t*>("new"), 3), 3);
    file.Close();
    EXPECT_EQ(test::ReadFile(path), "new");

    ASSERT_EQ(file.Open(path, AVIO_FLAG_READ_WRITE), 0); // truncates, then reads back
    EXPECT_EQ(file.Write(reinterpret_cast<const uint8_t*>("abc"), 3), 3);
    EXPECT_EQ(file.Seek(0, SEEK_SET), 0);
    uint8_t buffer[4] = {};
    EXPECT_EQ(file.Read(buffer, 4), 3);
    file.Close();

    EXPECT_EQ(file.Open(dir.File("no such dir") + "/x", AVIO_FLAG_WRITE), AVERROR(ENOENT));
}

// The same muxer-like writes through the layer (C locale, Chinese name) and
// through the library's own file protocol give the same bytes.
TEST(UnicodeIO, WritingThroughTheLayerGivesTheSameBytesAsAPlainWrite) {
    test::LoadLibrariesOrDie();
    test::TempDir dir;
    const std::string payload = Payload(200000);
    const std::string plain = dir.File("plain.bin");
    const std::string chinese = dir.File(ChineseName);
    ScopedLocale locale("C");
    ASSERT_FALSE(NeedsUnicodeURL(plain));
    ASSERT_TRUE(NeedsUnicodeURL(chinese));

    for (const std::string& path : {plain, chinese}) {
        AVIOContext* pb = nullptr;
        ASSERT_EQ(OpenOutputURL(&pb, path, AVIO_FLAG_WRITE), 0) << path;
        WriteLikeAMuxer(pb, payload);
        EXPECT_EQ(CloseOutputURL(&pb), 0);
        EXPECT_EQ(pb, nullptr);
    }
    const std::string written = test::ReadFile(chinese);
    EXPECT_EQ(written.size(), payload.size());
    EXPECT_EQ(written.substr(0, 4), "HEAD");
    EXPECT_TRUE(written == test::ReadFile(plain));

    // Reading back through the layer.
    AVIOContext* pb = nullptr;
    ASSERT_EQ(OpenOutputURL(&pb, chinese, AVIO_FLAG_READ), 0);
    std::string readBack(payload.size(), '\0');
    EXPECT_EQ(lav::avio_read(pb, reinterpret_cast<unsigned char*>(readBack.data()),
                             static_cast<int>(readBack.size())),
              static_cast<int>(payload.size()));
    EXPECT_TRUE(readBack == written);
    EXPECT_EQ(CloseOutputURL(&pb), 0);
}

TEST(UnicodeIO, FailedOpensReportNoSuchFileAndFreeTheContext) {
    test::LoadLibrariesOrDie();
    test::TempDir dir;
    ScopedLocale locale("C");
    const std::string missing = dir.File(ChineseName);

    AVIOContext* pb = nullptr;
    EXPECT_EQ(OpenOutputURL(&pb, missing, AVIO_FLAG_READ), AVERROR(ENOENT));
    EXPECT_EQ(pb, nullptr);
    EXPECT_EQ(CloseOutputURL(&pb), 0);

    AVFormatContext* ctx = nullptr;
    EXPECT_EQ(OpenInputURL(&ctx, missing, nullptr, nullptr), AVERROR(ENOENT));
    EXPECT_EQ(ctx, nullptr);

    // A context the caller prepared is freed as the library would free it.
    ctx = lav::avformat_alloc_context();
    EXPECT_EQ(OpenInputURL(&ctx, missing, nullptr, nullptr), AVERROR(ENOENT));
    EXPECT_EQ(ctx, nullptr);

    // A file that exists but is no media: the library fails, our I/O is freed.
    test::WriteFile(missing, "not media at all");
    ctx = lav::avformat_alloc_context();
    EXPECT_LT(OpenInputURL(&ctx, missing, lav::av_find_input_format("mp4"), nullptr), 0);
    EXPECT_EQ(ctx, nullptr);
    CloseInputURL(&ctx); // harmless on null
}

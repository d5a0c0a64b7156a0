/*
 * Formats timestamps, error codes and media type names as message text, clamps integers and reads
 * a whole file into a library-allocated buffer. MediaErrorMessage gives fixed wording for the
 * library codes it lists and passes every other code to SystemErrorText, which asks strerror_r
 * about codes made from errno values.
 */
#include "media/MediaHelpers.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <cstdio>
#include <memory>

#include "media/FFmpegApi.h"
#include "platform/StrUtils.h"

namespace kx {

std::string FormatTimestamp(int64_t timeUs) {
    if (timeUs == AV_NOPTS_VALUE)
        return "N/A";
    // Example: 3723456789 µs gives 3723 s; 3723 / 3600 = 1, 62 % 60 = 2 and 3723 % 60 = 3, and the
    // remainder 456789 µs gives 456 ms, so the result is "01:02:03.456".
    const int64_t seconds = timeUs / 1000000;
    return Format("%.2d:%.2d:%.2d.%.3d", static_cast<int>(seconds / 60 / 60),
                  static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60),
                  static_cast<int>((timeUs % 1000000) * 1000 / 1000000));
}

namespace {

// The system's own text for a code made from an errno value (no space left on
// the device, permission denied, ...); "Error number %d occurred" for any other.
std::string SystemErrorText(int code) {
    constexpr int LargestErrno = 4095;
    // Library codes made from errno values are their negation, so only -1 through -4095 are passed
    // to strerror_r.
    if (code < 0 && code >= -LargestErrno) {
        char buffer[256];
        // The GNU variant returns the text, which may or may not be in the buffer.
        const char* text = strerror_r(-code, buffer, sizeof buffer);
        // glibc's text for an unknown number begins "Unknown error"; such text falls through to
        // the generic wording.
        if (text != nullptr && std::string_view(text).rfind("Unknown error", 0) != 0)
            return text;
    }
    return Format("Error number %d occurred", code);
}

} // namespace

std::string MediaErrorMessage(int code) {
    switch (code) {
    case AVERROR_PATCHWELCOME:
        return "Not yet implemented in FFmpeg";
    case AVERROR_PROTOCOL_NOT_FOUND:
        return "Unsupported network protocol";
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND:
    case AVERROR(EILSEQ):
        return "Unknown format";
    case AVERROR(EDOM):
        return "Number syntax expected in filename";
    case AVERROR_EOF:
    case AVERROR(EPIPE):
        return "End of file";
    case AVERROR_INVALIDDATA:
        return "Invalid data found when processing input";
    case AVERROR(ENOMEM):
        return "Not enough memory";
    case AVERROR(EIO):
        return "I/O error";
    case AVERROR(ENOENT):
        return "No such file or directory";
    default:
        return SystemErrorText(code);
    }
}

std::string MediaErrorText(const std::string& name, int code) {
    return name + ": " + MediaErrorMessage(code);
}

std::string MediaTypeName(int mediaType) {
    switch (mediaType) {
    case AVMEDIA_TYPE_VIDEO:
        return "Video";
    case AVMEDIA_TYPE_AUDIO:
        return "Audio";
    case AVMEDIA_TYPE_DATA:
        return "Data";
    case AVMEDIA_TYPE_SUBTITLE:
        return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT:
        return "Attachment";
    default:
        return "Unknown";
    }
}

int ClipInt(int value, int low, int high) {
    // low is checked first, so when low exceeds high the result is low.
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

int ReadWholeFile(const std::string& fileName, uint8_t*& buffer, int64_t& size) {
    buffer = nullptr;
    size = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), std::fclose);
    if (!file)
        return -1;
    // The size comes from seeking to the end; fread may return fewer bytes, and size follows what
    // was actually read.
    std::fseek(file.get(), 0, SEEK_END);
    const long length = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    if (length < 0)
        return -1;
    // One extra byte holds the terminating zero: an empty file gives a 1-byte buffer with just the
    // zero and a size of 1. The caller owns the buffer, which comes from av_malloc.
    buffer = static_cast<uint8_t*>(lav::av_malloc(static_cast<size_t>(length) + 1));
    if (buffer == nullptr)
        return AVERROR(ENOMEM);
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(length), file.get());
    buffer[got] = 0;
    size = static_cast<int64_t>(got) + 1;
    return 0;
}

} // namespace kx

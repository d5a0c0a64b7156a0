// The unicode layer as an AVIOContext, and the one way in and out of files
// for everything that opens them through the format library.
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "media/FFmpegApi.h"
#include "media/UnicodeProtocol.h"

namespace kx {

namespace {

constexpr int IOBufferSize = 32768;

std::atomic<int64_t> gInputOpens{0};

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    return static_cast<TUnicodeFile*>(opaque)->Read(buffer, size);
}

int WritePacket(void* opaque, uint8_t* buffer, int size) {
    return static_cast<TUnicodeFile*>(opaque)->Write(buffer, size);
}

int64_t SeekPacket(void* opaque, int64_t position, int whence) {
    return static_cast<TUnicodeFile*>(opaque)->Seek(position, whence);
}

// Our contexts are recognised by their seek callback.
bool IsUnicodeIO(const AVIOContext* pb) {
    return pb != nullptr && pb->seek == &SeekPacket;
}

// Frees one of our contexts with its buffer and file; the file's close result.
int FreeUnicodeIO(AVIOContext* pb) {
    std::unique_ptr<TUnicodeFile> file(static_cast<TUnicodeFile*>(pb->opaque));
    lav::av_freep(&pb->buffer); // the library may have replaced the buffer we gave it
    lav::avio_context_free(&pb);
    return file->Close();
}

struct UnicodeIODeleter {
    void operator()(AVIOContext* pb) const { FreeUnicodeIO(pb); }
};
// Owns one of our contexts until it is handed over.
using UnicodeIOPtr = std::unique_ptr<AVIOContext, UnicodeIODeleter>;

int OpenUnicodeIO(const std::string& url, int flags, UnicodeIOPtr& io) {
    auto file = std::make_unique<TUnicodeFile>();
    const int result = file->Open(url, flags);
    if (result < 0)
        return result;
    auto* buffer = static_cast<unsigned char*>(lav::av_malloc(IOBufferSize));
    if (buffer == nullptr)
        return AVERROR(ENOMEM);
    const bool writable = (flags & AVIO_FLAG_WRITE) != 0;
    AVIOContext* pb =
        lav::avio_alloc_context(buffer, IOBufferSize, writable ? 1 : 0, file.get(), &ReadPacket,
                                writable ? &WritePacket : nullptr, &SeekPacket);
    if (pb == nullptr) {
        lav::av_free(buffer);
        return AVERROR(ENOMEM);
    }
    file.release(); // now owned through pb->opaque
    io.reset(pb);
    return 0;
}

// A plain name of a regular file: read through our layer as well, so that a
// queued input can give its descriptor back (ParkInputURL).
bool IsPlainRegularFile(const std::string& url) {
    const char* protocol = lav::avio_find_protocol_name(url.c_str());
    if (protocol == nullptr || std::strcmp(protocol, "file") != 0 || url.rfind("file:", 0) == 0)
        return false;
    struct stat st {};
    return ::stat(url.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

int OpenInputURL(AVFormatContext** ctx, const std::string& fileName, const AVInputFormat* fmt,
                 AVDictionary** options) {
    ++gInputOpens;
    const std::string url = FileNameToURL(fileName);
    if (!IsUnicodeURL(url) && !IsPlainRegularFile(url))
        return lav::avformat_open_input(ctx, url.c_str(), fmt, options);

    UnicodeIOPtr io;
    int result = OpenUnicodeIO(url, AVIO_FLAG_READ, io);
    if (result >= 0 && *ctx == nullptr && (*ctx = lav::avformat_alloc_context()) == nullptr)
        result = AVERROR(ENOMEM);
    if (result < 0) {
        // As the library does: a failed open frees the caller's context.
        lav::avformat_free_context(*ctx);
        *ctx = nullptr;
        return result;
    }
    (*ctx)->pb = io.get();
    (*ctx)->flags |= AVFMT_FLAG_CUSTOM_IO;
    result = lav::avformat_open_input(ctx, url.c_str(), fmt, options);
    // On failure the library freed the context but leaves a custom context to us.
    if (result >= 0)
        io.release(); // freed by CloseInputURL
    return result;
}

int64_t InputOpenCount() {
    return gInputOpens.load();
}

void CloseInputURL(AVFormatContext** ctx) {
    if (ctx == nullptr || *ctx == nullptr)
        return;
    AVIOContext* ours = nullptr;
    if (((*ctx)->flags & AVFMT_FLAG_CUSTOM_IO) && IsUnicodeIO((*ctx)->pb))
        ours = (*ctx)->pb;
    lav::avformat_close_input(ctx); // leaves a custom context alone
    if (ours != nullptr)
        FreeUnicodeIO(ours);
}

void ParkInputURL(AVFormatContext* ctx) {
    if (ctx == nullptr || (ctx->flags & AVFMT_FLAG_CUSTOM_IO) == 0 || !IsUnicodeIO(ctx->pb))
        return;
    static_cast<TUnicodeFile*>(ctx->pb->opaque)->Park();
}

int OpenOutputURL(AVIOContext** pb, const std::string& fileName, int flags) {
    *pb = nullptr;
    const std::string url = FileNameToURL(fileName);
    if (!IsUnicodeURL(url))
        return lav::avio_open(pb, url.c_str(), flags);
    UnicodeIOPtr io;
    const int result = OpenUnicodeIO(url, flags, io);
    if (result >= 0)
        *pb = io.release();
    return result;
}

int CloseOutputURL(AVIOContext** pb) {
    if (pb == nullptr || *pb == nullptr)
        return 0;
    if (!IsUnicodeIO(*pb))
        return lav::avio_closep(pb);
    AVIOContext* io = *pb;
    *pb = nullptr;
    if (io->write_flag)
        lav::avio_flush(io);
    const int writeError = io->error;
    const int closeResult = FreeUnicodeIO(io);
    return writeError < 0 ? writeError : closeResult;
}

} // namespace kx

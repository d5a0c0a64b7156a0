// File names of any characters for the format library.
//
// File names in the code base are UTF-8 byte strings. A name that the
// locale's character set (nl_langinfo(CODESET)) cannot represent, for example
// a Chinese name under the C locale, is handed to the format library as
// "unicode:utf8:" + the name and opened through our own I/O layer: an
// AVIOContext over POSIX open/read/write/lseek. Every place that opens a file
// through the format library goes through OpenInputURL / OpenOutputURL, which
// pick the plain path or that layer.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
}

namespace kx {

// Schemes that are passed on as URLs of another protocol, never as file names.
inline constexpr char KnownProtocols[] = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";
inline constexpr char UnicodeURLPrefix[] = "unicode:utf8:";

// False for a URL whose scheme is in KnownProtocols (exact case); otherwise
// true when converting the name to the locale's character set and back does
// not give the same name (or the conversion is not possible).
bool NeedsUnicodeURL(const std::string& fileName);

// "unicode:utf8:" + name when NeedsUnicodeURL, else the name itself.
std::string FileNameToURL(const std::string& fileName);

// True for a text of at least 14 bytes that begins with "unicode:utf8:".
bool IsUnicodeURL(const std::string& url);

// The file name a URL was made from: the part after "unicode:utf8:", or the
// text unchanged.
std::string URLToFileName(const std::string& url);

// One file opened by the unicode layer (the protocol's operations). Closes on
// destruction.
class TUnicodeFile {
public:
    TUnicodeFile() = default;
    ~TUnicodeFile();
    TUnicodeFile(const TUnicodeFile&) = delete;
    TUnicodeFile& operator=(const TUnicodeFile&) = delete;

    // `url` is "unicode:utf8:" + name (a bare name is taken as it is); flags
    // are AVIO_FLAG_*: read-write creates or truncates for reading and
    // writing, write creates or truncates for writing, else read only.
    // 0, or the system's error as a library code (AVERROR(errno)) when the
    // file cannot be opened, so that the reason reaches the user in words.
    int Open(const std::string& url, int flags);
    // Bytes read; AVERROR_EOF at the end; AVERROR(errno) when the call fails.
    int Read(uint8_t* buffer, int size);
    // Bytes written (all of them); AVERROR(errno) when the call fails.
    int Write(const uint8_t* buffer, int size);
    // AVSEEK_SIZE: the file size, without moving. Otherwise SEEK_SET/CUR/END
    // (AVSEEK_FORCE ignored): the new position. A negative code on failure.
    int64_t Seek(int64_t position, int whence);
    // 0, or AVERROR(errno) when closing fails; 0 when nothing is open.
    int Close();
    bool IsOpen() const { return fd_ >= 0 || parked_; }

    // A file opened for reading gives its descriptor back while it waits; the
    // next call reopens it at the same position, provided it is still the same
    // file (else that call fails with AVERROR(ESTALE)). A size query is
    // answered without reopening. Nothing for a file opened for writing.
    void Park();
    bool HoldsDescriptor() const { return fd_ >= 0; }

private:
    // Reopens a parked file; 0 or a negative code.
    int Unpark();

    int fd_ = -1;
    std::string name_;
    bool readOnly_ = false;
    bool parked_ = false;
    int64_t parkedPosition_ = 0;
    uint64_t device_ = 0; // identity of the file opened, checked when it is reopened
    uint64_t inode_ = 0;
};

// Called before every read of a file through the layer with the file's
// name. Tests install one that blocks to play a disk or a network share that
// stops answering; nullptr (the default) removes it.
using TReadHook = void (*)(const std::string& fileName);
void SetReadHook(TReadHook hook);

// Parks the byte stream of an input opened by OpenInputURL through our layer
// (see TUnicodeFile::Park); nothing for any other input.
void ParkInputURL(AVFormatContext* ctx);

// Opens an input like avformat_open_input: *ctx may be a context allocated
// by the caller (flags preset) or null. Names needing the unicode layer, and
// plain names of regular files (so that they can be parked), get our own
// AVIOContext (AVFMT_FLAG_CUSTOM_IO); the context's url is the
// "unicode:utf8:" form either way, so URLToFileName gives the name back. On
// failure the context is freed, *ctx is null and the result is a library
// error code.
int OpenInputURL(AVFormatContext** ctx, const std::string& fileName, const AVInputFormat* fmt,
                 AVDictionary** options);
// How many inputs OpenInputURL has opened in this process (successful or
// not): what the engine and the prober cost in file opens.
int64_t InputOpenCount();
// Closes a context opened by OpenInputURL (also frees our AVIOContext); *ctx
// becomes null. Safe with a null context.
void CloseInputURL(AVFormatContext** ctx);

// Opens a byte stream like avio_open (flags AVIO_FLAG_*), through the unicode
// layer when the name needs it. 0 or a library error code; *pb is null on
// failure.
int OpenOutputURL(AVIOContext** pb, const std::string& fileName, int flags);
// Flushes and closes a stream opened by OpenOutputURL; *pb becomes null. 0 or
// a library error code (a failed write counts).
int CloseOutputURL(AVIOContext** pb);

} // namespace kx

/*
 * Decides which UTF-8 file names the locale cannot carry, puts the "unicode:utf8:" prefix on those
 * and strips it again, and implements the POSIX file behind that layer. TUnicodeFile holds one
 * descriptor together with the name, the mode and the device and inode seen at Open. Park closes a
 * read-only descriptor and remembers its offset, and each later Read, Write or non-size Seek first
 * calls Unpark to reopen it. A process-wide read hook runs before each Read.
 */
#include "media/UnicodeProtocol.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

namespace kx {

namespace {

// Converts `text` between two character sets; nothing when a character has
// no counterpart, the input is malformed, or the sets are unknown.
std::optional<std::string> ConvertCharset(const std::string& text, const char* to,
                                          const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // Leaves room for four output bytes per input byte plus slack. The single iconv call must fit,
    // because running out of room makes it return -1 and the result is then nothing.
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    if (result != static_cast<size_t>(-1)) // flush a shift state, if any
        result = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    iconv_close(cd);
    // A non-reversible conversion (result > 0) replaced a character.
    if (result != 0 || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// The scheme before the first ":" is one of the known protocols.
bool HasKnownProtocol(const std::string& name) {
    const size_t colon = name.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string scheme = ":" + name.substr(0, colon) + ":";
    return std::string_view(KnownProtocols).find(scheme) != std::string_view::npos;
}

constexpr size_t UnicodePrefixLength = sizeof(UnicodeURLPrefix) - 1;

} // namespace

bool NeedsUnicodeURL(const std::string& fileName) {
    if (HasKnownProtocol(fileName))
        return false;
    const char* charset = nl_langinfo(CODESET);
    // Round trip: a name that cannot be converted, or that comes back different, needs the prefix.
    const std::optional<std::string> local = ConvertCharset(fileName, charset, "UTF-8");
    if (!local)
        return true;
    const std::optional<std::string> back = ConvertCharset(*local, "UTF-8", charset);
    return !back || *back != fileName;
}

// A name the locale can represent is handed over unchanged: the file system
// holds the UTF-8 bytes, so re-encoding it would name a different file.
std::string FileNameToURL(const std::string& fileName) {
    if (NeedsUnicodeURL(fileName))
        return UnicodeURLPrefix + fileName;
    return fileName;
}

bool IsUnicodeURL(const std::string& url) {
    // The text must be strictly longer than the prefix, so the bare prefix names no file.
    return url.size() > UnicodePrefixLength &&
           url.compare(0, UnicodePrefixLength, UnicodeURLPrefix) == 0;
}

std::string URLToFileName(const std::string& url) {
    if (!IsUnicodeURL(url))
        return url;
    return url.substr(UnicodePrefixLength);
}

TUnicodeFile::~TUnicodeFile() {
    Close();
}

int TUnicodeFile::Open(const std::string& url, int flags) {
    // Closes any earlier descriptor first, so reopening the same object leaves no descriptor
    // behind.
    Close();
    const std::string name = URLToFileName(url);
    int mode = O_RDONLY;
    if ((flags & AVIO_FLAG_READ_WRITE) == AVIO_FLAG_READ_WRITE)
        mode = O_RDWR | O_CREAT | O_TRUNC;
    else if (flags & AVIO_FLAG_WRITE)
        mode = O_WRONLY | O_CREAT | O_TRUNC;
    // Retried while a signal interrupts the call; read, write and reopen below follow the same
    // pattern.
    do
        fd_ = ::open(name.c_str(), mode | O_CLOEXEC, 0666);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        return AVERROR(errno);
    struct stat st {};
    ::fstat(fd_, &st);
    name_ = name;
    // Only a file opened read-only may later be parked.
    readOnly_ = mode == O_RDONLY;
    // Device and inode identify the file for Unpark, which refuses a different file that now has
    // the same name.
    device_ = static_cast<uint64_t>(st.st_dev);
    inode_ = static_cast<uint64_t>(st.st_ino);
    return 0;
}

void TUnicodeFile::Park() {
    if (fd_ < 0 || !readOnly_)
        return;
    // The position is saved before closing, so that Unpark can seek back to it.
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0)
        return; // not seekable: keep it open
    ::close(fd_);
    fd_ = -1;
    parked_ = true;
    parkedPosition_ = position;
}

int TUnicodeFile::Unpark() {
    // When not parked, this returns success if a descriptor is held, and EBADF after Close or a
    // failed Open.
    if (!parked_)
        return fd_ >= 0 ? 0 : AVERROR(EBADF);
    int fd;
    do
        fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return AVERROR(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_dev) != device_ ||
        static_cast<uint64_t>(st.st_ino) != inode_ ||
        ::lseek(fd, static_cast<off_t>(parkedPosition_), SEEK_SET) < 0) {
        ::close(fd);
        // parked_ stays set on failure, so the next call tries to reopen again.
        return AVERROR(ESTALE);
    }
    fd_ = fd;
    parked_ = false;
    return 0;
}

namespace {
std::atomic<TReadHook> gReadHook{nullptr};
}

void SetReadHook(TReadHook hook) {
    gReadHook.store(hook);
}

int TUnicodeFile::Read(uint8_t* buffer, int size) {
    // The hook runs before Unpark, so it also sees reads of a parked file.
    if (const TReadHook hook = gReadHook.load())
        hook(name_);
    if (const int reopened = Unpark(); reopened < 0)
        return reopened;
    ssize_t n;
    do
        n = ::read(fd_, buffer, static_cast<size_t>(size));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return AVERROR(errno);
    // A read of zero bytes is reported as AVERROR_EOF.
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

// Writes everything: the library takes any non-negative result as done.
int TUnicodeFile::Write(const uint8_t* buffer, int size) {
    if (const int reopened = Unpark(); reopened < 0)
        return reopened;
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, buffer + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        // A write of zero bytes makes no progress, so the loop stops with EIO rather than
        // spinning.
        if (n == 0)
            return AVERROR(EIO);
        done += static_cast<int>(n);
    }
    return done;
}

int64_t TUnicodeFile::Seek(int64_t position, int whence) {
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        // A parked file is measured by name with stat, so a size query does not reopen it.
        const int found = parked_ ? ::stat(name_.c_str(), &st) : ::fstat(fd_, &st);
        return found == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    if (const int reopened = Unpark(); reopened < 0)
        return reopened;
    // AVSEEK_FORCE is dropped, and any remaining value other than SEEK_SET, SEEK_CUR or SEEK_END
    // fails with -1.
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    const off_t result = ::lseek(fd_, static_cast<off_t>(position), whence);
    return result < 0 ? AVERROR(errno) : static_cast<int64_t>(result);
}

int TUnicodeFile::Close() {
    // Cleared even when no descriptor is held, so Close also ends a parked state and repeated
    // calls return 0.
    parked_ = false;
    if (fd_ < 0)
        return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : AVERROR(errno);
}

} // namespace kx

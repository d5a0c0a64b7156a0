/*
 * Answers path and file questions by slicing strings at the last "/" and by stat and statvfs
 * calls. The name helpers build on one another: ExtractFileExt looks for its dot only in the part
 * WideExtractFileName leaves, and ChangeFileExt and NumberedName cut that extension off the path's
 * end. The stat-based queries return -1, false or nothing instead of raising when a path cannot be
 * looked at.
 */
#include "platform/FileUtils.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kx {

std::string AppDirectory() {
    if (const char* overridden = std::getenv("KESTRIX_APP_DIR"); overridden && *overridden)
        return WideIncludeTrailingBackslash(overridden);
    char buffer[4096];
    // readlink does not add a terminating zero, so one byte is held back and the string is built
    // from the returned length; n <= 0 falls back to the current folder.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return "./";
    return WideExtractFilePath(std::string(buffer, static_cast<size_t>(n)));
}

std::optional<TFileId> FileIdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return TFileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<TFileStamp> FileStampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    TFileStamp stamp;
    stamp.Id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    stamp.Size = static_cast<int64_t>(st.st_size);
    // Whole seconds times 10^9 plus the nanosecond part: 3 s and 500 ns give 3000000500.
    stamp.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

std::string WideExtractFilePath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WideExtractFileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
    const std::string name = WideExtractFileName(path);
    // The dot is searched only in the name, so "/a.d/file" has no extension, and "x.tar.gz" gives
    // ".gz".
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    const std::string ext = ExtractFileExt(path);
    return path.substr(0, path.size() - ext.size()) + extension;
}

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NumberedName(const std::string& path, int n) {
    const std::string ext = ExtractFileExt(path);
    const std::string stem = path.substr(0, path.size() - ext.size());
    // For "/out/clip.mp4" and n = 2 this gives "/out/clip(New_2).mp4".
    return stem + NewNameMarker + std::to_string(n) + ")" + ext;
}

std::string WideIncludeTrailingBackslash(const std::string& path) {
    if (!path.empty() && path.back() == '/')
        return path;
    return path + "/";
}

bool WideFileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t WideFileSize(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t FolderFreeBytes(const std::string& folder) {
    std::string path = folder.empty() ? std::string(".") : folder;
    struct statvfs disk {};
    // A missing folder (ENOENT) is retried on its parent, e.g. "/m/new/sub", then "/m/new", then
    // "/m". Any other error, or reaching a path that is its own parent ("." or "/"), gives -1.
    while (::statvfs(path.c_str(), &disk) != 0) {
        const std::string parent = FolderOfPath(path);
        if (errno != ENOENT || parent == path)
            return -1;
        path = parent;
    }
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
    return static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
}

} // namespace kx

#include "engine/detail/OutputWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/WorkFiles.h"
#include "engine/detail/FFmpeg.h"
#include "media/FFmpegApi.h"
#include "media/MediaHelpers.h"
#include "media/UnicodeProtocol.h"
#include "platform/FileUtils.h"

namespace kx {

namespace {

constexpr int WorkNameAttempts = 100;

// The path of an output that is a file; nothing for a URL of another protocol.
std::optional<std::string> FilePathOf(const std::string& fileName) {
    if (IsUnicodeURL(FileNameToURL(fileName)))
        return fileName;
    const char* protocol = lav::avio_find_protocol_name(fileName.c_str());
    if (protocol == nullptr || std::strcmp(protocol, "file") != 0)
        return std::nullopt;
    if (fileName.rfind("file:", 0) == 0)
        return fileName.substr(5);
    return fileName;
}

int64_t SizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Creates a new, empty work file for `path` with the given permission bits
// (0: the defaults); 0 or a library error code.
int CreateWorkFile(const std::string& path, mode_t mode, std::string& work) {
    for (int attempt = 0; attempt < WorkNameAttempts; ++attempt) {
        const std::string candidate = WorkFileName(path, OwnProcessTag(), attempt);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return AVERROR(errno);
        if (mode != 0)
            ::fchmod(fd, mode);
        ::close(fd);
        work = candidate;
        return 0;
    }
    return AVERROR(EEXIST);
}

void SetContextURL(AVFormatContext* oc, const std::string& fileName) {
    char* url = lav::av_strdup(FileNameToURL(fileName).c_str());
    if (url == nullptr)
        return; // the old URL names the same output; only reopening muxers mind
    lav::av_freep(&oc->url);
    oc->url = url;
}

int OpenInPlace(TOutputFile& output) {
    output.WorkName = output.FileName;
    return OpenOutputURL(&output.Context->pb, output.FileName, AVIO_FLAG_WRITE);
}

// Renames without replacing a file of the new name: 0, or the errno (EEXIST
// when the name is taken). File systems without a no-replace rename (or
// without links) get a check before a plain rename.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST)
        return errno;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A stopped run's work file takes the output's name only when no file has
// it; else the first free "(New_n)" name. 0 or a library error code.
int KeepBeside(const std::string& work, const std::string& target, std::string& keptAs) {
    std::string name = target;
    for (int n = 1; n <= WorkNameAttempts; ++n) {
        const int error = RenameNoReplace(work, name);
        if (error == 0) {
            if (name != target)
                keptAs = name;
            return 0;
        }
        if (error != EEXIST)
            return AVERROR(error);
        name = NumberedName(target, n);
    }
    return AVERROR(EEXIST);
}

} // namespace

std::string FirstWorkName(const std::string& path) {
    return WorkFileName(path, OwnProcessTag(), 0);
}

std::string OutputCreationError(const std::string& fileName) {
    const std::optional<std::string> path = FilePathOf(fileName);
    if (!path)
        return {};
    struct stat st {};
    if (::stat(path->c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return MediaErrorText(fileName, AVERROR(EISDIR));
        if (::access(path->c_str(), W_OK) != 0)
            return MediaErrorText(fileName, AVERROR(errno));
        return {};
    }
    if (errno != ENOENT)
        return MediaErrorText(fileName, AVERROR(errno));
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        // A link that leads nowhere is there all the same: the run replaces it.
        return errno == EEXIST ? std::string() : MediaErrorText(fileName, AVERROR(errno));
    ::close(fd);
    ::unlink(path->c_str());
    return {};
}

int OpenOutputForWriting(TOutputFile& output) {
    const std::optional<std::string> path = FilePathOf(output.FileName);
    if (!path)
        return OpenInPlace(output);
    struct stat st {};
    const bool exists = ::stat(path->c_str(), &st) == 0;
    if ((exists && !S_ISREG(st.st_mode)) || ::access(FolderOfPath(*path).c_str(), W_OK) != 0)
        return OpenInPlace(output);
    // What a run of this output left behind when it was killed goes first.
    RemoveStaleWorkFilesOf(*path);
    std::string work;
    const int made = CreateWorkFile(*path, exists ? (st.st_mode & 07777) : 0, work);
    if (made < 0)
        return made;
    SetContextURL(output.Context, work);
    const int opened = OpenOutputURL(&output.Context->pb, work, AVIO_FLAG_WRITE);
    if (opened < 0) {
        ::unlink(work.c_str());
        return opened;
    }
    output.WorkName = work;
    return 0;
}

TOutputClosing CloseOutputForWriting(TOutputFile& output, TOutputEnd end) {
    const bool keep = end != oeDiscard;
    TOutputClosing closing;
    closing.Error = CloseOutputURL(&output.Context->pb);
    const std::string work = std::move(output.WorkName);
    output.WorkName.clear();
    if (work.empty())
        return closing;
    const bool wanted = keep && closing.Error >= 0;
    struct stat st {};
    const bool regular = ::stat(work.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (work == output.FileName) {
        // Written in place: only an empty regular file goes, as it always did.
        if (wanted && regular && st.st_size == 0)
            ::unlink(work.c_str());
        return closing;
    }
    if (wanted && SizeOf(work) > 0) {
        const std::string target = FilePathOf(output.FileName).value_or(output.FileName);
        if (end == oeStopped) {
            closing.Error = KeepBeside(work, target, closing.KeptAs);
            if (closing.Error >= 0)
                return closing;
        } else if (::rename(work.c_str(), target.c_str()) == 0) {
            return closing;
        } else {
            closing.Error = AVERROR(errno);
        }
    }
    ::unlink(work.c_str());
    closing.Removed = !wanted || closing.Error < 0;
    return closing;
}

} // namespace kx

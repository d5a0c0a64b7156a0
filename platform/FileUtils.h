// Path and file helpers. File names are UTF-8 byte strings; paths use "/".
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace kx {

// The program's directory with a trailing "/": the directory of the
// executable, or $KESTRIX_APP_DIR when set (tests point it elsewhere).
std::string AppDirectory();

// The part of a path up to and including the last "/"; the part after it.
std::string WideExtractFilePath(const std::string& path);
std::string WideExtractFileName(const std::string& path);
// The folder of a path without a trailing "/": "." for a bare name, "/" at the root.
std::string FolderOfPath(const std::string& path);
// The extension including its dot ("" when none), as the windows name files.
std::string ExtractFileExt(const std::string& path);
std::string ChangeFileExt(const std::string& path, const std::string& extension);
// stem + "(New_" + n + ")" + extension: the name given to an output when a
// file of its name is kept.
inline constexpr const char* NewNameMarker = "(New_";
std::string NumberedName(const std::string& path, int n);
// Appends "/" unless the path already ends with one.
std::string WideIncludeTrailingBackslash(const std::string& path);
// True when the path names an existing entry that is not a directory.
bool WideFileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// The size in bytes, or -1 when the file does not exist.
int64_t WideFileSize(const std::string& path);
// Bytes free for an unprivileged user on the disk of `folder` (or of its
// nearest existing parent, for a folder not made yet); -1 when not known.
int64_t FolderFreeBytes(const std::string& folder);

// The device and inode number of a file: two paths name the same file when
// their ids are equal, whatever links or folder names lead to it.
struct TFileId {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    auto operator<=>(const TFileId&) const = default;
};
// The id of the file a path leads to after following links; nothing when
// there is none.
std::optional<TFileId> FileIdOf(const std::string& path);

// What tells one state of a file from another: its identity, size and last
// modification. Two equal stamps of a path mean the file was not changed.
struct TFileStamp {
    TFileId Id;
    int64_t Size = 0;
    int64_t ModifiedNs = 0; // modification time, nanoseconds since 1970
    bool operator==(const TFileStamp&) const = default;
};
// The stamp of the file a path leads to; nothing when there is none.
std::optional<TFileStamp> FileStampOf(const std::string& path);

} // namespace kx

// Path and file helpers. File names are UTF-8 byte strings; paths use "/".
#pragma once

#include <cstdint>
#include <string>

namespace kx {

// The program's directory with a trailing "/": the directory of the
// executable, or $KESTRIX_APP_DIR when set (tests point it elsewhere).
std::string AppDirectory();

// The part of a path up to and including the last "/"; the part after it.
std::string WideExtractFilePath(const std::string& path);
std::string WideExtractFileName(const std::string& path);
// The extension including its dot ("" when none), as the windows name files.
std::string ExtractFileExt(const std::string& path);
std::string ChangeFileExt(const std::string& path, const std::string& extension);
// Appends "/" unless the path already ends with one.
std::string WideIncludeTrailingBackslash(const std::string& path);
// True when the path names an existing entry that is not a directory.
bool WideFileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// The size in bytes, or -1 when the file does not exist.
int64_t WideFileSize(const std::string& path);

// Reads a whole file into a zero-terminated buffer from av_malloc; `size`
// counts the terminating zero. 0 on success, -1 when the file cannot be
// opened, -12 (out of memory) when the buffer cannot be allocated.
int ReadWholeFile(const std::string& fileName, uint8_t*& buffer, int64_t& size);

} // namespace kx

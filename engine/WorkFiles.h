// The hidden work files under which runs write their outputs. A work file's
// name says which output it is for and which process writes it:
//
//   folder/.<output name>.<writer>[-<n>].part
//
// with <writer> the writing process's tag (platform/ProcessTag.h) and n from 2
// when the same process writes the same output twice at once. An output name
// too long for that is replaced by "kestrix-output". A run killed before it
// could rename or remove its work file (SIGKILL, a power loss) leaves it
// behind; once its writer is known to be gone, such a file is stale and is
// removed. The work file of a writer that may still run is never touched.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ProcessTag.h"

namespace kx {

// The work file's path for the output at `outputPath` written by `writer`;
// attempt 0 is the unnumbered name, attempt k the name numbered k + 1.
std::string WorkFileName(const std::string& outputPath, const TProcessTag& writer, int attempt);

struct TWorkFileName {
    std::string OutputName; // the output's file name, or "kestrix-output"
    TProcessTag Writer;
};
// What a file name (without its folder) made by WorkFileName says; nothing for
// every other name, work names of earlier versions included.
std::optional<TWorkFileName> ParseWorkFileName(const std::string& fileName);

// Logged (level info) for each stale work file removed, followed by its path.
inline constexpr const char* StaleWorkFileRemoved = "removed the stale work file ";

// Removes the stale work files in `folder`: all of them, or with `outputPath`
// those that belong to that output (its folder is then the one searched).
// The paths removed, in the order found.
std::vector<std::string> RemoveStaleWorkFiles(const std::string& folder);
std::vector<std::string> RemoveStaleWorkFilesOf(const std::string& outputPath);

} // namespace kx

/*
 * Builds and parses the names of the hidden work files that runs write their outputs under, and
 * removes those whose writer is gone. WorkFileName composes folder, output name, writer tag and
 * attempt number; ParseWorkFileName takes such a name apart. RemoveStale parses each folder entry
 * and unlinks regular files whose writer ProcessLife reports Gone. Building and matching both go
 * through WorkOutputName, so a too-long name becomes the same generic name on both sides.
 */
#include "engine/WorkFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>

#include "media/FFmpegLogger.h"
#include "platform/FileUtils.h"

namespace kx {
namespace {

constexpr std::string_view WorkSuffix = ".part";
constexpr const char* GenericOutputName = "kestrix-output";
// Room for the dots, the writer's tag, a number and the suffix.
constexpr size_t WorkNameRoom = 64;

// The output name as the work file carries it.
std::string WorkOutputName(const std::string& outputName) {
    // With NAME_MAX 255, a 191-byte name is kept and a 192-byte one is replaced, so every
    // long-named output in a folder shares one work name.
    return outputName.size() + WorkNameRoom <= NAME_MAX ? outputName : GenericOutputName;
}

bool IsNumber(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Numbered names start at "-2", so a trailing "-0" or "-1" is not taken as a number and stays
    // part of the tag.
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value >= 2;
}

// Removes the stale work files of `folder` that `wanted` accepts.
template <typename Wanted>
std::vector<std::string> RemoveStale(const std::string& folder, Wanted wanted) {
    std::vector<std::string> removed;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return removed;
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<TWorkFileName> work = ParseWorkFileName(entry->d_name);
        if (!work || !wanted(*work) || ProcessLife(work->Writer) != TProcessLife::Gone)
            continue;
        // Avoids "//name" when the folder is the root.
        const std::string path = (folder == "/" ? "" : folder) + "/" + entry->d_name;
        struct stat st {};
        // Symlinks and directories are skipped, and so is any entry whose lstat or unlink fails.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::unlink(path.c_str()) != 0)
            continue;
        Log(nullptr, llInfo, StaleWorkFileRemoved + path);
        removed.push_back(path);
    }
    ::closedir(dir);
    return removed;
}

} // namespace

std::string WorkFileName(const std::string& outputPath, const TProcessTag& writer, int attempt) {
    // Attempt 0 adds nothing; attempt 1 adds "-2".
    const std::string number = attempt == 0 ? "" : "-" + std::to_string(attempt + 1);
    return FolderOfPath(outputPath) + "/." + WorkOutputName(WideExtractFileName(outputPath)) + "." +
           ProcessTagText(writer) + number + std::string(WorkSuffix);
}

std::optional<TWorkFileName> ParseWorkFileName(const std::string& fileName) {
    std::string_view name(fileName);
    if (name.size() <= 1 + WorkSuffix.size() || name.front() != '.' || !name.ends_with(WorkSuffix))
        return std::nullopt;
    // ".a.b.mp4.TAG-2.part" becomes "a.b.mp4.TAG-2"; the last dot splits off the tag, so dots in
    // the output name survive.
    name = name.substr(1, name.size() - 1 - WorkSuffix.size());
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    std::string_view tag = name.substr(dot + 1);
    // A numbered name: the tag has four dashes, the number follows a fifth.
    const size_t lastDash = tag.rfind('-');
    // The whole tag is tried first, so a tag that itself ends in a dash and digits is not cut.
    if (lastDash != std::string_view::npos && !ParseProcessTag(tag) &&
        IsNumber(tag.substr(lastDash + 1)))
        tag = tag.substr(0, lastDash);
    const std::optional<TProcessTag> writer = ParseProcessTag(tag);
    if (!writer)
        return std::nullopt;
    return TWorkFileName{std::string(name.substr(0, dot)), *writer};
}

std::vector<std::string> RemoveStaleWorkFiles(const std::string& folder) {
    return RemoveStale(folder, [](const TWorkFileName&) { return true; });
}

std::vector<std::string> RemoveStaleWorkFilesOf(const std::string& outputPath) {
    const std::string outputName = WorkOutputName(WideExtractFileName(outputPath));
    return RemoveStale(FolderOfPath(outputPath), [&outputName](const TWorkFileName& work) {
        return work.OutputName == outputName;
    });
}

} // namespace kx

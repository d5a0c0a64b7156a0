#include "profiles/OutputNaming.h"

#include <utility>

#include "media/FileUtils.h"

namespace kx {
namespace {

constexpr const char* kNewMarker = "(New_";

} // namespace

std::string NumberedName(const std::string& path, int n) {
    const std::string ext = ExtractFileExt(path);
    const std::string stem = path.substr(0, path.size() - ext.size());
    return stem + kNewMarker + std::to_string(n) + ")" + ext;
}

std::string BaseOutputName(const std::string& path) {
    const std::string name = WideExtractFileName(path);
    const size_t marker = name.find(kNewMarker);
    if (marker == std::string::npos)
        return path;
    return WideExtractFilePath(path) + name.substr(0, marker) + ExtractFileExt(name);
}

std::string AddTimeOutputName(const std::string& path, TExistingFileChoice choice,
                              const TFileExists& exists) {
    if (choice != efNewName || !exists(path))
        return path;
    for (int n = 1;; ++n) {
        std::string candidate = NumberedName(path, n);
        if (!exists(candidate))
            return candidate;
    }
}

bool OutputFileExists(const std::string& path) {
    return WideFileExists(path);
}

TBatchOutputNames::TBatchOutputNames(TExistingFileChoice choice, TFileExists exists)
    : choice_(choice), exists_(std::move(exists)) {}

bool TBatchOutputNames::Free(const std::string& path) const {
    if (taken_.count(path) != 0)
        return false;
    return choice_ == efOverwrite || !exists_(path);
}

std::string TBatchOutputNames::Take(const std::string& outputFolder,
                                    const std::string& storedName) {
    const std::string base = BaseOutputName(WideIncludeTrailingBackslash(outputFolder) +
                                            WideExtractFileName(storedName));
    std::string name = base;
    for (int n = 1; !Free(name); ++n)
        name = NumberedName(base, n);
    taken_.insert(name);
    return name;
}

} // namespace kx

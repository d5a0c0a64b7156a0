/*
 * Works out output file names that avoid clashes. BaseOutputName takes a numbered name back to its
 * base, and TBatchInputs records input files by the identity FileIdOf gives. AddTimeOutputName
 * names the output of a single added file. TBatchOutputNames names outputs across a batch and
 * remembers each name it has handed out. Both namers try NumberedName with n = 1, 2, … until the
 * existence test passes, and both force numbering when the path leads to an input.
 */
#include "profiles/OutputNaming.h"

#include <utility>

#include "platform/FileUtils.h"

namespace kx {
// Only the file-name part is searched for NewNameMarker, so a folder whose name holds the marker
// is left as it is; the text from the marker up to the extension is dropped.
std::string BaseOutputName(const std::string& path) {
    const std::string name = WideExtractFileName(path);
    const size_t marker = name.find(NewNameMarker);
    if (marker == std::string::npos)
        return path;
    return WideExtractFilePath(path) + name.substr(0, marker) + ExtractFileExt(name);
}

void TBatchInputs::Add(const std::string& path) {
    // A path FileIdOf cannot resolve is not recorded, so Contains never matches it afterwards.
    if (const std::optional<TFileId> id = FileIdOf(path))
        ids_.insert(*id);
}

bool TBatchInputs::Contains(const std::string& path) const {
    const std::optional<TFileId> id = FileIdOf(path);
    // An unresolvable path never counts as an input.
    return id && ids_.count(*id) != 0;
}

std::string AddTimeOutputName(const std::string& path, TExistingFileChoice choice,
                              const TFileExists& exists, const TBatchInputs& inputs) {
    if (inputs.Contains(path))
        choice = efNewName;
    if (choice != efNewName || !exists(path))
        return path;
    // The loop has no upper bound: it ends only when `exists` reports some candidate free.
    for (int n = 1;; ++n) {
        std::string candidate = NumberedName(path, n);
        if (!exists(candidate))
            return candidate;
    }
}

bool OutputFileExists(const std::string& path) {
    return WideFileExists(path);
}

TBatchOutputNames::TBatchOutputNames(TExistingFileChoice choice, TFileExists exists,
                                     TBatchInputs inputs)
    : choice_(choice), exists_(std::move(exists)), inputs_(std::move(inputs)) {}

bool TBatchOutputNames::Free(const std::string& path, TExistingFileChoice choice) const {
    // A name taken earlier in this batch, or one leading to an input, is never free, even under
    // efOverwrite.
    if (taken_.count(path) != 0 || inputs_.Contains(path))
        return false;
    return choice == efOverwrite || !exists_(path);
}

std::string TBatchOutputNames::Take(const std::string& outputFolder, const std::string& storedName,
                                    bool* avoidedInput) {
    // The stored name keeps only its file name, joined onto the current folder and reduced to its
    // base, so a name numbered at add time is numbered again from 1.
    const std::string base = BaseOutputName(WideIncludeTrailingBackslash(outputFolder) +
                                            WideExtractFileName(storedName));
    const bool isInput = inputs_.Contains(base);
    if (avoidedInput != nullptr)
        *avoidedInput = isInput;
    const TExistingFileChoice choice = isInput ? efNewName : choice_;
    std::string name = base;
    // The base itself is tried first. For example, two rows with the same stored name under
    // efOverwrite: the first gets the base, and the second finds it in taken_ and gets
    // NumberedName(base, 1).
    for (int n = 1; !Free(name, choice); ++n)
        name = NumberedName(base, n);
    taken_.insert(name);
    return name;
}

} // namespace kx

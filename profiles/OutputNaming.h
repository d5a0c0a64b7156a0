// Output file names when a file of the proposed name already exists: the
// numbered "(New_n)" names given when a file is added and again when a batch starts.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "platform/FileUtils.h"

namespace kx {

// The settings box's existing-file choice.
enum TExistingFileChoice {
    efNewName,   // "自动生成相应的新文件名" (index 0)
    efOverwrite, // "直接覆盖该文件" (index 1)
};

using TFileExists = std::function<bool(const std::string& path)>;

// The input files of a batch, compared by device and inode after following
// links, so that no folder link, file link or second spelling hides one.
class TBatchInputs {
public:
    void Add(const std::string& path);
    // The path leads to one of the inputs.
    bool Contains(const std::string& path) const;

private:
    std::set<TFileId> ids_;
};

// The name a "(New_n)" name was numbered from: the part before "(New_" and
// the extension; a name without "(New_" as it is.
std::string BaseOutputName(const std::string& path);

// Add time: with efNewName an existing `path` becomes the numbered name with
// the smallest free n from 1; otherwise the path stays. An output is never an
// input of the batch: such a path is numbered whatever the choice.
std::string AddTimeOutputName(const std::string& path, TExistingFileChoice choice,
                              const TFileExists& exists, const TBatchInputs& inputs = {});

// The names a batch has handed out so far, so that no two of its rows share an output.
class TBatchOutputNames {
public:
    TBatchOutputNames(TExistingFileChoice choice, TFileExists exists, TBatchInputs inputs = {});

    // Start time: the output folder plus the file-name part of the stored
    // name, numbered back from its base name. With efNewName a name is free
    // only when no file has it and no earlier row of the batch took it; with
    // efOverwrite existing files are overwritten, but a name an earlier row
    // took is numbered all the same. A base name that is an input of the
    // batch is numbered as with efNewName whatever the choice, and
    // `avoidedInput` tells so. The returned name counts as taken.
    std::string Take(const std::string& outputFolder, const std::string& storedName,
                     bool* avoidedInput = nullptr);

private:
    bool Free(const std::string& path, TExistingFileChoice choice) const;

    TExistingFileChoice choice_;
    TFileExists exists_;
    TBatchInputs inputs_;
    std::set<std::string> taken_;
};

// The file system test the windows use.
bool OutputFileExists(const std::string& path);

} // namespace kx

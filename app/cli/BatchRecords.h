// What the command-line converter asks for and what it reports back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "profiles/OptionsModel.h"
#include "profiles/OutputNaming.h"

namespace kx::cli {

// "--set LIST=VALUE": another entry of one of the options window's choice lists.
struct TChoiceSetting {
    std::string List;  // "ve", "vb", "fs", "fr", "ae", "ab", "sr", "ch", "am", "vol"
    std::string Value; // an entry's text, its position, or the start of one entry's text
};

struct TConvertRequest {
    int Profile = 300;
    std::vector<std::string> Files;
    std::vector<TChoiceSetting> Choices;
    std::array<bool, VideoFilterCount> Filters{}; // flip sideways, flip upside down, negative
    bool HasClip = false;
    std::array<std::string, TimeFieldCount> ClipFields; // digit texts of the six time fields
    TExistingFileChoice ExistingFile = efNewName;
    std::string OutputFolder;
    bool DryRun = false; // add and estimate every file, convert none
    int Jobs = 0;        // files converted at the same time; 0: one per core, at most one per file
    int Threads = 0;     // codec threads per file; 0: the cores shared among the files at once
};

// fsVerifyFailed: converted, but the output read back did not match (a failure).
enum TFileStatus { fsCompleted, fsFailed, fsStopped, fsVerifyFailed };

struct TFileResult {
    std::string Source;
    std::string Output; // empty when the file never got as far as an output name
    TFileStatus Status = fsStopped;
    std::string Message; // why it failed
    // Completed, but the input ended early (cut or damaged): converted as far as it went.
    bool InputEndedEarly = false;
    int64_t InputEndUs = -1; // how far the input went
    std::string Warning;     // the engine's words for it
    // The output was read back after the conversion and matched.
    bool Verified = false;
    std::string VerifyProblem; // fsVerifyFailed: what did not match
    // A dry run's estimates for a file that could be added; -1: not known.
    int64_t EstimatedBytes = -1;
    double EstimatedSeconds = -1;
};

// A dry run's totals: every file that could be added, at the request's jobs.
struct TDryRunTotals {
    int64_t EstimatedBytes = 0;
    double EstimatedSeconds = -1; // -1: some file's length is not known
    int64_t FreeBytes = -1;       // of the output folder's disk; -1: not known
    bool Fits() const { return FreeBytes < 0 || EstimatedBytes <= FreeBytes; }
};

// One progress report of a running file.
struct TProgressState {
    int File = 0; // position in the request's file list
    int FileCount = 1;
    std::string Source;
    int64_t PositionUs = 0;
    int64_t LengthUs = -1;        // -1: unknown
    int FramesPerSecond = -1;     // -1: no video output
    double Speed = -1;            // media time per wall-clock time; negative: unknown
    double BatchSecondsLeft = -1; // the whole batch's time left; negative: unknown
};

// Receives the news of a batch on the thread that runs it.
class IBatchObserver {
public:
    virtual ~IBatchObserver() = default;
    virtual void Progress(const TProgressState& state) = 0;
    virtual void FileEnded(int file, const TFileResult& result) = 0;
};

} // namespace kx::cli

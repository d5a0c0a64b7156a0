// Writing an output file without losing anything of the user's: nothing on
// disk changes until the task starts converting; the run then writes a hidden
// work file beside the output, which takes the output's name only when the
// run keeps it (completed or stopped) and is removed when the run fails. A
// stopped run never replaces a file: its partial output then takes the first
// free "(New_n)" name instead.
#pragma once

#include <string>

namespace kx {

struct TOutputFile;

// Why an output that is one of the task's own inputs is refused.
inline constexpr const char* OutputIsInput = "the output file is an input of the task";
// Appended to a failed task's error text when its incomplete output was removed.
inline constexpr const char* IncompleteOutputRemoved = " (the incomplete output was removed)";

// Add time: empty when `fileName` can be written, else the name, ": " and
// the reason. An existing file is not changed; for a missing one an empty
// file is created and removed again, so that every reason the system has
// (no such folder, permission, read-only, name too long) shows now.
std::string OutputCreationError(const std::string& fileName);

// The work file's name for an output at `path` when this process writes it
// once (engine/WorkFiles.h).
std::string FirstWorkName(const std::string& path);

// At the start of the run: removes the stale work files of the output, creates
// the work file and opens the output's byte
// stream on it (the context's URL becomes the work file's, for muxers that
// reopen their output). Devices and other targets that are not regular files,
// URLs of other protocols and outputs whose folder cannot take a new file are
// written in place. 0 or a library error code.
int OpenOutputForWriting(TOutputFile& output);

struct TOutputClosing {
    int Error = 0;        // 0, or the library error of the last writes, the close or the rename
    bool Removed = false; // the work file of a run that did not keep it was removed
    std::string KeptAs;   // a stopped run's partial output kept beside a file of its name
};

// How a run ends for its output.
enum TOutputEnd {
    oeDiscard,  // failed: the work file goes
    oeComplete, // the work file takes the output's name, replacing a file of that name
    oeStopped,  // kept, but beside a file of the output's name, never in its place
};

// After the run: flushes and closes the byte stream. Unless discarded and
// when no error came, the work file takes the output's name, or with
// oeStopped the first free "(New_n)" name when a file has the output's name
// (KeptAs says which); an empty one is removed instead. Otherwise it is removed.
TOutputClosing CloseOutputForWriting(TOutputFile& output, TOutputEnd end);

} // namespace kx

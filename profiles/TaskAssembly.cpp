#include "profiles/TaskAssembly.h"

#include <algorithm>

#include "media/FFmpegLoader.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "profiles/ContainerFit.h"
#include "profiles/OutputRecords.h"

namespace kx {
namespace {

// Sorts the files set aside into the order of `given` (the batch takes its
// files from the last, so those found while adding come in reverse).
void InGivenOrder(std::vector<TSkippedFile>& skipped, const std::vector<std::string>& given) {
    auto position = [&given](const TSkippedFile& file) {
        return std::find(given.begin(), given.end(), file.Name) - given.begin();
    };
    std::stable_sort(
        skipped.begin(), skipped.end(),
        [&](const TSkippedFile& a, const TSkippedFile& b) { return position(a) < position(b); });
}

std::string FormatColumn(const std::string& path) {
    const std::string ext = ExtractFileExt(path);
    return UpperCase(ext.empty() ? ext : ext.substr(1));
}

} // namespace

TTaskAssembly::TTaskAssembly(TChosenOptions& chosen, TTaskSlots& slots, ITaskEngine& engine,
                             ISourceProber& prober, IAddHost& host)
    : chosen_(chosen), slots_(slots), engine_(engine), prober_(prober), host_(host) {}

void TTaskAssembly::LogFramed(const std::string& text) {
    host_.AddLine("");
    host_.AddLine(text);
    host_.AddLine("");
}

bool TTaskAssembly::EnsureLibraries() {
    if (engine_.LibrariesLoaded() || engine_.LoadLibraries(LibraryFolder()))
        return true;
    host_.AddLine(engine_.LastErrorText());
    return false;
}

// The table has 501 slots; once all are used or retired an add is refused
// before anything reaches the engine.
bool TTaskAssembly::EnsureFreeSlot() {
    if (slots_.FirstFree() >= 0)
        return true;
    host_.ShowMessage(HintMessage(msg::QueueFull));
    return false;
}

bool TTaskAssembly::ProbeSource() {
    if (prober_.Open(chosen_.SourceFile))
        return true;
    if (prober_.Cancelled())
        return false; // the user ended the add: nothing to tell
    LogFramed(logtext::OpenFailed + prober_.LastError());
    host_.ShowMessage(HintMessage(msg::UnknownMediaFile + chosen_.SourceFile));
    return false;
}

TOutputOptions TTaskAssembly::MakeOutput(const std::string& fileName, bool clipDuration) {
    TOutputOptions output = MakeOutputOptions(chosen_, fileName, clipDuration);
    FitKeptFrameSize(output, prober_.VideoSize(), OutputVideoEncoder(output));
    FitAudioEncoderToContainer(output);
    return output;
}

int TTaskAssembly::StoreJob(const TInputOptions& input, const TOutputOptions& output) {
    const int slot = slots_.Store(input, output);
    if (slot >= 0) {
        TQueueRow row;
        row.SourceFile = chosen_.SourceFile;
        row.SourceFormat = FormatColumn(chosen_.SourceFile);
        row.TargetFormat = FormatColumn(output.FileName);
        row.Profile = chosen_.ChosenProfile;
        row.Video = !output.VideoDisabled;
        host_.AppendRow(row);
    }
    return slot;
}

std::string TTaskAssembly::AddTimeName(const std::string& proposed) {
    TBatchInputs inputs = InputsOf(slots_);
    inputs.Add(chosen_.SourceFile);
    const std::string name =
        AddTimeOutputName(proposed, host_.ExistingFileChoice(), OutputFileExists, inputs);
    if (inputs.Contains(proposed))
        LogFramed(logtext::OutputWasInput + name);
    return name;
}

int TTaskAssembly::AddOneFile() {
    host_.PrepareClipOption(true);
    ResetChosenOptions(chosen_);
    if (!EnsureLibraries() || !EnsureFreeSlot())
        return 0;
    std::string path;
    if (!host_.ChooseFile(path) || !WideFileExists(path))
        return 0;
    chosen_.SourceFile = path;
    if (!host_.RunChooser())
        return 0;
    TInputOptions input = MakeInputOptions(chosen_.SourceFile);
    input.StartTime = chosen_.ClipStart * 1000;
    if (!ProbeSource())
        return 0;
    const int task = engine_.AddTask(input.FileName, &input);
    if (task < 0) {
        LogFramed(logtext::AddTaskFailed + engine_.LastErrorText());
        return 0;
    }
    chosen_.OutputFile = AddTimeName(chosen_.OutputFile);
    TOutputOptions output = MakeOutput(chosen_.OutputFile, true);
    if (!engine_.SetOutputFile(task, output.FileName, &output)) {
        engine_.RemoveTask(task);
        LogFramed(logtext::SetOutputFailed + engine_.LastErrorText());
        return 0;
    }
    const int slot = StoreJob(input, output);
    host_.RenumberRows();
    // The new row is the one of its slot, also when rows and engine tasks are
    // out of step (after a batch run or a failed output of a batch add).
    host_.SelectRow(slot);
    LogFramed(logtext::Stored);
    host_.FileAdded();
    return 1;
}

int TTaskAssembly::AddSeveralFiles() {
    host_.PrepareClipOption(false);
    ResetChosenOptions(chosen_);
    if (!EnsureLibraries() || !EnsureFreeSlot())
        return 0;
    std::vector<std::string> files;
    if (!host_.ChooseFiles(files) || files.empty())
        return 0;
    // What cannot be added is set aside before the chooser runs, so that a
    // list with nothing left asks nothing.
    const std::vector<std::string> given = files;
    std::vector<TSkippedFile> skipped;
    std::vector<std::string> addable;
    for (const std::string& file : files) {
        if (std::string why = WhyNotAddable(file); !why.empty())
            skipped.push_back({file, std::move(why)});
        else
            addable.push_back(file);
    }
    files = std::move(addable);
    if (files.empty()) {
        host_.FilesSkipped(skipped);
        return 0;
    }
    // A batch has no one source: the options window shows an empty source
    // line and reads no duration (not the previous add's file).
    chosen_.SourceFile.clear();
    if (!host_.RunChooser())
        return 0;
    int stored = 0;
    for (auto it = files.rbegin(); it != files.rend() && !host_.AddCancelled(); ++it)
        if (!AddBatchFile(*it, stored, skipped))
            break;
    host_.RenumberRows();
    if (host_.RowCount() > 0)
        host_.SelectRow(host_.RowCount() - 1);
    if (stored > 0)
        host_.FileAdded();
    InGivenOrder(skipped, given);
    host_.FilesSkipped(skipped);
    return stored;
}

// A file that went away since the list was made, or that the engine cannot
// open, is set aside and the batch goes on; a full table ends it.
bool TTaskAssembly::AddBatchFile(const std::string& file, int& stored,
                                 std::vector<TSkippedFile>& skipped) {
    if (std::string why = WhyNotAddable(file); !why.empty()) {
        skipped.push_back({file, std::move(why)});
        return true;
    }
    chosen_.SourceFile = file;
    TInputOptions input = MakeInputOptions(file);
    if (!ProbeSource())
        return true;
    if (!EnsureFreeSlot())
        return false;
    const int task = engine_.AddTask(input.FileName, &input);
    if (task < 0) {
        const std::string error = engine_.LastErrorText();
        LogFramed(logtext::AddTaskFailed + error);
        // The engine's text starts with the file's name, which the message shows already.
        const std::string named = file + ": ";
        skipped.push_back(
            {file, msg::SkippedOpenFailed +
                       (error.rfind(named, 0) == 0 ? error.substr(named.size()) : error)});
        return true;
    }
    const std::string proposed =
        WideIncludeTrailingBackslash(host_.OutputFolder()) +
        ChangeFileExt(WideExtractFileName(file), ExtractFileExt(chosen_.OutputFile));
    TOutputOptions output = MakeOutput(AddTimeName(proposed), false);
    input.StartTime = chosen_.ClipStart;
    if (!engine_.SetOutputFile(task, output.FileName, &output)) {
        // Stored all the same: the rebuild at the start of the batch tries again.
        engine_.RemoveTask(task);
        LogFramed(logtext::SetOutputFailed + engine_.LastErrorText());
    }
    if (StoreJob(input, output) >= 0) {
        LogFramed(logtext::Stored);
        ++stored;
    }
    return true;
}

} // namespace kx

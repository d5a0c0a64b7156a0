// What task assembly needs of the engine component, its prober and the main
// window. The windows program and the command-line program implement the
// window side; the engine side wraps the engine component.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/FFmpegRecords.h"
#include "profiles/FrameSizeFit.h"
#include "profiles/OutputNaming.h"
#include "profiles/SkippedFiles.h"
#include "profiles/UserMessage.h"

namespace kx {

class ITaskEngine {
public:
    virtual ~ITaskEngine() = default;
    virtual bool LibrariesLoaded() = 0;
    virtual bool LoadLibraries(const std::string& folder) = 0;
    virtual std::string LastErrorText() const = 0;
    // Index of the new task, -1 on failure (reason in LastErrorText).
    virtual int AddTask(const std::string& fileName, TInputOptions* options) = 0;
    virtual bool SetOutputFile(int task, const std::string& fileName, TOutputOptions* options) = 0;
    virtual void RemoveTask(int task) = 0;
    virtual void ClearTasks() = 0;
    virtual int TaskCount() const = 0;
};

// Runs `work` off the calling thread and returns true once it has ended, or
// false once the user has cancelled the add meanwhile: `work` then runs on
// alone, so it must own everything it uses.
using TRunAside = std::function<bool(const std::function<void()>& work)>;

// The engine's prober as the add commands use it.
class ISourceProber {
public:
    virtual ~ISourceProber() = default;
    virtual bool Open(const std::string& fileName) = 0;
    // The last Open was cancelled by the user (nothing to tell about the file).
    virtual bool Cancelled() const { return false; }
    virtual std::string LastError() const = 0;
    // The first video stream's frame size of the open file; 0 x 0 without one.
    virtual TFrameSize VideoSize() = 0;
};

// The main window's diagnostic log: a list of lines that is not displayed.
class IDiagnosticLog {
public:
    virtual ~IDiagnosticLog() = default;
    virtual void AddLine(const std::string& line) = 0;
    virtual void Clear() = 0;
};

// One row of the conversion list as an add appends it.
struct TQueueRow {
    std::string SourceFile;
    std::string SourceFormat; // source extension without its dot, upper case
    std::string TargetFormat; // output's last extension without its dot, upper case
    std::string CurrentTime = "0";
    std::string Progress; // empty when added
    std::string State = "准备";
    int Profile = -1;   // the profile chosen for it
    bool Video = false; // its output has pictures
};

// The window side of the add commands.
class IAddHost : public IDiagnosticLog {
public:
    virtual std::string OutputFolder() = 0;
    virtual TExistingFileChoice ExistingFileChoice() = 0;
    // The open-file dialogs; false when cancelled.
    virtual bool ChooseFile(std::string& path) = 0;
    virtual bool ChooseFiles(std::vector<std::string>& paths) = 0;
    // Unticks the options window's clip option and enables or disables it.
    virtual void PrepareClipOption(bool enabled) = 0;
    // Runs the chooser modally (the options window runs from it); false when
    // its result is "2" (cancelled).
    virtual bool RunChooser() = 0;
    virtual void AppendRow(const TQueueRow& row) = 0;
    virtual int RowCount() = 0;
    virtual void RenumberRows() = 0;
    // Selects a row with the focus mark and focuses the list.
    virtual void SelectRow(int row) = 0;
    // Brings the list buttons and the toolbar into the state for an added file.
    virtual void FileAdded() = 0;
    virtual void ShowMessage(const TUserMessage& message) = 0;
    // The files an add of several files set aside (missing, folders, ...),
    // in the order ChooseFiles gave them; the others were added. Called once
    // at the end of every add that got past the chooser (then perhaps with
    // none), and when nothing could be added at all. The windows tell the
    // user; a host that reports each file itself ignores it.
    virtual void FilesSkipped(const std::vector<TSkippedFile>& skipped) { (void)skipped; }
    // The user ended an add of several files: no further file is added, the
    // ones added so far stay. Asked before each file.
    virtual bool AddCancelled() { return false; }
    // Runs a file's read (see TRunAside). The windows run it on a thread of
    // its own while their event loop goes on, with "取消" once it takes a
    // while; the default runs it in place.
    virtual bool RunAside(const std::function<void()>& work) {
        work();
        return true;
    }
};

} // namespace kx

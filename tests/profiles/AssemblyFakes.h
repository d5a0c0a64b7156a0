// Stand-ins for the engine component, its prober and the main window, so that
// the add commands and the rebuild can be followed step by step.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "profiles/AssemblyPorts.h"

namespace kx::test {

// Keeps tasks in a vector whose position is the task number. The public sets and flags make
// loading, adding or setting an output fail, and each failure leaves text for LastErrorText.
class FakeEngine : public ITaskEngine {
public:
    struct Task {
        std::string File;
        TInputOptions Input;
        std::string OutputArgument;
        TOutputOptions Output;
        bool HasOutput = false;
    };

    // LibrariesLoaded reports this value; LoadLibraries replaces it with loadSucceeds.
    bool loaded = true;
    bool loadSucceeds = true;
    std::set<std::string> failAddTask;   // input files AddTask refuses
    std::set<std::string> failSetOutput; // output files SetOutputFile refuses
    std::vector<Task> tasks;
    std::vector<int> removed; // indices given to RemoveTask, in order
    int clears = 0;

    bool LibrariesLoaded() override { return loaded; }
    // The path is ignored. A successful load leaves any earlier error text in place.
    bool LoadLibraries(const std::string&) override {
        loaded = loadSucceeds;
        if (!loaded)
            lastError_ = "libavcodec.so.59: cannot open shared object file";
        return loaded;
    }
    std::string LastErrorText() const override { return lastError_; }
    // Returns the new task's index (size − 1), or -1 without adding anything for names in
    // failAddTask. Null options are stored as a default TInputOptions.
    int AddTask(const std::string& fileName, TInputOptions* options) override {
        if (failAddTask.count(fileName)) {
            lastError_ = fileName + ": Invalid data found when processing input";
            return -1;
        }
        tasks.push_back(Task{fileName, options ? *options : TInputOptions{}, {}, {}, false});
        return static_cast<int>(tasks.size()) - 1;
    }
    // The task must be an existing index, since at() throws otherwise, and options is
    // dereferenced. A refused name leaves the task without an output.
    bool SetOutputFile(int task, const std::string& fileName, TOutputOptions* options) override {
        if (failSetOutput.count(fileName)) {
            lastError_ = "Unknown encoder 'bogus'";
            return false;
        }
        Task& t = tasks.at(static_cast<size_t>(task));
        t.OutputArgument = fileName;
        t.Output = *options;
        t.HasOutput = true;
        return true;
    }
    // Erasing moves every later task down one index, and the removed index is recorded in call
    // order.
    void RemoveTask(int task) override {
        removed.push_back(task);
        tasks.erase(tasks.begin() + task);
    }
    void ClearTasks() override {
        ++clears;
        tasks.clear();
    }
    int TaskCount() const override { return static_cast<int>(tasks.size()); }

private:
    std::string lastError_;
};

// Records every name given to Open. VideoSize answers for the last opened name even when that open
// failed.
class FakeProber : public ISourceProber {
public:
    std::set<std::string> unreadable;
    std::map<std::string, TFrameSize> sizes; // default 640 x 480
    std::vector<std::string> opened;

    bool Open(const std::string& fileName) override {
        opened.push_back(fileName);
        current_ = fileName;
        if (unreadable.count(fileName)) {
            lastError_ = fileName + ": Invalid data found when processing input";
            return false;
        }
        return true;
    }
    std::string LastError() const override { return lastError_; }
    TFrameSize VideoSize() override {
        const auto it = sizes.find(current_);
        // Files without an entry in sizes report 640 x 480.
        return it == sizes.end() ? TFrameSize{640, 480} : it->second;
    }

private:
    std::string current_;
    std::string lastError_;
};

// Records log lines, queue rows, messages, skipped-file reports and call counters. The dialog
// answers come from the public fields.
class FakeHost : public IAddHost {
public:
    std::string outputFolder;
    TExistingFileChoice choice = efNewName;
    std::string fileToChoose; // empty: the dialog is cancelled
    std::vector<std::string> filesToChoose;
    std::function<bool()> chooser; // runs the catalogue and options steps
    std::vector<TQueueRow> rows;
    std::vector<std::string> log;
    std::vector<TUserMessage> messages;
    int selectedRow = -1;
    int renumbers = 0;
    int logClears = 0;
    int added = 0;
    bool clipEnabled = true;
    int chooserRuns = 0;

    void AddLine(const std::string& line) override { log.push_back(line); }
    void Clear() override {
        ++logClears;
        log.clear();
    }
    std::string OutputFolder() override { return outputFolder; }
    TExistingFileChoice ExistingFileChoice() override { return choice; }
    // An empty fileToChoose makes the dialog report cancel; ChooseFiles does the same with an
    // empty list.
    bool ChooseFile(std::string& path) override {
        path = fileToChoose;
        return !path.empty();
    }
    bool ChooseFiles(std::vector<std::string>& paths) override {
        paths = filesToChoose;
        return !paths.empty();
    }
    std::function<void(bool)> onPrepareClip;
    // Stores the flag first, then forwards it to onPrepareClip if set; the fixture routes it to
    // the options model.
    void PrepareClipOption(bool enabled) override {
        clipEnabled = enabled;
        if (onPrepareClip)
            onPrepareClip(enabled);
    }
    // Counts the run even when no chooser is set; in that case the result is false.
    bool RunChooser() override {
        ++chooserRuns;
        return chooser && chooser();
    }
    void AppendRow(const TQueueRow& row) override { rows.push_back(row); }
    int RowCount() override { return static_cast<int>(rows.size()); }
    // Only counts calls; the stored rows are not changed.
    void RenumberRows() override { ++renumbers; }
    void SelectRow(int row) override { selectedRow = row; }
    void FileAdded() override { ++added; }
    void ShowMessage(const TUserMessage& message) override { messages.push_back(message); }
    std::vector<std::vector<TSkippedFile>> skippedReports; // one per FilesSkipped call
    void FilesSkipped(const std::vector<TSkippedFile>& skipped) override {
        skippedReports.push_back(skipped);
    }

    // The log lines that are not empty, in order.
    std::vector<std::string> LogTexts() const {
        // Skips empty entries, keeping the order of the rest.
        std::vector<std::string> texts;
        for (const std::string& line : log)
            if (!line.empty())
                texts.push_back(line);
        return texts;
    }
};

} // namespace kx::test

// The converter's side of task assembly: it stands where the main window and
// its dialogs stand, answering the add command with the file being converted
// and running the options step from the request instead of the windows.
#pragma once

#include <string>
#include <vector>

#include "app/cli/BatchRecords.h"
#include "profiles/AssemblyPorts.h"
#include "profiles/OptionsModel.h"

namespace kx::cli {

class TBatchHost : public IAddHost {
  public:
    TBatchHost(const TConvertRequest& request, TOptionsModel& model)
        : request_(request), model_(model) {}

    // The next add works on `file`; what an earlier add said is forgotten.
    void BeginFile(const std::string& file);
    // Why the last add stored nothing: its messages and log lines.
    std::string FailureText() const;
    // Log lines go to standard error as well.
    void SetEcho(bool echo) { echo_ = echo; }

    void AddLine(const std::string& line) override;
    void Clear() override {}
    std::string OutputFolder() override { return request_.OutputFolder; }
    TExistingFileChoice ExistingFileChoice() override { return request_.ExistingFile; }
    bool ChooseFile(std::string& path) override;
    bool ChooseFiles(std::vector<std::string>& paths) override;
    void PrepareClipOption(bool enabled) override { model_.PrepareClipOption(enabled); }
    bool RunChooser() override;
    void AppendRow(const TQueueRow&) override { ++rows_; }
    int RowCount() override { return rows_; }
    void RenumberRows() override {}
    void SelectRow(int) override {}
    void FileAdded() override {}
    void ShowMessage(const TUserMessage& message) override { messages_.push_back(message.Text); }

  private:
    const TConvertRequest& request_;
    TOptionsModel& model_;
    std::string file_;
    int rows_ = 0;
    bool echo_ = false;
    std::vector<std::string> messages_; // what the current add told the user
    std::vector<std::string> logLines_; // what it wrote to the diagnostic log
};

// The engine's task operations, remembering the output name each task got.
class TRecordingTasks : public ITaskEngine {
  public:
    explicit TRecordingTasks(ITaskEngine& engine) : engine_(engine) {}

    // The output name of an engine task; empty when it has none.
    std::string OutputOf(int task) const;

    bool LibrariesLoaded() override { return engine_.LibrariesLoaded(); }
    bool LoadLibraries(const std::string& folder) override { return engine_.LoadLibraries(folder); }
    std::string LastErrorText() const override { return engine_.LastErrorText(); }
    int AddTask(const std::string& fileName, TInputOptions* options) override;
    bool SetOutputFile(int task, const std::string& fileName, TOutputOptions* options) override;
    void RemoveTask(int task) override;
    void ClearTasks() override;
    int TaskCount() const override { return engine_.TaskCount(); }

  private:
    ITaskEngine& engine_;
    std::vector<std::string> outputs_; // by task index
};

} // namespace kx::cli

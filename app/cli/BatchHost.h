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
    // The queue keeps the rows: these are not called.
    void AppendRow(const TQueueRow&) override {}
    int RowCount() override { return 0; }
    void RenumberRows() override {}
    void SelectRow(int) override {}
    void FileAdded() override {}
    void ShowMessage(const TUserMessage& message) override { messages_.push_back(message.Text); }

private:
    const TConvertRequest& request_;
    TOptionsModel& model_;
    std::string file_;
    bool echo_ = false;
    std::vector<std::string> messages_; // what the current add told the user
    std::vector<std::string> logLines_; // what it wrote to the diagnostic log
};

} // namespace kx::cli

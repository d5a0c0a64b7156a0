// Inside the queue: the front end's add host with the list's part taken over
// by the queue, which keeps the rows itself.
#pragma once

#include "app/queue/BatchQueue.h"

namespace kx {

// Passes every IAddHost call on to the front end's host except the three row calls. Those go to
// the queue, so task assembly appends its rows to the queue's own list.
class TBatchQueue::TAddHost : public IAddHost {
public:
    TAddHost(TBatchQueue& queue, IAddHost& host) : queue_(queue), host_(host) {}

    void AddLine(const std::string& line) override { host_.AddLine(line); }
    void Clear() override { host_.Clear(); }
    std::string OutputFolder() override { return host_.OutputFolder(); }
    TExistingFileChoice ExistingFileChoice() override { return host_.ExistingFileChoice(); }
    bool ChooseFile(std::string& path) override { return host_.ChooseFile(path); }
    bool ChooseFiles(std::vector<std::string>& paths) override { return host_.ChooseFiles(paths); }
    void PrepareClipOption(bool enabled) override { host_.PrepareClipOption(enabled); }
    bool RunChooser() override { return host_.RunChooser(); }
    void ShowMessage(const TUserMessage& message) override { host_.ShowMessage(message); }
    void FilesSkipped(const std::vector<TSkippedFile>& skipped) override {
        host_.FilesSkipped(skipped);
    }
    bool AddCancelled() override { return host_.AddCancelled(); }
    // This is also what TBatchQueue::Add hands to the prober, so files are read wherever the host
    // runs its side work.
    bool RunAside(const std::function<void()>& work) override { return host_.RunAside(work); }
    void SelectRow(int row) override { host_.SelectRow(row); }
    void FileAdded() override { host_.FileAdded(); }

    // Reaches the queue's private AppendRow, which gives the row a new id and tells the observers;
    // the front end's host never sees this call.
    void AppendRow(const TQueueRow& row) override { queue_.AppendRow(row); }
    int RowCount() override { return queue_.RowCount(); }
    void RenumberRows() override {} // rows are numbered by their index

private:
    // Both are references: the wrapper lives only during one add command in TBatchQueue::Add.
    TBatchQueue& queue_;
    IAddHost& host_;
};

} // namespace kx

// The queue with a host that adds generated clips with a profile's defaults,
// and an observer that keeps what the queue told.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/queue/BatchQueue.h"
#include "platform/MainThread.h"
#include "profiles/OptionsModel.h"
#include "support/TestEnv.h"

namespace kx::test {

class QueueHost : public IAddHost {
public:
    QueueHost(TChosenOptions& chosen, std::string outputFolder);

    std::vector<std::string> files; // what the open dialogs return
    int profile = 300;
    // Runs after the options window is filled, before "确定".
    std::function<void(TOptionsModel&)> adjust;
    // Runs after "确定", before the job is made from the chosen options.
    std::function<void(TChosenOptions&)> accepted;
    std::vector<std::string> log;
    std::vector<std::string> messages;
    int selected = -1;

    void AddLine(const std::string& line) override { log.push_back(line); }
    void Clear() override {}
    std::string OutputFolder() override { return outputFolder_; }
    TExistingFileChoice ExistingFileChoice() override { return efNewName; }
    bool ChooseFile(std::string& path) override;
    bool ChooseFiles(std::vector<std::string>& paths) override;
    void PrepareClipOption(bool enabled) override { model_.PrepareClipOption(enabled); }
    bool RunChooser() override;
    // The queue keeps the rows; these must never be called.
    void AppendRow(const TQueueRow&) override { ADD_FAILURE() << "AppendRow reached the host"; }
    int RowCount() override {
        ADD_FAILURE() << "RowCount reached the host";
        return 0;
    }
    void RenumberRows() override { ADD_FAILURE() << "RenumberRows reached the host"; }
    void SelectRow(int row) override { selected = row; }
    void FileAdded() override {}
    void ShowMessage(const TUserMessage& message) override { messages.push_back(message.Text); }

private:
    std::string outputFolder_;
    TOptionsModel model_;
};

// Everything the queue told, as short texts, and the rows' progress.
class QueueRecorder : public IQueueObserver {
public:
    explicit QueueRecorder(const TBatchQueue& queue) : queue_(queue) {}

    std::vector<std::string> events;             // "added 0", "removed 1", "moved 2>1", "cleared"
    std::vector<std::vector<int>> progressOfRow; // percents reported, by row
    std::vector<std::string> ends;               // "row:completed|failed|stopped"
    int batchEnds = 0;
    bool stopped = false;
    int mostConverting = 0; // the most rows "转换中..." at one time

    void Reset() {
        events.clear();
        progressOfRow.clear();
        ends.clear();
        batchEnds = 0;
        stopped = false;
        mostConverting = 0;
    }

    void RowAdded(int row) override { events.push_back("added " + std::to_string(row)); }
    void RowRemoved(int row) override { events.push_back("removed " + std::to_string(row)); }
    void RowMoved(int from, int to) override {
        events.push_back("moved " + std::to_string(from) + ">" + std::to_string(to));
    }
    void RowsCleared() override { events.push_back("cleared"); }
    void RowChanged(int row, bool progress) override;
    void RowEnded(int row, const TTerminateInfo& info) override;
    void BatchEnded(bool wasStopped) override {
        ++batchEnds;
        stopped = wasStopped;
    }

private:
    const TBatchQueue& queue_;
};

// A main thread for the queue's reports, as kestrix-cli has one.
class DispatcherScope {
public:
    DispatcherScope() { InstallMainThreadDispatcher(&dispatcher); }
    ~DispatcherScope() {
        dispatcher.Abort();
        InstallMainThreadDispatcher(nullptr);
    }
    TQueueDispatcher dispatcher;
};

// KESTRIX_APP_DIR pointed at a folder made for it, for the life of the
// object: the settings files the queue keeps (speeds.ini) stay private.
class AppDirScope {
public:
    explicit AppDirScope(const std::string& folder);
    ~AppDirScope();
    AppDirScope(const AppDirScope&) = delete;
    AppDirScope& operator=(const AppDirScope&) = delete;

private:
    std::optional<std::string> saved_;
};

// The queue over generated clips in a private folder.
class QueueFixture : public ::testing::Test {
protected:
    QueueFixture();
    ~QueueFixture() override;

    // A clip of `seconds` in the source folder.
    std::string Clip(const std::string& name, double seconds = 1.0);
    // Adds each file with the host's profile; every add must succeed.
    void AddFiles(const std::vector<std::string>& files);
    std::vector<std::string> SourcesOfRows() const;
    std::vector<std::string> SourcesOfSlots() const;
    std::vector<std::string> States() const;
    TBatchSettings Settings(int simultaneous) const;
    // Runs the main thread until the batch ends, or `until` holds (checked
    // after every report); false when neither happened within `timeoutMs`.
    bool Pump(const std::function<bool()>& until = {}, int timeoutMs = 60000);

    TempDir dir;
    std::string out = dir.File("out");
    AppDirScope appDir{dir.File("app")};
    DispatcherScope mainThread;
    TBatchQueue queue;
    QueueHost host{queue.Chosen(), out};
    QueueRecorder recorder{queue};
};

} // namespace kx::test

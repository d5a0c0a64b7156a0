// The add commands (one file, several files), the rebuild of the engine tasks
// from the stored jobs at the start of a batch, and remove and clear of jobs.
#pragma once

#include <string>
#include <vector>

#include "profiles/AssemblyPorts.h"
#include "profiles/ChosenOptions.h"
#include "profiles/TaskSlots.h"

namespace kx {

// The diagnostic log texts of the add commands.
namespace logtext {
inline constexpr const char* OpenFailed = "***文件打开失败 ";
inline constexpr const char* AddTaskFailed = "***打开文件失败: ";
inline constexpr const char* SetOutputFailed = "***不能进行正常转换: ";
inline constexpr const char* Stored = "装入成功.";
// An output name that is an input of the batch was replaced by a numbered one.
inline constexpr const char* OutputWasInput = "***输出文件是本批的输入文件, 改用新文件名: ";
} // namespace logtext

class TTaskAssembly {
public:
    TTaskAssembly(TChosenOptions& chosen, TTaskSlots& slots, ITaskEngine& engine,
                  ISourceProber& prober, IAddHost& host);

    // Add one file ("添加一个视频文件"); the number of jobs stored (0 or 1).
    int AddOneFile();
    // Add several files ("添加多个视频文件"), taken from the last to the first;
    // the number of jobs stored. Files that cannot be added (missing, folders,
    // not regular, unreadable, refused by the engine) are skipped and handed
    // to the host's FilesSkipped at the end; the others are added.
    int AddSeveralFiles();

private:
    bool EnsureLibraries();
    bool EnsureFreeSlot();
    bool ProbeSource();
    TOutputOptions MakeOutput(const std::string& fileName, bool clipDuration);
    int StoreJob(const TInputOptions& input, const TOutputOptions& output);
    void LogFramed(const std::string& text);
    // One file of a batch: false when the batch stops here (the table is
    // full); a file that cannot be added is set aside in `skipped`.
    bool AddBatchFile(const std::string& file, int& stored, std::vector<TSkippedFile>& skipped);
    // The add-time name of `proposed`; never one of the batch's inputs.
    std::string AddTimeName(const std::string& proposed);

    TChosenOptions& chosen_;
    TTaskSlots& slots_;
    ITaskEngine& engine_;
    ISourceProber& prober_;
    IAddHost& host_;
};

// The input files of the stored jobs.
TBatchInputs InputsOf(const TTaskSlots& slots);

// The result of rebuilding the engine tasks from the stored jobs.
struct TRebuildResult {
    // Engine task index -> list row. Rows whose job could not become a task
    // have no task, so the two can differ.
    std::vector<int> RowOfTask;
    // One terminate record per such row (Task = its row, Failed, the reason);
    // the window passes them to its end-of-task handling.
    std::vector<TTerminateInfo> Failures;

    // The row of an engine task index; -1 (the end of the batch) stays -1.
    int RowForTask(int task) const;
};

// At the start of a batch: creates the output folder, clears the engine's
// tasks and makes one task per full slot in slot order, with the output name
// decided by the start-time naming rule.
TRebuildResult RebuildTasks(ITaskEngine& engine, const TTaskSlots& slots,
                            const std::string& outputFolder, TExistingFileChoice choice,
                            IDiagnosticLog& log);

// Remove of a list row's job: the slot is retired, and the engine task an add
// made for the row goes with it (`task`, found through the caller's map from
// rows to tasks; -1 when the row has none, for example after a batch). A row
// index is never taken for a task index: rows and tasks fall out of step.
void RemoveJob(ITaskEngine& engine, TTaskSlots& slots, int row, int task);
// Clear of the list: chosen options reset, engine tasks and slots freed.
void ClearJobs(ITaskEngine& engine, TTaskSlots& slots, TChosenOptions& chosen);

} // namespace kx

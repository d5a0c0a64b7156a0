// The conversion queue: the list rows and the job table behind them, and the
// batch that converts them. Shared by the windows program and kestrix-cli;
// links no window toolkit.
//
// How a front end uses it
// -----------------------
//   TBatchQueue queue;                 // owns the engine, the 501 job slots and the rows
//   queue.AddObserver(&myObserver);    // list model, buttons, command-line printer ...
//
//   Adding: the add commands run task assembly through the front end's IAddHost
//   (open dialogs, chooser + options window on queue.Chosen(), message boxes,
//   the diagnostic log, the output folder and existing-file choice):
//       queue.AddOneFile(host);  queue.AddSeveralFiles(host);
//   The queue keeps the rows itself: the host's AppendRow, RowCount and
//   RenumberRows are not called (rows are numbered by their index from 1);
//   SelectRow, FileAdded, ShowMessage and the log lines reach the host.
//
//   Editing: Remove(row), Clear(), MoveUp(row), MoveDown(row) keep the job table
//   in step with the rows. MoveUp/MoveDown return the moved row's new index
//   (select it), or -1 when nothing moved. Adding and editing are refused
//   during a batch.
//
//   Batch: Start(settings) rebuilds every engine task from the stored jobs
//   (output folder made, existing-file naming applied) and starts
//   settings.SimultaneousFiles of them; Pause() holds every running task and
//   every task started later; Resume(); Stop() stops the tasks and waits
//   (ask the user first; call it only while Phase() is bpRunning or bpPaused,
//   and look at Phase() again after the question, the batch may have ended).
//   "转换" is Start() in bpIdle and Resume() in bpPaused.
//
//   News: every event reaches the observers on the main thread. Install the
//   platform's main-thread dispatcher (platform/MainThread.h) before a batch
//   starts; it is required: the engine's worker threads hand their reports to
//   it, and the queue's data is touched on the main thread only. A program
//   without a toolkit loop installs a TQueueDispatcher and pumps it
//   (WaitAndProcess) until Phase() is bpIdle again. Commands are called on the
//   main thread; their own events arrive before they return (Stop() pumps the
//   dispatcher, so rows' ends, PhaseChanged(bpIdle) and BatchEnded arrive
//   inside it). A command that does not fit the phase does nothing, so a click
//   that re-enters through the pumping is harmless. Events come after the
//   change: Row(i) already shows the new data (a list model keeps its own copy
//   of the rows if its toolkit needs the old count inside an insert or remove).
//
//   Display: "序号" is the row index + 1; "状态" is RowStateText(row.State);
//   "当前时间" is CurrentTimeText(row); "转换进度" is row.Percent (empty cell
//   while -1). A failed row keeps its reason in row.Message (tooltip, status bar).
//
//   Failures during a batch: RowEnded with info.Failed (show info.ErrorMessage;
//   the row is rsFailed with the message kept in its Message). A stored job
//   that cannot become a task at the start ends the same way, before any task runs.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/queue/BatchRow.h"
#include "app/queue/TimeLeft.h"
#include "engine/FFmpegRecords.h"
#include "profiles/AssemblyPorts.h"
#include "profiles/ChosenOptions.h"
#include "profiles/OutputNaming.h"
#include "profiles/TaskSlots.h"

namespace kx {

class TLearnedSpeeds;
class TProberSource;
class TTaskAssembly;

class TCustomFFmpegVCL;

enum TBatchPhase {
    bpIdle,     // no batch: "转换" starts one
    bpRunning,  // "暂停" and "停止" enabled
    bpPaused,   // "转换" resumes, "停止" enabled
    bpStopping, // a stop is under way: every batch control disabled
};

// What the queue tells its front ends. Every method has an empty default.
class IQueueObserver {
public:
    virtual ~IQueueObserver() = default;
    // The list's structure: a row appended at `row`, removed from `row`, moved
    // from `from` to `to` (the row that was at `to` is now at `from`), all gone.
    virtual void RowAdded(int /*row*/) {}
    virtual void RowRemoved(int /*row*/) {}
    virtual void RowMoved(int /*from*/, int /*to*/) {}
    virtual void RowsCleared() {}
    // A row's data changed. `progress`: the change came from a progress report
    // of the row's task (position, percent, speed); otherwise a state change.
    virtual void RowChanged(int /*row*/, bool /*progress*/) {}
    // The row's task ended (completed, failed, stopped or never started), or
    // its job could not become a task at the start (info.Failed). `info` is
    // the engine's report; info.Task is the engine's task index (-1 when the
    // job never became a task). The row's state is already set.
    virtual void RowEnded(int /*row*/, const TTerminateInfo& /*info*/) {}
    // The whole batch ended; `stopped` when the user stopped it. Carry out the
    // after-all action here (it runs after a stop too).
    virtual void BatchEnded(bool /*stopped*/) {}
    virtual void PhaseChanged(TBatchPhase /*phase*/) {}
};

struct TBatchSettings {
    std::string OutputFolder;
    TExistingFileChoice ExistingFile = efNewName;
    int SimultaneousFiles = 1;           // at least 1; at most the number of tasks
    TThreadPriority Priority = tpNormal; // of the engine's worker threads
    int CodecThreads = 0;                // per file; 0 shares the cores among the files
    IDiagnosticLog* Log = nullptr;       // the rebuild's log lines; none when null
};

class TBatchQueue {
public:
    TBatchQueue();
    ~TBatchQueue();
    TBatchQueue(const TBatchQueue&) = delete;
    TBatchQueue& operator=(const TBatchQueue&) = delete;

    void AddObserver(IQueueObserver* observer);
    void RemoveObserver(IQueueObserver* observer);

    // ---- the rows and the job table --------------------------------------------------------
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const TBatchRow& Row(int row) const { return rows_.at(static_cast<size_t>(row)); }
    const std::vector<TBatchRow>& Rows() const { return rows_; }
    // The row with this id, or -1.
    int RowOfId(int id) const;
    const TTaskSlots& Slots() const { return *slots_; }
    // The record the chooser and the options window fill for the next add.
    TChosenOptions& Chosen() { return chosen_; }
    // The engine component (its prober, its library loading).
    TCustomFFmpegVCL& Engine() { return *engine_; }

    // ---- commands (main thread) --------------------------------------------------------------
    // The add commands; the number of rows added.
    int AddOneFile(IAddHost& host);
    int AddSeveralFiles(IAddHost& host);
    // False (nothing changes) for a row out of range or during a batch.
    bool Remove(int row);
    // False during a batch.
    bool Clear();
    // The moved row's new index, or -1 when nothing moved (first / last row, a batch).
    int MoveUp(int row);
    int MoveDown(int row);

    TBatchPhase Phase() const { return phase_; }
    // Wall-clock seconds until the running batch ends, from the rows' measured
    // speeds and the speeds their profiles reached before; -1 when no batch
    // runs or a row's length is not known.
    double BatchSecondsLeft() const;
    // What the outputs of all rows will take on disk, estimated from their
    // options and their sources' lengths (SizeEstimate.h).
    int64_t EstimatedBatchBytes() const;
    int64_t EstimatedRowBytes(int row) const;
    // Before a batch: a row's converting time at its profile's learned speed,
    // and the whole list's with `jobs` rows at once; -1 when a length is not known.
    double EstimatedRowSeconds(int row) const;
    double EstimatedBatchSeconds(int jobs) const;
    // A running or paused row's time left at its measured speed (its
    // profile's learned speed before the first measure); -1 for other rows.
    double RowSecondsLeft(int row) const;
    // False (nothing happens) when a batch runs already, the list is empty or
    // no main-thread dispatcher is installed.
    bool Start(const TBatchSettings& settings);
    void Pause();
    void Resume();
    // Stops every task and waits for them, serving main-thread calls meanwhile;
    // the rows' ends and BatchEnded arrive before it returns.
    void Stop();

private:
    class TAddHost;
    class TTasks;
    struct TRun;

    void AppendRow(const TQueueRow& row);
    void SetState(int row, TRowState state);
    void SetPhase(TBatchPhase phase);
    void ReleaseFinishedRun();
    int Add(IAddHost& host, int (TTaskAssembly::*command)());
    void FailRow(int row, const TTerminateInfo& info);
    void OnProgress(const TProgressInfo& info);
    void OnTerminate(const TTerminateInfo& info);
    void EndTask(const TTerminateInfo& info);
    void EndBatch();
    void LearnSpeed(const TBatchRow& row, int task);
    // ---- QueueEstimates.cpp
    double SpeedOfRow(const TBatchRow& row) const;
    TRowWork RunWork(const TBatchRow& row) const;
    TRowWork WaitingWork(int row) const;
    int RowOfTask(int task) const;
    template <class F>
    void Notify(F&& event);

    std::unique_ptr<TCustomFFmpegVCL> engine_;
    std::unique_ptr<TTasks> tasks_; // the engine's task operations, remembering each task's output
    std::unique_ptr<TProberSource> prober_; // the engine's prober
    std::unique_ptr<TTaskSlots> slots_;
    std::unique_ptr<TLearnedSpeeds> speeds_;
    TChosenOptions chosen_;
    std::vector<TBatchRow> rows_; // row i belongs to slot i
    std::vector<IQueueObserver*> observers_;
    int nextId_ = 1;
    TBatchPhase phase_ = bpIdle;
    bool stopped_ = false;             // the user stopped this batch
    std::atomic<bool> closing_{false}; // the destructor runs: late engine reports are dropped
    std::vector<int> taskOfRow_; // engine task an add made for each row, -1 for none; idle only
    std::unique_ptr<TRun> run_;  // the running batch's task map and clocks
};

} // namespace kx

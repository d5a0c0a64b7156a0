// Turning the stored jobs into engine tasks at the start of a batch, and the
// job side of remove and clear.
#include <filesystem>
#include <system_error>

#include "platform/FileUtils.h"
#include "profiles/TaskAssembly.h"

namespace kx {
namespace {

// Records one row whose job could not become an engine task. The reason goes to the diagnostic log
// between blank lines. A terminate record joins result.Failures with Task set to the list row, not
// a task index, Completed false and Failed true.
void AddFailure(TRebuildResult& result, int row, const std::string& reason, IDiagnosticLog& log,
                const char* prefix) {
    log.AddLine("");
    log.AddLine(prefix + reason);
    log.AddLine("");
    TTerminateInfo failure;
    failure.Task = row;
    failure.Completed = false;
    failure.Failed = true;
    failure.ErrorMessage = reason;
    result.Failures.push_back(std::move(failure));
}

} // namespace

// Only full slots count, in slot order. Free and retired slots still hold old records, and
// skipping them keeps those names out of the batch inputs.
TBatchInputs InputsOf(const TTaskSlots& slots) {
    TBatchInputs inputs;
    for (int row = 0; row < TaskSlotCount; ++row)
        if (slots[row].Mark == smFull)
            inputs.Add(slots[row].Input.FileName);
    return inputs;
}

// Any index outside RowOfTask maps to -1, and so does -1 itself. Example: rows 0 and 2 became
// tasks and row 1 failed, so RowOfTask is {0, 2} and task 1 gives row 2.
int TRebuildResult::RowForTask(int task) const {
    if (task < 0 || task >= static_cast<int>(RowOfTask.size()))
        return -1;
    return RowOfTask[static_cast<size_t>(task)];
}

TRebuildResult RebuildTasks(ITaskEngine& engine, const TTaskSlots& slots,
                            const std::string& outputFolder, TExistingFileChoice choice,
                            IDiagnosticLog& log) {
    // A failure to create the folder is dropped here: the error code is discarded and the rebuild
    // goes on.
    if (!DirectoryExists(outputFolder)) {
        std::error_code ignored;
        std::filesystem::create_directories(outputFolder, ignored);
    }
    engine.ClearTasks();
    TRebuildResult result;
    // Built once, before any task, with the inputs of every full slot, so each output name can be
    // checked against all inputs of the batch.
    TBatchOutputNames names(choice, OutputFileExists, InputsOf(slots));
    for (int row = 0; row < TaskSlotCount; ++row) {
        const TTaskSlot& slot = slots[row];
        if (slot.Mark != smFull)
            continue;
        // Cleared for each full row, so the log holds only the current row's lines. Failures of
        // earlier rows survive only in result.Failures.
        log.Clear();
        // The engine gets a pointer to a local copy, because the slots are const here and must
        // stay untouched.
        TInputOptions input = slot.Input;
        const int task = engine.AddTask(input.FileName, &input);
        // A negative index means no task was made, so there is nothing to remove.
        if (task < 0) {
            AddFailure(result, row, engine.LastErrorText(), log, logtext::AddTaskFailed);
            continue;
        }
        TOutputOptions output = slot.Output;
        bool avoidedInput = false;
        output.FileName = names.Take(outputFolder, slot.Output.FileName, &avoidedInput);
        if (avoidedInput) {
            log.AddLine("");
            log.AddLine(logtext::OutputWasInput + output.FileName);
            log.AddLine("");
        }
        // The reason is taken before RemoveTask is called, so the message reported is the one from
        // SetOutputFile. The half-made task is then dropped, so only tasks with an output remain.
        if (!engine.SetOutputFile(task, output.FileName, &output)) {
            const std::string reason = engine.LastErrorText();
            engine.RemoveTask(task);
            AddFailure(result, row, reason, log, logtext::SetOutputFailed);
            continue;
        }
        // Reached only after both engine calls succeed, so entry k of RowOfTask is the row of the
        // k-th task that was kept.
        result.RowOfTask.push_back(row);
    }
    return result;
}

// The task is checked against the engine's current count, so -1 or an out-of-range index leaves
// the engine alone. The slot is retired either way; Remove ignores rows outside the table.
void RemoveJob(ITaskEngine& engine, TTaskSlots& slots, int row, int task) {
    if (task >= 0 && task < engine.TaskCount())
        engine.RemoveTask(task);
    slots.Remove(row);
}

// Marking every slot free last is the only way retired slots become usable again.
void ClearJobs(ITaskEngine& engine, TTaskSlots& slots, TChosenOptions& chosen) {
    ResetChosenOptions(chosen);
    engine.ClearTasks();
    slots.MarkAllFree();
}

} // namespace kx

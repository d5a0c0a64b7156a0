// One row of the conversion list as data: what the list shows of a stored job
// and of its task's progress. Front ends read rows; only the queue writes them.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

enum TRowState {
    rsReady,        // "准备": added, or a new batch has begun
    rsConverting,   // "转换中...": its task reported progress
    rsPaused,       // "暂停": the batch is paused
    rsStopped,      // "停止": a stopped batch ended while the row was running or paused
    rsCompleted,    // "完成": its task ran to its end
    rsFailed,       // "失败": its job could not become a task, or its task failed
    rsVerifyFailed, // "校验失败": its task completed, but its output read back did not match
};

// The state's text in the list's "状态" column. The one place these texts live.
const char* RowStateText(TRowState state);

struct TBatchRow {
    int Id = 0; // stable identity of the row for its whole life; never reused
    std::string SourceFile;
    std::string SourceFormat; // source extension without its dot, upper case ("源格式")
    std::string TargetFormat; // output's last extension without its dot, upper case ("目标格式")
    int Profile = -1;         // the profile chosen when it was added
    int64_t SourceLengthUs = -1; // the source's length as read when it was added; -1: unknown
    bool Video = false;          // its output has pictures
    // The stored output name; at the start of a batch the name its task got.
    std::string OutputFile;
    TRowState State = rsReady;
    int Percent = -1; // 0..100; -1: the progress cell is empty (never started)
    // From the last progress report of the row's task; -1 while none came.
    int64_t PositionUs = -1;
    int64_t LengthUs = -1;    // -1: unknown
    int FramesPerSecond = -1; // -1: no video output
    double Speed = -1;        // media time per wall-clock time; negative: unknown
    // Why the row failed or its output did not match, or where a stopped
    // row's partial output went; empty otherwise.
    std::string Message;
};

// The "当前时间" cell: "0" before any report, else the whole seconds reached
// followed by "   (秒)".
std::string CurrentTimeText(const TBatchRow& row);

// Position * 100 div length, truncating, clamped to 0..100; `current` when the
// length is unknown (0 or less), so the bar stays where it was.
int PercentOf(int64_t positionUs, int64_t lengthUs, int current);

} // namespace kx

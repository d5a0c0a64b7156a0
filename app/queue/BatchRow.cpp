/*
 * Turns row data into the list's cell texts and percentages.
 */
#include "app/queue/BatchRow.h"

#include <algorithm>

namespace kx {

const char* RowStateText(TRowState state) {
    switch (state) {
    case rsReady:
        return "准备";
    case rsConverting:
        return "转换中...";
    case rsPaused:
        return "暂停";
    case rsStopped:
        return "停止";
    case rsCompleted:
        return "完成";
    case rsFailed:
        return "失败";
    case rsVerifyFailed:
        return "校验失败";
    }
    // Reached only for a value outside the enum's cases.
    return "";
}

std::string CurrentTimeText(const TBatchRow& row) {
    if (row.PositionUs < 0)
        return "0";
    // Integer division truncates, so 2,999,999 µs shows "2   (秒)".
    return std::to_string(row.PositionUs / 1000000) + "   (秒)";
}

int PercentOf(int64_t positionUs, int64_t lengthUs, int current) {
    if (lengthUs <= 0)
        return current;
    // Example: 1,500,000 of 3,000,000 gives 50, and a position past the length clamps to 100.
    const int64_t percent = positionUs * 100 / lengthUs;
    return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

} // namespace kx

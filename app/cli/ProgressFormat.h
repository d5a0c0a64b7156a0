// The texts the converter prints: a progress line per running file, a line
// per finished file and the closing summary, each also as a JSON line.
#pragma once

#include <string>
#include <vector>

#include "app/cli/BatchRecords.h"
#include "app/queue/SpeedFigures.h"

namespace kx::cli {

// Position x 100 div length (truncating, at most 100); -1 when the length is unknown.
int ProgressPercent(int64_t positionUs, int64_t lengthUs);
using kx::FramesPerSecond;
using kx::SpeedAgainstRealTime;

// "[2/3] clip.avi   42%  00:00:01.520 / 00:00:03.600  25 fps  3.10x"
std::string ProgressLine(const TProgressState& state);
std::string ProgressJson(const TProgressState& state);

// "completed", "failed", "stopped".
const char* StatusText(TFileStatus status);
// "completed  /in/a.avi -> /out/a.mp4", with ": message" for a failure and
// " (warning: ...)" for an input that ended early.
std::string ResultLine(const TFileResult& result);
// `event` is "end" for a file that just finished, "result" in the summary.
std::string ResultJson(const char* event, int file, const TFileResult& result);

// A dry run: one line per file ("a.avi -> /out/a.mp4  ~12.3 MB  ~00:42", or
// "b.avi: cannot convert: why"), then the totals beside the free space.
std::vector<std::string> PlanLines(const std::vector<TFileResult>& results,
                                   const TDryRunTotals& totals);
// The same as JSON: {"event":"plan",...} per file, then {"event":"plan_total",...}.
std::vector<std::string> PlanJson(const std::vector<TFileResult>& results,
                                  const TDryRunTotals& totals);

struct TResultCounts {
    int Completed = 0;
    int Failed = 0;
    int Stopped = 0;
    int EndedEarly = 0;   // completed, with an input that ended early
    int VerifyFailed = 0; // converted, but the output read back did not match
};
TResultCounts CountResults(const std::vector<TFileResult>& results);

// "Summary: 3 files, 2 completed, 1 failed" (", 1 ended early" for completed
// files whose input ended early) and one result line per file.
std::vector<std::string> SummaryLines(const std::vector<TFileResult>& results);
// One "result" line per file, then {"event":"summary",...} with the counts.
std::vector<std::string> SummaryJson(const std::vector<TFileResult>& results);

} // namespace kx::cli

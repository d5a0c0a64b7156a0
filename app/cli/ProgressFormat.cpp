/*
 * Turns conversion progress, results and dry-run plans into text lines or JSON lines. In
 * TProgressState a negative value means unknown: text leaves that part out and JSON writes null.
 * CountResults tallies the file statuses; SummaryLines, SummaryJson and Convert's exit status all
 * rely on it. PlanLines and PlanJson treat a completed status as "can be converted" and render the
 * estimates and the free-space check.
 */
#include "app/cli/ProgressFormat.h"

#include <algorithm>

#include "app/cli/JsonLine.h"
#include "app/queue/SizeEstimate.h"
#include "app/queue/TimeLeft.h"
#include "platform/FileUtils.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"

namespace kx::cli {

// Returns -1 when the length is unknown, clamps a negative position to 0 and caps the value at
// 100. For example, 30 s of 120 s gives 25, and 130 s of 120 s gives 108, capped to 100. Integer
// division truncates, so 99.9% shows as 99.
int ProgressPercent(int64_t positionUs, int64_t lengthUs) {
    if (lengthUs <= 0)
        return -1;
    const int64_t percent = std::max<int64_t>(positionUs, 0) * 100 / lengthUs;
    return static_cast<int>(std::min<int64_t>(percent, 100));
}

std::string ProgressLine(const TProgressState& state) {
    const int percent = ProgressPercent(state.PositionUs, state.LengthUs);
    // File is zero-based and shown one-based, so File 0 of 3 reads "[1/3]". " --%" has the same
    // width as "%3d%%", which keeps the columns aligned.
    std::string line = Format("[%d/%d] %s  %s  %s", state.File + 1, state.FileCount,
                              WideExtractFileName(state.Source).c_str(),
                              percent < 0 ? " --%" : Format("%3d%%", percent).c_str(),
                              FormatTimestamp(state.PositionUs).c_str());
    if (state.LengthUs > 0)
        line += " / " + FormatTimestamp(state.LengthUs);
    if (state.FramesPerSecond >= 0)
        line += Format("  %d fps", state.FramesPerSecond);
    if (state.Speed >= 0)
        line += Format("  %.2fx", state.Speed);
    if (state.BatchSecondsLeft >= 0)
        line += "  batch " + TimeLeftText(state.BatchSecondsLeft) + " left";
    return line;
}

std::string ProgressJson(const TProgressState& state) {
    TJsonLine json;
    // The JSON index stays zero-based, unlike the text counter.
    json.Str("event", "progress").Int("index", state.File).Str("file", state.Source);
    const int percent = ProgressPercent(state.PositionUs, state.LengthUs);
    percent < 0 ? json.Null("percent") : json.Int("percent", percent);
    json.Int("position_us", state.PositionUs);
    state.LengthUs > 0 ? json.Int("length_us", state.LengthUs) : json.Null("length_us");
    state.FramesPerSecond >= 0 ? json.Int("fps", state.FramesPerSecond) : json.Null("fps");
    state.Speed >= 0 ? json.Num("speed", state.Speed) : json.Null("speed");
    state.BatchSecondsLeft >= 0 ? json.Num("batch_remaining_s", state.BatchSecondsLeft)
                                : json.Null("batch_remaining_s");
    return json.Text();
}

// Any value outside the four statuses is reported as "stopped", matching CountResults, which
// counts it as stopped too.
const char* StatusText(TFileStatus status) {
    switch (status) {
    case fsCompleted:
        return "completed";
    case fsFailed:
        return "failed";
    case fsStopped:
        return "stopped";
    case fsVerifyFailed:
        return "verify-failed";
    }
    return "stopped";
}

std::string ResultLine(const TFileResult& result) {
    std::string line = Format("%-10s %s", StatusText(result.Status), result.Source.c_str());
    if (!result.Output.empty())
        line += " -> " + result.Output;
    if (!result.Message.empty())
        line += ": " + result.Message;
    // The warning is shown only when the input ended early.
    if (result.InputEndedEarly)
        line += " (warning: " + result.Warning + ")";
    return line;
}

std::string ResultJson(const char* event, int file, const TFileResult& result) {
    TJsonLine json;
    json.Str("event", event).Int("index", file).Str("file", result.Source);
    result.Output.empty() ? json.Null("output") : json.Str("output", result.Output);
    json.Str("status", StatusText(result.Status)).Str("message", result.Message);
    json.Bool("input_ended_early", result.InputEndedEarly);
    // InputEndUs is in microseconds and is reported in seconds, so 2500000 becomes 2.5.
    result.InputEndedEarly ? json.Num("input_ended_at", result.InputEndUs / 1e6)
                           : json.Null("input_ended_at");
    json.Str("warning", result.Warning);
    json.Bool("verified", result.Verified);
    // The verify_problem key appears only for unverified results, and is null when no problem text
    // was recorded.
    if (!result.Verified)
        result.VerifyProblem.empty() ? json.Null("verify_problem")
                                     : json.Str("verify_problem", result.VerifyProblem);
    return json.Text();
}

// EndedEarly counts only completed results, which are also counted in Completed. For example, one
// completed file that ended early plus one failed file gives Completed 1, EndedEarly 1 and Failed
// 1.
TResultCounts CountResults(const std::vector<TFileResult>& results) {
    TResultCounts counts;
    for (const TFileResult& result : results) {
        if (result.Status == fsCompleted && result.InputEndedEarly)
            ++counts.EndedEarly;
        if (result.Status == fsCompleted)
            ++counts.Completed;
        else if (result.Status == fsFailed)
            ++counts.Failed;
        else if (result.Status == fsVerifyFailed)
            ++counts.VerifyFailed;
        else
            ++counts.Stopped;
    }
    return counts;
}

// The head names only the counts above zero besides "completed", and says "file" when there is
// just one.
std::vector<std::string> SummaryLines(const std::vector<TFileResult>& results) {
    const TResultCounts counts = CountResults(results);
    std::string head = Format("Summary: %zu file%s, %d completed", results.size(),
                              results.size() == 1 ? "" : "s", counts.Completed);
    if (counts.EndedEarly > 0)
        head += Format(", %d ended early", counts.EndedEarly);
    if (counts.Failed > 0)
        head += Format(", %d failed", counts.Failed);
    if (counts.VerifyFailed > 0)
        head += Format(", %d failed verification", counts.VerifyFailed);
    if (counts.Stopped > 0)
        head += Format(", %d stopped", counts.Stopped);
    std::vector<std::string> lines{head};
    for (const TFileResult& result : results)
        lines.push_back("  " + ResultLine(result));
    return lines;
}

// One "result" line per file, in order, then a summary line that always lists every count,
// including the zeros.
std::vector<std::string> SummaryJson(const std::vector<TFileResult>& results) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < results.size(); ++i)
        lines.push_back(ResultJson("result", static_cast<int>(i), results[i]));
    const TResultCounts counts = CountResults(results);
    lines.push_back(TJsonLine()
                        .Str("event", "summary")
                        .Int("files", static_cast<int64_t>(results.size()))
                        .Int("completed", counts.Completed)
                        .Int("ended_early", counts.EndedEarly)
                        .Int("failed", counts.Failed)
                        .Int("verify_failed", counts.VerifyFailed)
                        .Int("stopped", counts.Stopped)
                        .Text());
    return lines;
}

// A result that is not completed is listed with its message and left out of the planned count. The
// free-space part appears only when FreeBytes is known.
std::vector<std::string> PlanLines(const std::vector<TFileResult>& results,
                                   const TDryRunTotals& totals) {
    std::vector<std::string> lines;
    int planned = 0;
    for (const TFileResult& result : results) {
        if (result.Status != fsCompleted) {
            lines.push_back(result.Source + ": cannot convert: " + result.Message);
            continue;
        }
        ++planned;
        lines.push_back(result.Source + " -> " + result.Output + "  ~" +
                        SizeText(result.EstimatedBytes) + "  ~" +
                        TimeLeftText(result.EstimatedSeconds));
    }
    std::string total =
        Format("Total: %d of %zu file%s, ~%s, ~%s", planned, results.size(),
               results.size() == 1 ? "" : "s", SizeText(totals.EstimatedBytes).c_str(),
               TimeLeftText(totals.EstimatedSeconds).c_str());
    if (totals.FreeBytes >= 0)
        total += "; " + SizeText(totals.FreeBytes) + " free" +
                 (totals.Fits() ? "" : " (the outputs will not fit)");
    lines.push_back(total);
    return lines;
}

std::vector<std::string> PlanJson(const std::vector<TFileResult>& results,
                                  const TDryRunTotals& totals) {
    std::vector<std::string> lines;
    int planned = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        const TFileResult& result = results[i];
        const bool fine = result.Status == fsCompleted;
        planned += fine ? 1 : 0;
        TJsonLine json;
        json.Str("event", "plan").Int("index", static_cast<int64_t>(i)).Str("file", result.Source);
        fine ? json.Str("output", result.Output) : json.Null("output");
        fine ? json.Int("estimated_bytes", result.EstimatedBytes) : json.Null("estimated_bytes");
        // Even for a convertible file, the time is null when its estimate is unknown.
        fine&& result.EstimatedSeconds >= 0 ? json.Num("estimated_s", result.EstimatedSeconds)
                                            : json.Null("estimated_s");
        fine ? json.Null("problem") : json.Str("problem", result.Message);
        lines.push_back(json.Text());
    }
    TJsonLine json;
    json.Str("event", "plan_total")
        .Int("files", static_cast<int64_t>(results.size()))
        .Int("convertible", planned)
        .Int("estimated_bytes", totals.EstimatedBytes);
    totals.EstimatedSeconds >= 0 ? json.Num("estimated_s", totals.EstimatedSeconds)
                                 : json.Null("estimated_s");
    // FreeBytes is null when unknown; "fits" still comes from totals.Fits(), the same test DryRun
    // uses for its exit status.
    totals.FreeBytes >= 0 ? json.Int("free_bytes", totals.FreeBytes) : json.Null("free_bytes");
    json.Bool("fits", totals.Fits());
    lines.push_back(json.Text());
    return lines;
}

} // namespace kx::cli

/*
 * Turns batch reports into lines on one output stream in one of three ways: JSON lines, a live
 * block of progress lines redrawn in place, or one plain line per report. In live mode, running_
 * holds the latest line for each file and drawn_ counts the lines now on screen. Each report
 * erases that block and draws it again, and a finished file's line is printed just above the
 * redrawn block.
 */
#include "app/cli/ProgressPrinter.h"

#include "app/cli/ProgressFormat.h"

namespace kx::cli {

void TProgressPrinter::PrintLine(const std::string& line) {
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
}

// Moves up over the progress lines drawn last and clears them.
void TProgressPrinter::EraseBlock() {
    // Each pass sends the ANSI cursor-up and erase-line sequences, and drawn_ ends at 0, so a
    // second call erases nothing.
    for (; drawn_ > 0; --drawn_)
        std::fputs("\x1b[1A\x1b[2K", out_);
}

void TProgressPrinter::DrawBlock() {
    for (const auto& [file, line] : running_)
        PrintLine(line);
    drawn_ = static_cast<int>(running_.size());
}

void TProgressPrinter::Progress(const TProgressState& state) {
    if (json_) {
        PrintLine(ProgressJson(state));
    } else if (live_) {
        running_[state.File] = ProgressLine(state);
        EraseBlock();
        DrawBlock();
    } else {
        PrintLine(ProgressLine(state));
    }
    std::fflush(out_);
}

void TProgressPrinter::FileEnded(int file, const TFileResult& result) {
    if (json_) {
        PrintLine(ResultJson("end", file, result));
    } else {
        running_.erase(file);
        if (live_)
            EraseBlock();
        PrintLine(ResultLine(result));
        if (live_)
            DrawBlock();
    }
    std::fflush(out_);
}

void TProgressPrinter::Summary(const std::vector<TFileResult>& results) {
    if (live_)
        EraseBlock();
    running_.clear();
    for (const std::string& line : json_ ? SummaryJson(results) : SummaryLines(results))
        PrintLine(line);
    std::fflush(out_);
}

} // namespace kx::cli

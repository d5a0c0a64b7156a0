// Prints a batch's news: live progress lines of the running files (redrawn in
// place on a terminal, one line per report otherwise), a line per finished
// file and the closing summary; or all of it as JSON lines.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/cli/BatchRecords.h"

namespace kx::cli {

class TProgressPrinter : public IBatchObserver {
public:
    // `live`: `out` is a terminal whose lines may be redrawn.
    TProgressPrinter(std::FILE* out, bool json, bool live) : out_(out), json_(json), live_(live) {}

    void Progress(const TProgressState& state) override;
    void FileEnded(int file, const TFileResult& result) override;
    void Summary(const std::vector<TFileResult>& results);

private:
    void EraseBlock();
    void DrawBlock();
    void PrintLine(const std::string& line);

    std::FILE* out_;
    bool json_;
    bool live_;
    std::map<int, std::string> running_; // file -> its progress line, shown while live
    int drawn_ = 0;                      // progress lines now on the terminal
};

} // namespace kx::cli

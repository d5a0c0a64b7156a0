// Reading a completed task's outputs back before the task reports that it
// completed: each must open, show the kinds of streams the run wrote, and
// last as long as the run wrote (within 2 %, at least 1 s). This catches a
// file cut short after writing, a container left unfinished, or a stream
// that never reached the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

struct TOutputFile;

struct TOutputExpectation {
    std::string FileName;
    bool Video = false;
    bool Audio = false;
    int64_t LengthUs = -1; // as the run wrote it; -1: not known, not compared
};

// The distinct files of `outputs` (a join repeats one), with the stream kinds
// the run wrote into them. Device outputs and other non-files are left out.
std::vector<TOutputExpectation>
ExpectedOutputs(const std::vector<std::shared_ptr<TOutputFile>>& outputs, int64_t lengthUs);

// "" when the file read back matches; else the problem in words.
std::string CheckOutput(const TOutputExpectation& expected);

// Tests: runs just before each check with the output's name (to damage it
// the way a full disk or a dying stick would). Empty: none.
void SetOutputCheckHook(std::function<void(const std::string& fileName)> hook);

} // namespace kx

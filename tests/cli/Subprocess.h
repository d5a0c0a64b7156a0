// Runs a program as a child process with its standard output and error
// captured, for end-to-end tests of the command-line program.
#pragma once

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kx::test {

struct ProcessResult {
    int exitCode = -1; // 128 + signal number when a signal ended it; -1 after a time-out
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::map<std::string, std::string> env; // set (or replaced) in the child's environment
    int timeoutMs = 240000;                 // then the child is killed
    std::string workingDir;                 // the child's; empty = this process's
    // Sees the standard output read so far; returning true sends
    // interruptSignal once. Called at least every 100 ms.
    std::function<bool(const std::string& out)> interruptWhen;
    int interruptSignal = SIGINT;
};

// argv[0] is the program's path.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

} // namespace kx::test

/*
 * Starts this same program again through /proc/self/exe with the given arguments and measures the
 * child: wall time from just before the fork until wait4 reaps it, processor time and peak memory
 * from wait4's resource usage, and success from an exit status of 0. A failed fork or wait gives a
 * default result, whose Ok is false. Median reduces the times collected over several runs.
 */
#include "bench/ChildRun.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kx::bench {

TChildResult RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("engine_bench"));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Flushed before forking, because text still in the buffer would otherwise be copied into the
    // child and printed twice.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return {};
    TChildResult result;
    result.WallSec =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.CpuSec = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    result.PeakMb = usage.ru_maxrss / 1024.0;
    result.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    // For example, {3, 1, 2} sorts to {1, 2, 3} and gives 2, while {4, 1, 3, 2} gives (2 + 3) / 2
    // = 2.5.
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace kx::bench

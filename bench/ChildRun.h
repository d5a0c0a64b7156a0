// Runs one piece of benchmark work in a process of its own (this program,
// started again with other arguments), so that its peak memory is its own
// and nothing it loads stays for the next run.
#pragma once

#include <string>
#include <vector>

namespace kx::bench {

struct TChildResult {
    bool Ok = false;    // exited with status 0
    double WallSec = 0; // from start to exit, start-up included
    double CpuSec = 0;  // user and system time of all its threads
    double PeakMb = 0;  // peak resident memory
};

TChildResult RunChild(const std::vector<std::string>& args);

// The middle value (the mean of the two middle ones for an even count).
double Median(std::vector<double> values);

} // namespace kx::bench

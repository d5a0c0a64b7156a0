// The profiles the benchmark converts with, and the settings the engine ends
// up with for each on the benchmark's clip (640x480 25 fps, stereo 44.1 kHz
// AAC), written out for the bare pipeline.
#pragma once

#include <string>
#include <vector>

#include "bench/BarePipeline.h"

namespace kx::bench {

struct TBenchProfile {
    int Profile;
    const char* Caption;
    const char* Extension; // of the bare pipeline's output
    TBareSettings Bare;    // Threads is set per run
};

// Profiles 300, 1 and 317.
const std::vector<TBenchProfile>& BenchProfiles();
// nullptr for a profile that is not in the list.
const TBenchProfile* FindBenchProfile(int profile);

} // namespace kx::bench

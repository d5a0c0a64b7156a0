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
// Profiles 300 and 113, with the settings the engine takes on a 1920x1080
// 25 fps clip (stereo 44.1 kHz AAC).
const std::vector<TBenchProfile>& HdSourceBenchProfiles();
// nullptr for a profile that is not in the list of that source.
const TBenchProfile* FindBenchProfile(int profile, bool hdSource = false);

} // namespace kx::bench

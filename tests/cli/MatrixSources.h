// The two generated clips every profile-matrix case converts. A test run
// makes them once (the make_matrix_sources fixture, which names its folder in
// KX_MATRIX_SOURCES); a case run on its own makes them itself.
#pragma once

#include <string>

namespace kx::test {

struct MatrixSource {
    const char* name;
    int width, height;
    int rateNum, rateDen;
    int sampleRate, channels;
};

constexpr MatrixSource kFourThree{"four-three.mp4", 640, 480, 25, 1, 44100, 2};
constexpr MatrixSource kWide{"wide.mp4", 640, 360, 30000, 1001, 22050, 1};

// Writes the clip to `path` (through a temporary name, so a reader never sees half a file).
void MakeMatrixSource(const MatrixSource& source, const std::string& path);

// The clip's path: the run's shared copy when there is one, else one made on first use.
const std::string& MatrixSourceClip(const MatrixSource& source);

} // namespace kx::test

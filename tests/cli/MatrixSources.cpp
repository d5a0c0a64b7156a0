/*
 * Gives the profile-matrix cases their two source clips, either reusing copies a fixture already
 * wrote to the folder named in KX_MATRIX_SOURCES or generating them here. MatrixSourceClip
 * remembers each resolved path by clip name for the rest of the process.
 */
#include "MatrixSources.h"

#include <cstdlib>
#include <filesystem>
#include <map>

#include "support/TestEnv.h"
#include "support/TestMedia.h"

namespace kx::test {

void MakeMatrixSource(const MatrixSource& source, const std::string& path) {
    TestMediaSpec spec = H264AacMp4(2.0);
    spec.width = source.width;
    spec.height = source.height;
    spec.frameRateNum = source.rateNum;
    spec.frameRateDen = source.rateDen;
    spec.sampleRate = source.sampleRate;
    spec.channels = source.channels;
    const std::string partial = path + ".partial.mp4";
    MakeTestMedia(partial, spec);
    std::filesystem::rename(partial, path);
}

namespace {

std::string SharedCopy(const MatrixSource& source) {
    const char* folder = std::getenv("KX_MATRIX_SOURCES");
    // An unset or empty variable means there is no shared folder, and the empty result makes the
    // caller generate its own clip.
    if (!folder || !*folder)
        return {};
    const std::string path = std::string(folder) + "/" + source.name;
    // A missing file also yields empty, so the case still runs by making the clip itself.
    return std::filesystem::is_regular_file(path) ? path : std::string();
}

} // namespace

const std::string& MatrixSourceClip(const MatrixSource& source) {
    // Both statics live until the process exits, so the generated files and the returned
    // references stay valid for every later case.
    static TempDir dir;
    static std::map<std::string, std::string> known;
    auto it = known.find(source.name);
    if (it != known.end())
        return it->second;
    std::string path = SharedCopy(source);
    if (path.empty()) {
        path = dir.File(source.name);
        MakeMatrixSource(source, path);
    }
    // Map nodes do not move when others are inserted, so the returned reference stays valid.
    return known.emplace(source.name, path).first->second;
}

} // namespace kx::test

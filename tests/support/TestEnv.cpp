/*
 * Implements the shared test helpers: a unique temporary folder made with mkdtemp and removed
 * recursively, one-time loading of the media libraries, and whole-file write, read and sorted
 * folder listing; folder creation, library loading and writing throw on failure.
 */
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "media/FFmpegLoader.h"

namespace kx::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the trailing XXXXXX in place,
    // so pattern then holds the created path.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrix-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps removal failures from throwing out of a destructor.
    std::filesystem::remove_all(path_, ignored);
}

void LoadLibrariesOrDie(bool withSdl) {
    TFFmpegLoader& loader = FFLoader();
    const TMediaLibraries set = withSdl ? PlayerLibraries : EngineLibraries;
    // A set that is already loaded returns at once, so every fixture can call this freely.
    if (loader.Loaded(set))
        return;
    loader.SetLibraryPath("");
    if (!loader.Load(set))
        throw std::runtime_error("cannot load media libraries: " + loader.LastErrorMessage());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // The stream is checked after writing, so both a failed open and a failed write throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace kx::test

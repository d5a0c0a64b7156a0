// Shared set-up for tests: a private temporary folder and loaded libraries.
#pragma once

#include <string>
#include <vector>

namespace kx::test {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Loads the engine libraries (and SDL when asked) from the system; fails the test otherwise.
void LoadLibrariesOrDie(bool withSdl = false);

// Writes `bytes` to a file (creating or truncating it).
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// The names of the entries of a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder);

} // namespace kx::test

// Finding and checking a library file without loading it, for libraries that
// are opened only when first needed.
#pragma once

#include <string>
#include <vector>

namespace kx {

// Where the system's library search would find `fileName`: the folders of
// LD_LIBRARY_PATH, then `knownFolders` (those of libraries already loaded),
// then the system's library folders. Empty when none of them holds it.
std::string FindLibraryFile(const std::string& fileName,
                            const std::vector<std::string>& knownFolders);

// Empty when the header of `path` shows a shared object this process can
// load, else the reason in the words of the dynamic loader.
std::string SharedObjectProblem(const std::string& path);

// The folder a loaded module's file is in (no trailing slash), or "".
std::string ModuleFolder(void* handle);

} // namespace kx

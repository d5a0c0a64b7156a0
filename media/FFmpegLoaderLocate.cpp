/*
 * Finds a library file along the folders the dynamic loader would search and checks its ELF header
 * against the running executable, all without opening the file. FindLibraryFile builds the folder
 * list from LD_LIBRARY_PATH, the caller's known folders, the C library's own folder and fixed
 * system folders, then returns the first regular file it finds. SharedObjectProblem reads the
 * header through ReadHeader and compares class, byte order, machine and type with the header of
 * /proc/self/exe, which OwnHeader reads once and keeps. ModuleFolder gives the folder of a module
 * that is already open.
 */
#include "media/FFmpegLoaderLocate.h"

#include <dlfcn.h>
#include <elf.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kx {
namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Empty entries are dropped, so "a::b" yields two folders and a null list yields none.
std::vector<std::string> SplitPathList(const char* list) {
    std::vector<std::string> folders;
    std::istringstream in(list != nullptr ? list : "");
    for (std::string folder; std::getline(in, folder, ':');)
        if (!folder.empty())
            folders.push_back(folder);
    return folders;
}

// The folder of the C library in this process (the multiarch folder on Debian).
std::string SystemLibraryFolder() {
    Dl_info info{};
    // strtol lives in the C library, so dladdr on its address names the C library file this
    // process loaded; the result is empty when dladdr fails.
    if (dladdr(reinterpret_cast<void*>(&std::strtol), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool ReadHeader(const std::string& path, Elf64_Ehdr& header, std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot open shared object file: " + std::string(std::strerror(errno));
        return false;
    }
    // The header is zeroed first, so fields beyond a short read hold zero rather than leftover
    // bytes.
    std::memset(&header, 0, sizeof header);
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    // The identification and the fields up to e_machine sit at the same place in both classes.
    if (in.gcount() < static_cast<std::streamsize>(EI_NIDENT + 4)) {
        problem = "file too short";
        return false;
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        problem = "invalid ELF header";
        return false;
    }
    return true;
}

// The header of this program's own executable: the class and machine a library must match.
const Elf64_Ehdr* OwnHeader() {
    // The function-local statics run the lambda once per process, so /proc/self/exe is read a
    // single time and a failed read stays failed.
    static Elf64_Ehdr header{};
    static const bool read = [] {
        std::string ignored;
        return ReadHeader("/proc/self/exe", header, ignored);
    }();
    return read ? &header : nullptr;
}

} // namespace

std::string FindLibraryFile(const std::string& fileName,
                            const std::vector<std::string>& knownFolders) {
    std::vector<std::string> folders = SplitPathList(std::getenv("LD_LIBRARY_PATH"));
    folders.insert(folders.end(), knownFolders.begin(), knownFolders.end());
    for (const char* folder : {"", "/usr/local/lib", "/lib", "/usr/lib"})
        folders.push_back(*folder != '\0' ? folder : SystemLibraryFolder());
    for (const std::string& folder : folders)
        if (!folder.empty() && IsRegularFile(folder + "/" + fileName))
            return folder + "/" + fileName;
    return {};
}

std::string SharedObjectProblem(const std::string& path) {
    Elf64_Ehdr header{};
    std::string problem;
    if (!ReadHeader(path, header, problem))
        return problem;
    const Elf64_Ehdr* own = OwnHeader();
    if (own == nullptr)
        return {}; // nothing to compare with: the loader will judge on first use
    // Class is compared first; e_type and e_machine lie at the same offsets in 32- and 64-bit
    // headers, so the checks below hold for either class.
    if (header.e_ident[EI_CLASS] != own->e_ident[EI_CLASS])
        return "wrong ELF class";
    if (header.e_ident[EI_DATA] != own->e_ident[EI_DATA] || header.e_machine != own->e_machine)
        return "ELF file for another machine";
    if (header.e_type != ET_DYN)
        return "not a shared object";
    return {};
}

std::string ModuleFolder(void* handle) {
    // RTLD_DI_ORIGIN writes into a caller buffer with no size argument, so PATH_MAX bytes are
    // reserved; a null handle or a failing dlinfo gives "".
    char origin[PATH_MAX] = {};
    if (handle == nullptr || dlinfo(handle, RTLD_DI_ORIGIN, origin) != 0)
        return {};
    return origin;
}

} // namespace kx

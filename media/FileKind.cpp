/*
 * Turns an input name into a path, stats it and names the reason a non-regular entry cannot be
 * read as a file. Because stat follows links, a link to a regular file passes.
 */
#include "media/FileKind.h"

#include <sys/stat.h>

#include "media/UnicodeProtocol.h"

namespace kx {

std::string NonRegularFileReason(const std::string& fileName) {
    std::string path = URLToFileName(fileName);
    struct stat st {};
    bool found = !path.empty() && stat(path.c_str(), &st) == 0;
    // The format library reads "file:NAME" as NAME.
    if (!found && path.rfind("file:", 0) == 0) {
        path.erase(0, 5);
        found = !path.empty() && stat(path.c_str(), &st) == 0;
    }
    // A name that is not found returns "", leaving the opener to report it.
    if (!found || S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return "is a folder, not a file";
    if (S_ISFIFO(st.st_mode))
        return "is a named pipe (FIFO), not a regular file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "is a device, not a regular file";
    if (S_ISSOCK(st.st_mode))
        return "is a socket, not a regular file";
    return "is not a regular file";
}

} // namespace kx

/*
 * Checks a path with stat and access before an add, giving a reason text or an empty string, and
 * builds the one message that lists the files set aside.
 */
#include "profiles/SkippedFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx {

std::string WhyNotAddable(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link is judged by its target. errno is read straight after stat,
    // before any other call can change it.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (path.empty() || errno == ENOENT || errno == ENOTDIR)
            return msg::SkippedMissing;
        // A folder on the way that cannot be entered, a loop of links, a name too long.
        return std::string(msg::SkippedCannotReach) + "（" + std::strerror(errno) + "）";
    }
    if (S_ISDIR(st.st_mode))
        return msg::SkippedFolder;
    if (!S_ISREG(st.st_mode))
        return msg::SkippedNotRegular;
    // access tests with the real user and group IDs.
    if (::access(path.c_str(), R_OK) != 0)
        return msg::SkippedUnreadable;
    return {};
}

TUserMessage SkippedFilesMessage(const std::vector<TSkippedFile>& skipped, size_t listed) {
    std::string text = msg::SkippedFilesHeading;
    for (size_t i = 0; i < skipped.size() && i < listed; ++i)
        text += "\n" + skipped[i].Name + "：" + skipped[i].Reason;
    // With 25 files set aside and listed = 20, the message gives 20 lines and then a line counting
    // 5 more.
    if (skipped.size() > listed)
        text += "\n" + std::string(msg::SkippedMoreBefore) +
                std::to_string(skipped.size() - listed) + msg::SkippedMoreAfter;
    return TUserMessage{text, msg::CaptionHint, miWarning};
}

} // namespace kx

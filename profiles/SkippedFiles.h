// Files an add of several files could not take: each is set aside with its
// reason, the others are added in order, and the names set aside are told to
// the user once, at the end of the add.
#pragma once

#include <string>
#include <vector>

#include "profiles/UserMessage.h"

namespace kx {

struct TSkippedFile {
    std::string Name;   // as given
    std::string Reason; // one of the texts below, or the engine's words
};

namespace msg {
inline constexpr const char* SkippedFilesHeading = "以下文件没有添加：";
inline constexpr const char* SkippedMissing = "文件不存在";
inline constexpr const char* SkippedFolder = "这是一个文件夹，不是文件";
inline constexpr const char* SkippedNotRegular = "不是普通文件（管道、设备或套接字）";
inline constexpr const char* SkippedUnreadable = "没有读取该文件的权限";
inline constexpr const char* SkippedCannotReach = "无法访问";
// A dropped folder that holds nothing the open dialog offers.
inline constexpr const char* SkippedFolderWithoutMedia = "文件夹中没有可添加的音频或视频文件";
// Before the engine's reason when it cannot open a file the prober could.
inline constexpr const char* SkippedOpenFailed = "无法打开：";
// The last line when more names were set aside than the message lists:
// "……另有 " + the count + " 个文件".
inline constexpr const char* SkippedMoreBefore = "……另有 ";
inline constexpr const char* SkippedMoreAfter = " 个文件";
} // namespace msg

// Why `path` cannot be added as a file; empty when it can (an existing
// regular file, links followed, that this user may read).
std::string WhyNotAddable(const std::string& path);

// "以下文件没有添加：" and one line per name, "name：reason", in the order
// given; at most `listed` names, then how many more.
TUserMessage SkippedFilesMessage(const std::vector<TSkippedFile>& skipped, size_t listed = 20);

} // namespace kx

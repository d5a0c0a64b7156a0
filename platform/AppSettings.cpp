/*
 * Locates the settings file and the user's home folder, and reads two shared settings from a
 * TIniFile. The first is the output folder, which is created along the way and may fall back to
 * the default; the second is the codec thread count.
 */
#include "platform/AppSettings.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/FileUtils.h"

namespace kx {
namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/tmp";
}

// Empty when the folder exists or was made, else the reason.
std::string MakeFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Success is judged by whether the folder exists afterwards, so a folder that already existed
    // counts as made, whatever create_directories reported.
    if (DirectoryExists(folder))
        return {};
    // When creation reported no error yet no folder exists, the not-a-directory text is given as
    // the reason.
    return error ? error.message() : std::make_error_code(std::errc::not_a_directory).message();
}

std::string UseDefaultOutputFolder(TIniFile& settings) {
    const std::string folder = DefaultOutputFolder();
    MakeFolder(folder);
    // Saved so that the next start reads this folder as set.
    settings.WriteString("OutPath", "OutPath", folder);
    return folder;
}

} // namespace

std::string SettingsFileName() {
    const std::string appDir = AppDirectory();
    if (access(appDir.c_str(), W_OK) == 0)
        return appDir + "system.ini";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base = config && *config ? config : HomeFolder() + "/.config";
    return base + "/kestrix/system.ini";
}

std::string DefaultOutputFolder() {
    return HomeFolder() + "/Video_Directory";
}

TOutputFolder ChooseOutputFolder(TIniFile& settings) {
    TOutputFolder chosen;
    // A missing settings file counts as not set, just like an empty value or the "Error" default.
    const std::string set = settings.Exists()
                                ? settings.ReadString("OutPath", "OutPath", SettingNotSet)
                                : SettingNotSet;
    if (set.empty() || set == SettingNotSet) {
        chosen.Folder = UseDefaultOutputFolder(settings);
        return chosen;
    }
    chosen.Reason = MakeFolder(set);
    if (chosen.Reason.empty()) {
        chosen.Folder = set;
        return chosen;
    }
    // The saved value stays in the settings, and only this run uses the default.
    chosen.Unusable = set;
    chosen.Folder = DefaultOutputFolder();
    MakeFolder(chosen.Folder);
    return chosen;
}

std::string ReadOutputFolder(TIniFile& settings) {
    return ChooseOutputFolder(settings).Folder;
}

int ReadCodecThreads(const TIniFile& settings) {
    const std::string text = settings.ReadString("Performance", "CodecThreads", SettingNotSet);
    int count = 0;
    // The whole text must parse as a number: "8 " or "Error" gives 0, and so do 0 and 65, which
    // are out of range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count < 1 || count > 64)
        return 0;
    return count;
}

} // namespace kx

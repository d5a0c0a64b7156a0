// The program's settings file and the settings the programs share.
//
// "system.ini" lies beside the program when that folder is writable, else in
// $XDG_CONFIG_HOME/kestrix (~/.config/kestrix when the variable is not set).
#pragma once

#include <string>

#include "platform/IniFile.h"

namespace kx {

// Every read asks with this default; it (or an empty value) means "not set".
inline constexpr const char* SettingNotSet = "Error";

std::string SettingsFileName();
// $HOME/Video_Directory.
std::string DefaultOutputFolder();

struct TOutputFolder {
    std::string Folder; // the folder to use
    // When the saved folder could not be made: that folder and the system's
    // reason. The default is then used for this run only.
    std::string Unusable;
    std::string Reason;
};

// The output folder ([OutPath] OutPath). A set folder is created with its
// missing parents. When the key is not set the default folder is created,
// written to the settings and used. When a set folder cannot be made (a
// removable drive that is not there) the default is created and used, and the
// setting stays as it is, for the next start to try again.
TOutputFolder ChooseOutputFolder(TIniFile& settings);
// The folder ChooseOutputFolder chose.
std::string ReadOutputFolder(TIniFile& settings);

// Codec threads per file ([Performance] CodecThreads, 1 to 64); 0, meaning
// "share the cores among the files converted at once", when not set or not a
// number in that range.
int ReadCodecThreads(const TIniFile& settings);

} // namespace kx

// Where snapshots go and in which image type: [SnapShot] Dir and Picture in
// the settings file, and the next free file name in the snapshot folder.
#pragma once

#include <string>

#include "platform/IniFile.h"

namespace kx::ui {

enum class TSnapshotType { Bmp, Jpg, Gif, Png };

// The value kept in [SnapShot] Picture ("BMP" ...) and the file extension
// with its dot (".bmp" ...).
const char* SnapshotTypeValue(TSnapshotType type);
const char* SnapshotTypeExtension(TSnapshotType type);

// $HOME/Video_Directory/快照.
std::string DefaultSnapshotFolder();

// The snapshot folder. A set folder is created with its missing parents (and
// used even when that fails, so that saving reports the error); when none is
// set the default is created, written and used.
std::string DecideSnapshotFolder(TIniFile& settings);

// The snapshot type; a value that is missing or not one of the four is
// replaced by "BMP" in the settings.
TSnapshotType DecideSnapshotType(TIniFile& settings);
void WriteSnapshotType(TIniFile& settings, TSnapshotType type);

// folder + "/" + the source's file name without its extension + "_" + n +
// the type's extension, with the smallest n from 1 whose file does not exist.
std::string NextSnapshotName(const std::string& folder, const std::string& sourceFile,
                             TSnapshotType type);

} // namespace kx::ui

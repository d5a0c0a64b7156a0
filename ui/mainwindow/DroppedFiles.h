// What a drop on the conversion list adds: a dropped file as it is, a dropped
// folder the media files in it.
#pragma once

#include <QStringList>
#include <vector>

#include "profiles/SkippedFiles.h"

namespace kx::ui {

struct TDroppedFiles {
    QStringList Files;                      // to add, in the order dropped
    std::vector<kx::TSkippedFile> SetAside; // folders with nothing to add
    QStringList Order;                      // Files and the folders set aside, in the order dropped
};

// Each folder among `dropped` gives the files directly inside it that the
// open dialogs' first filter ("所有支持的文件类型") accepts, whatever the case of
// their extension, in name order (digits by value); hidden files and the
// folder's own folders are not taken. A folder with none is set aside. Any
// other name is kept for the add, which judges it.
TDroppedFiles ExpandDroppedFolders(const QStringList& dropped);

} // namespace kx::ui

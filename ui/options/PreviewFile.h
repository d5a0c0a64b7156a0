// Which source files "预览视频" hands to the desktop shell: only a regular
// file that is not executable, so that the shell opens it in a viewer and
// never starts it as a program.
#pragma once

#include <QString>

namespace kx::ui {

bool IsPreviewableFile(const QString& path);

} // namespace kx::ui

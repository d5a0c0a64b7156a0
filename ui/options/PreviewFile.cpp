#include "ui/options/PreviewFile.h"

#include <QFileInfo>

namespace kx::ui {

bool IsPreviewableFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path); // a link is judged by what it points to
    // A desktop entry is a launcher whatever its permissions say.
    return info.exists() && info.isFile() && !info.isExecutable() &&
           info.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) != 0;
}

} // namespace kx::ui

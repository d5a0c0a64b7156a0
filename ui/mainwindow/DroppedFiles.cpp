#include "ui/mainwindow/DroppedFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "ui/mainwindow/OpenFilters.h"

namespace kx::ui {
namespace {

// The patterns of the first filter, which the dialogs select by default.
QStringList MediaPatterns() {
    int count = 0;
    const TOpenFilter* filters = OpenFilterTable(count);
    return QString::fromUtf8(filters[0].Patterns).split(';', Qt::SkipEmptyParts);
}

// Name order as a file manager shows it: letters without regard to case, a
// run of digits by its value ("9" before "10"); equal names by their bytes.
// (QCollator's numeric mode needs ICU and a locale, which a C locale lacks.)
bool NameBefore(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype si = i, sj = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            // By value: without leading zeros the longer run is the larger.
            QStringView x = QStringView(a).mid(si, i - si), y = QStringView(b).mid(sj, j - sj);
            while (x.size() > 1 && x[0] == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y[0] == u'0')
                y = y.mid(1);
            if (x.size() != y.size())
                return x.size() < y.size();
            if (const int order = x.compare(y); order != 0)
                return order < 0;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

QStringList MediaFilesIn(const QString& folder) {
    QDir dir(folder);
    // Without QDir::CaseSensitive the patterns match any case.
    dir.setNameFilters(MediaPatterns());
    QStringList names = dir.entryList(QDir::Files, QDir::Unsorted);
    std::sort(names.begin(), names.end(), NameBefore);
    QStringList files;
    for (const QString& name : names)
        files << dir.filePath(name);
    return files;
}

} // namespace

TDroppedFiles ExpandDroppedFolders(const QStringList& dropped) {
    TDroppedFiles result;
    for (const QString& path : dropped) {
        if (!QFileInfo(path).isDir()) {
            result.Files << path;
            result.Order << path;
            continue;
        }
        const QStringList inside = MediaFilesIn(path);
        if (inside.isEmpty())
            result.SetAside.push_back({path.toStdString(), kx::msg::SkippedFolderWithoutMedia});
        result.Files << inside;
        result.Order << (inside.isEmpty() ? QStringList{path} : inside);
    }
    return result;
}

} // namespace kx::ui

/*
 * Runs the process-wide setup steps: masking floating-point exceptions for the lifetime of a scope
 * object, creating the core's shared objects, setting the application's name, font and skins, and
 * turning command-line arguments into absolute file paths.
 */
#include "ui/startup/Startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>

#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "ui/dialogs/skins/Skins.h"
#include "ui/mainwindow/MainTexts.h"

namespace kx::ui {

TFloatingPointScope::TFloatingPointScope() {
    std::fegetenv(&saved_);
    fedisableexcept(FE_ALL_EXCEPT);
}

TFloatingPointScope::~TFloatingPointScope() {
    std::fesetenv(&saved_);
}

void CreateCoreObjects() {
    kx::FFLoader().SetLibraryPath(kx::LibraryFolder());
    (void)kx::CodecLock();
    kx::Logger().SetLogLevel(kx::llInfo);
}

void SetUpApplication(QApplication& app) {
    QApplication::setApplicationName(QString::fromUtf8(text::ApplicationTitle));
    const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
    if (QFontDatabase::families().contains(cjk)) {
        QFont font(cjk);
        font.setPointSize(9);
        app.setFont(font);
    }
    WatchWindowsForSkins();
}

QStringList FilesFromArguments(const QStringList& arguments) {
    QStringList files;
    // Starting at 1 skips the program's own path; relative names resolve against the current
    // working directory.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        files << QFileInfo(arguments[i]).absoluteFilePath();
    return files;
}

} // namespace kx::ui

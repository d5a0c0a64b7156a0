// Shows one of the profile windows or the information window, filled, for a
// look at it (screenshots under Xvfb):
//   show-profile-windows chooser|options|info [MEDIA-FILE]
// "options" shows profile 300 for MEDIA-FILE; "info" the facts of MEDIA-FILE
// (a short clip is made in the temporary folder when none is named).
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "engine/FFmpegVCL.h"
#include "media/FFmpegLoader.h"
#include "probe/MediaInfo.h"
#include "support/TestMedia.h"
#include "ui/chooser/ChooserWindow.h"
#include "ui/chooser/ProfileWindows.h"
#include "ui/info/InfoWindow.h"
#include "ui/options/OptionsWindow.h"
#include "ui/platform/DesktopShell.h"
#include "ui/platform/QtMainThreadDispatcher.h"
#include "ui/platform/UserPrompts.h"
#include "ui/startup/Startup.h"

int main(int argc, char** argv) {
    kx::ui::TFloatingPointScope floatingPoint;
    QApplication app(argc, argv);
    kx::ui::TDispatcherInstallation dispatcher(&app);
    kx::ui::CreateCoreObjects();
    kx::ui::SetUpApplication(app);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("chooser");
    std::string media = argc > 2 ? argv[2] : "";
    kx::TFFmpegVCL engine;
    if (!engine.LoadLibraries(kx::LibraryFolder())) {
        std::fprintf(stderr, "%s\n", engine.LastErrorText().c_str());
        return 1;
    }
    if (media.empty()) {
        media = QDir::temp().filePath(QStringLiteral("kestrix-look.mp4")).toStdString();
        kx::test::MakeTestMedia(media, kx::test::H264AacMp4(2.0));
    }
    kx::ui::TQtUserPrompts prompts(nullptr);
    kx::ui::TQtDesktopShell shell;
    kx::TChosenOptions chosen;
    chosen.SourceFile = media;
    kx::ui::TProfileWindows windows(chosen, prompts, shell, nullptr);
    kx::ui::TInfoWindow info;
    QWidget* shown = windows.Chooser();
    if (which == QLatin1String("options")) {
        windows.PrepareClipOption(true);
        windows.Options()->PrepareShowing();
        shown = windows.Options();
    } else if (which == QLatin1String("info")) {
        const auto facts = kx::ReadMediaInfoFacts(*engine.Prober(), media);
        if (!facts)
            return 1;
        info.SetTexts(kx::MediaInfoTexts(*facts));
        shown = &info;
    }
    shown->move(0, 0);
    shown->show();
    return QApplication::exec();
}

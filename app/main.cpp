// The windows program: start-up, the main window, the message loop.
//   kestrix [FILE...]   files named here are added as if chosen in the add dialog
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include "engine/FFmpegVCL.h"
#include "ui/dialogs/password/PasswordWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/platform/QtMainThreadDispatcher.h"
#include "ui/platform/UserPrompts.h"
#include "ui/previewer/PreviewerWindow.h"
#include "ui/startup/Startup.h"

int main(int argc, char** argv) {
    kx::ui::TFloatingPointScope floatingPoint;
    QApplication app(argc, argv);
    // First in, last out: every component may hand calls to the main thread.
    kx::ui::TDispatcherInstallation dispatcher(&app);
    kx::ui::TPreviewerWindowsInstallation previewers;
    kx::ui::CreateCoreObjects();
    kx::ui::SetUpApplication(app);
    int status = 0;
    {
        kx::ui::TMainWindow window;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window.move(screen->availableGeometry().center() - window.rect().center());
        window.show();
        // The window's own setting leaves the previewers off; asked for, every
        // running conversion shows its converted pictures in one.
        if (qEnvironmentVariableIntValue("KESTRIX_CONVERSION_PREVIEW") == 1)
            window.Queue().Engine().SetPreview(true);
        // A locked program ends here when the password is wrong or not given.
        kx::ui::TQtUserPrompts prompts(&window);
        if (!kx::ui::PasswordCheckPassed(&window, prompts))
            return 0;
        const QStringList files = kx::ui::FilesFromArguments(QApplication::arguments());
        if (!files.isEmpty())
            QTimer::singleShot(0, &window, [&window, files] { window.AddFiles(files); });
        status = QApplication::exec();
    }
    return status;
}

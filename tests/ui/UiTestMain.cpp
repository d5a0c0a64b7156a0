// The window tests run in one application object on Qt's offscreen platform
// unless a display is asked for, with the main-thread dispatcher installed as
// the program installs it. The preview's player draws and plays through SDL's
// dummy drivers unless the run asks for others.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/platform/QtMainThreadDispatcher.h"
#include "ui/startup/Startup.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    kx::ui::TDispatcherInstallation dispatcher(&app);
    kx::ui::CreateCoreObjects();
    kx::ui::SetUpApplication(app);
    return RUN_ALL_TESTS();
}

// Skins: the skin menu, the look applied to the main window at once and to
// every window when it is shown, the choice kept across restarts, and the
// designed look when a skin file is missing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "UiTestSupport.h"
#include "platform/IniFile.h"
#include "ui/dialogs/AuxDialogs.h"
#include "ui/dialogs/about/AboutBox.h"
#include "ui/dialogs/skins/SkinTable.h"
#include "ui/mainwindow/MainToolBar.h"
#include "ui/mainwindow/MainWindow.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// The settings file lives in the test's private places. Only the tests that call CopySkins have a
// skins folder beside the program.
class SkinsTest : public ::testing::Test {
protected:
    void CopySkins() {
        // KX_SKINS_DIR is copied as a whole tree into a "skins" folder in the app folder, where
        // file-based skins are looked for.
        fs::copy(KX_SKINS_DIR, places.App() + "/skins", fs::copy_options::recursive);
    }
    std::unique_ptr<ui::TMainWindow> MakeWindow() {
        ui::TMainWindowServices services;
        services.Prompts = &prompts;
        services.Shell = &shell;
        auto window = std::make_unique<ui::TMainWindow>(services);
        window->show();
        return window;
    }
    void SaveSkin(const char* value) {
        TIniFile(places.SettingsFile()).WriteString("skin", "SetSkin", value);
    }
    std::string SavedSkin() {
        // Returns "Error" when no skin value has been saved.
        return TIniFile(places.SettingsFile()).ReadString("SKIN", "setskin", "Error");
    }
    static QString SheetOf(const char* value) {
        // Builds the sheet expected for a skin value from its table entry, with the parent of
        // KX_SKINS_DIR as the base folder.
        return ui::SkinStyleSheet(*ui::FindSkin(QString::fromLatin1(value)),
                                  QStringLiteral(KX_SKINS_DIR "/../"));
    }

    test::PrivatePlaces places;
    test::FakePrompts prompts;
    test::FakeShell shell;
};

TEST_F(SkinsTest, TheMenuOffersSeventeenLooksInOrder) {
    auto window = MakeWindow();
    QMenu* menu = window->ToolBar()->SkinMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts, values;
    for (QAction* action : menu->actions()) {
        texts << action->text();
        values << action->data().toString();
    }
    EXPECT_EQ(texts, (QStringList{"微软MSN皮肤", "冬天的色彩皮肤", "WMP10皮肤", "WinXP标准皮肤",
                                  "Protein样式皮肤", "RealOne风格皮肤", "深蓝色皮肤",
                                  "蓝色玻璃皮肤", "Vista风格皮肤", "Mac苹果皮肤", "深绿色皮肤",
                                  "桔红色皮肤", "绿色玻璃皮肤", "时尚蓝色blue皮肤",
                                  "时尚的Cyan皮肤", "运动黑色皮肤", "XP绿色皮肤"}));
    // The menu does not list the values in number order: skin2 comes first and skin1 tenth. skin17
    // is not offered, yet a saved skin17 is still applied, as SavedValuesByHand shows.
    EXPECT_EQ(values.first(), QStringLiteral("skin2"));
    EXPECT_EQ(values[9], QStringLiteral("skin1"));
    EXPECT_FALSE(values.contains(QStringLiteral("skin17")));
    auto* button =
        qobject_cast<QToolButton*>(window->ToolBar()->widgetForAction(window->ToolBar()->Skin()));
    ASSERT_NE(button, nullptr);
    // In this mode the button's main part acts on its own and its arrow opens the menu.
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("皮肤"));
}

// Every look, built-in or from its file, is a real sheet of its own.
TEST_F(SkinsTest, EachChoiceChangesTheMainWindowAtOnceAndIsSaved) {
    CopySkins();
    auto window = MakeWindow();
    QStringList seen;
    for (QAction* action : window->ToolBar()->SkinMenu()->actions()) {
        const QString value = action->data().toString();
        // Each trigger must apply a sheet at once, one that styles the tool bar and differs from
        // every earlier one, and must save the value straight away.
        action->trigger();
        const QString sheet = window->styleSheet();
        EXPECT_TRUE(sheet.contains(QStringLiteral("QToolBar"))) << value.toStdString();
        EXPECT_FALSE(seen.contains(sheet)) << value.toStdString() << " looks like another skin";
        seen << sheet;
        EXPECT_EQ(SavedSkin(), value.toStdString());
    }
}

TEST_F(SkinsTest, TheAboutBoxTakesTheChosenLookWhenItOpens) {
    auto window = MakeWindow();
    for (QAction* action : window->ToolBar()->SkinMenu()->actions())
        if (action->data().toString() == QStringLiteral("skin1"))
            action->trigger();
    const QString mac = ui::BuiltinStyleSheet(ui::TBuiltinSkin::MacOS);
    EXPECT_EQ(window->styleSheet(), mac);
    QString aboutSheet;
    QStringList unnamed;
    // The zero-delay timer runs from the event loop while the about box is up. It reads the box's
    // sheet and names, then presses its OK button so that trigger can return.
    QTimer::singleShot(0, [&] {
        ui::TAboutBox* about = window->Dialogs().About();
        aboutSheet = about->styleSheet();
        for (QWidget* child : about->findChildren<QWidget*>())
            if (child->accessibleName().isEmpty())
                unnamed << child->metaObject()->className();
        about->findChild<QAbstractButton*>(QStringLiteral("aboutOkButton"))->click();
    });
    window->ToolBar()->About()->trigger();
    EXPECT_EQ(aboutSheet, mac);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ui::TAboutBox::TitleLine(), QStringLiteral("KestrixPSP视频转换器 13.0.5"));
}

TEST_F(SkinsTest, TheChoiceSurvivesARestartAndReachesNewWindows) {
    CopySkins();
    {
        // This window is destroyed at the end of the block, so the window built next must take the
        // skin from the saved setting.
        auto window = MakeWindow();
        for (QAction* action : window->ToolBar()->SkinMenu()->actions())
            if (action->data().toString() == QStringLiteral("skin15"))
                action->trigger();
    }
    auto window = MakeWindow();
    EXPECT_EQ(window->styleSheet(), SheetOf("skin15"));
    QDialog other;
    // A plain dialog opened after the choice takes the same sheet when it is shown.
    other.show();
    EXPECT_EQ(other.styleSheet(), SheetOf("skin15"));
}

TEST_F(SkinsTest, SavedValuesByHand) {
    CopySkins();
    struct Case {
        const char* saved;
        const char* expectedLook; // nullptr: the designed look
    };
    for (const Case& c : {Case{"skin17", "skin17"}, Case{"skin7", "skin7"}, Case{"other", nullptr},
                          Case{"Skin2", nullptr}, Case{"", nullptr}}) {
        SaveSkin(c.saved);
        QDialog window;
        window.show();
        EXPECT_EQ(window.styleSheet(), c.expectedLook ? SheetOf(c.expectedLook) : QString())
            << c.saved;
    }
}

TEST_F(SkinsTest, AMissingSkinFileFallsBackToTheDesignedLook) {
    auto window = MakeWindow(); // no "skins" folder beside the program
    for (QAction* action : window->ToolBar()->SkinMenu()->actions()) {
        if (action->data().toString() == QStringLiteral("skin5"))
            action->trigger();
    }
    // With no skins folder, skin5 still sets a non-empty sheet.
    EXPECT_FALSE(window->styleSheet().isEmpty());
    for (QAction* action : window->ToolBar()->SkinMenu()->actions())
        if (action->data().toString() == QStringLiteral("skin2"))
            action->trigger();
    // skin2 clears the sheet and is still saved.
    EXPECT_TRUE(window->styleSheet().isEmpty());
    EXPECT_EQ(SavedSkin(), "skin2");
}

} // namespace
} // namespace kx

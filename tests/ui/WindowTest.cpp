// The main window without conversions: start-up and its settings, texts,
// accessible names, the controls' start states, the output-folder box, the
// help menu, and the add command's refusals.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "UiTestSupport.h"
#include "platform/IniFile.h"
#include "ui/mainwindow/MainTexts.h"
#include "ui/mainwindow/MainToolBar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/SettingsBox.h"
#include "ui/queue/ConversionList.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Unlike ShowMainWindow, MakeWindow passes no free-space function, so the window uses its own.
class MainWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<ui::TMainWindow> MakeWindow() {
        ui::TMainWindowServices services;
        services.Prompts = &prompts;
        services.Shell = &shell;
        services.Chooser = &chooser;
        auto window = std::make_unique<ui::TMainWindow>(services);
        chooser.Bind(window->Queue().Chosen());
        window->show();
        return window;
    }
    QLineEdit* FolderEdit(ui::TMainWindow& window) {
        return window.findChild<QLineEdit*>(QStringLiteral("outputFolderEdit"));
    }
    QAbstractButton* Button(ui::TMainWindow& window, const char* name) {
        return window.findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    // Declared first so the environment is redirected before any window reads settings; destroyed
    // last.
    test::PrivatePlaces places;
    test::FakePrompts prompts;
    test::FakeShell shell;
    test::DefaultsChooser chooser;
};

// A first start with no settings file must create the default folder under the private home and
// write it to the settings.
TEST_F(MainWindowTest, FirstStartCreatesTheSettingsAndTheDefaultOutputFolder) {
    auto window = MakeWindow();
    const std::string folder = places.Home() + "/Video_Directory";
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(FolderEdit(*window)->text().toStdString(), folder);
    EXPECT_TRUE(FolderEdit(*window)->isReadOnly());
    // The section and key are read in different case from how other tests write them, so this
    // relies on lookups that ignore case. "Error" would surface if the key were missing.
    EXPECT_EQ(TIniFile(places.SettingsFile()).ReadString("outpath", "OUTPATH", "Error"), folder);
}

// Three missing levels check that the parents are created too, not just the last folder.
TEST_F(MainWindowTest, ASetOutputFolderIsCreatedWithItsParents) {
    const std::string folder = places.File("deep/er/out");
    TIniFile(places.SettingsFile()).WriteString("OutPath", "OutPath", folder);
    auto window = MakeWindow();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(FolderEdit(*window)->text().toStdString(), folder);
}

// A saved folder that cannot be made (a drive not plugged in) stays saved;
// this run uses the default and says so.
TEST_F(MainWindowTest, AnUnusableSavedFolderIsKeptAndTheDefaultUsedForThisRun) {
    // A plain file named drive makes drive/videos impossible to create. The system's "Not a
    // directory" reason then appears in the notice.
    test::WriteFile(places.File("drive"), "a file where the drive's folder would be");
    const std::string saved = places.File("drive/videos");
    TIniFile(places.SettingsFile()).WriteString("OutPath", "OutPath", saved);
    // A second, unrelated setting is written so the byte-for-byte check on the file covers more
    // than the path.
    TIniFile(places.SettingsFile()).WriteString("SnapShot", "Picture", "PNG");
    const std::string before = test::ReadFile(places.SettingsFile());
    auto window = MakeWindow();
    const std::string fallback = places.Home() + "/Video_Directory";
    EXPECT_EQ(FolderEdit(*window)->text().toStdString(), fallback);
    EXPECT_TRUE(fs::is_directory(fallback));
    const std::string notice =
        "无法创建输出文件存放目录 " + saved + "（Not a directory），本次使用默认目录 " + fallback;
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(), notice);
    // The notice must also reach the diagnostic log, not only the status bar.
    const auto& lines = window->DiagnosticLog().Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), notice), lines.end());
    EXPECT_EQ(test::ReadFile(places.SettingsFile()), before);
}

TEST_F(MainWindowTest, TitleTextsAndStartStates) {
    auto window = MakeWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kestrix-PSP手机视频转换器"));
    ui::TMainToolBar* bar = window->ToolBar();
    struct Expected {
        QAction* action;
        const char* caption;
        const char* hint;
        bool enabled;
    };
    // Only Add, Skin and Help start enabled, since the list is empty and nothing is converting.
    for (const Expected& e : {Expected{bar->Add(), "添加", "添加要转换的视频音频文件", true},
                              Expected{bar->Remove(), "移除", "从列表中删除选中的文件", false},
                              Expected{bar->Clear(), "清空", "清空转换列表", false},
                              Expected{bar->Start(), "转换", "开始转换视频", false},
                              Expected{bar->Pause(), "暂停", "暂停视频转换", false},
                              Expected{bar->Stop(), "停止", "停止视频转换", false},
                              Expected{bar->Skin(), "皮肤", "更换软件外观皮肤", true},
                              Expected{bar->Help(), "帮助", "软件帮助", true}}) {
        EXPECT_EQ(e.action->text(), QString::fromUtf8(e.caption));
        EXPECT_EQ(e.action->statusTip(), QString::fromUtf8(e.hint));
        EXPECT_EQ(e.action->isEnabled(), e.enabled) << e.caption;
    }
    QStringList addEntries, helpEntries;
    for (QAction* a : bar->AddMenu()->actions())
        addEntries << a->text();
    // Separators are skipped so only the five help entries are compared.
    for (QAction* a : bar->HelpMenu()->actions())
        if (!a->isSeparator())
            helpEntries << a->text();
    EXPECT_EQ(addEntries, (QStringList{"添加一个视频文件", "添加多个视频文件"}));
    EXPECT_EQ(helpEntries,
              (QStringList{"帮助系统?", "网上升级...", "软件网站", "作者联系信箱", "关于软件"}));
    auto* existing = window->findChild<QComboBox*>(QStringLiteral("existingFileChoice"));
    auto* afterAll = window->findChild<QComboBox*>(QStringLiteral("afterAllChoice"));
    EXPECT_EQ(existing->currentText(), QStringLiteral("自动生成相应的新文件名"));
    // The existing-file choice offers exactly two entries. The after-all choice is checked only at
    // its first and second items.
    EXPECT_EQ(existing->count(), 2);
    EXPECT_EQ(afterAll->currentText(), QStringLiteral("打开文件夹查看转换的文件"));
    EXPECT_EQ(afterAll->itemText(1), QStringLiteral("直接关闭计算机"));
    QStringList headers;
    auto* view = window->List()->View();
    for (int c = 0; c < view->model()->columnCount(); ++c)
        headers << view->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"序号", "视频源文件", "源格式", "目标格式", "当前时间",
                                    "转换进度", "状态", "剩余时间"}));
    for (const char* name :
         {"moveUpButton", "moveDownButton", "listRemoveButton", "listClearButton"})
        EXPECT_FALSE(Button(*window, name)->isEnabled()) << name;
    // Information stays enabled on an empty list, unlike the four list buttons.
    EXPECT_TRUE(Button(*window, "informationButton")->isEnabled()); // it does nothing without a row
}

TEST_F(MainWindowTest, HoveringAToolButtonPutsItsHintInTheStatusBar) {
    auto window = MakeWindow();
    QWidget* button = window->ToolBar()->widgetForAction(window->ToolBar()->Start());
    // The action is enabled first, presumably so its hint is not suppressed. hover() makes the
    // status tip go to the status bar even if the mouse move alone does not.
    window->ToolBar()->Start()->setEnabled(true);
    QTest::mouseMove(button);
    window->ToolBar()->Start()->hover();
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("开始转换视频"));
}

// Screen readers find every control by a name.
TEST_F(MainWindowTest, EveryControlHasAnAccessibleName) {
    auto window = MakeWindow();
    int controls = 0;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) ||
                             qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                             qobject_cast<QTableView*>(widget);
        // Hidden widgets and ones without a parent are not controls a user can reach.
        if (!control || widget->parent() == nullptr || !widget->isVisibleTo(window.get()))
            continue;
        if (qobject_cast<QComboBox*>(widget->parentWidget()))
            continue; // a combo box's own line edit
        ++controls;
        QString name = widget->accessibleName();
        if (name.isEmpty())
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                name = button->text();
        EXPECT_FALSE(name.trimmed().isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
    // The lower bound keeps the test from passing if the type filter finds nothing.
    EXPECT_GE(controls, 15);
}

TEST_F(MainWindowTest, BrowseShowsAndSavesAnExistingFolderAndCancelChangesNothing) {
    auto window = MakeWindow();
    const std::string before = TIniFile(places.SettingsFile()).ReadString("OutPath", "OutPath", "");
    // With prompts.folder unset the fake browser reports a cancel. The title is recorded, but the
    // settings must stay as they were.
    QTest::mouseClick(Button(*window, "browseButton"), Qt::LeftButton);
    EXPECT_EQ(prompts.folderTitles, QStringList{"选择输出文件存放目录"});
    EXPECT_EQ(TIniFile(places.SettingsFile()).ReadString("OutPath", "OutPath", ""), before);

    const std::string chosen = places.File("chosen");
    fs::create_directories(chosen);
    prompts.folder = QString::fromStdString(chosen);
    QTest::mouseClick(Button(*window, "browseButton"), Qt::LeftButton);
    EXPECT_EQ(FolderEdit(*window)->text().toStdString(), chosen);
    EXPECT_EQ(TIniFile(places.SettingsFile()).ReadString("OutPath", "OutPath", ""), chosen);
}

// A folder whose name holds a line break would write lines of its own into
// system.ini: it is refused with the reason, and nothing changes.
TEST_F(MainWindowTest, BrowseRefusesAFolderNameWithALineBreak) {
    auto window = MakeWindow();
    const QString shown = FolderEdit(*window)->text();
    const std::string before = test::ReadFile(places.SettingsFile());
    // The folder name carries a newline followed by a section header and key, which would inject
    // entries if written unfiltered.
    const std::string chosen = places.File("new\n[OutPath]\nOutPath=elsewhere");
    fs::create_directories(chosen);
    prompts.folder = QString::fromStdString(chosen);
    QTest::mouseClick(Button(*window, "browseButton"), Qt::LeftButton);
    // Exactly one message, the refusal, and both the shown path and the file bytes are unchanged.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].Text.toStdString(),
              "该文件夹的名称中含有换行符等控制字符，无法保存到设置文件中，请选择其他文件夹！");
    EXPECT_EQ(FolderEdit(*window)->text(), shown);
    EXPECT_EQ(test::ReadFile(places.SettingsFile()), before);
}

TEST_F(MainWindowTest, OpenHandsOnlyAnExistingFolderToTheShell) {
    auto window = MakeWindow();
    QTest::mouseClick(Button(*window, "openFolderButton"), Qt::LeftButton);
    ASSERT_EQ(shell.folders.size(), 1);
    EXPECT_EQ(shell.folders[0], FolderEdit(*window)->text());

    // This folder is never created. After browsing to it, opening must not add a second entry to
    // the shell.
    prompts.folder = QString::fromStdString(places.File("not-there"));
    QTest::mouseClick(Button(*window, "browseButton"), Qt::LeftButton);
    QTest::mouseClick(Button(*window, "openFolderButton"), Qt::LeftButton);
    EXPECT_EQ(shell.folders.size(), 1);
}

TEST_F(MainWindowTest, HelpMenuOpensTheHelpFileTheSiteAndTheMailAddress) {
    auto window = MakeWindow();
    window->ToolBar()->HelpSystem()->trigger();
    window->ToolBar()->WebSite()->trigger();
    window->ToolBar()->SupportMail()->trigger();
    ASSERT_EQ(shell.addresses.size(), 3);
    // The help file is opened from the app folder, followed by a web address and a mail address in
    // that order.
    EXPECT_EQ(shell.addresses[0], QString::fromStdString(places.App() + "/help.html"));
    EXPECT_TRUE(shell.addresses[1].startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(shell.addresses[2].startsWith(QStringLiteral("mailto:")));
}

TEST_F(MainWindowTest, AnUnknownFileIsRefusedWithItsMessage) {
    auto window = MakeWindow();
    // The .avi extension is real, but the content is plain text, so the refusal must come from
    // probing the file, not from its name.
    const std::string text = places.File("notes.avi");
    test::WriteFile(text, "just some words, not a video\n");
    prompts.files = {QString::fromStdString(text)};
    window->ToolBar()->AddOneFile()->trigger();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].Text,
              QStringLiteral("无法识别的音频或视频文件！") + QString::fromStdString(text));
    EXPECT_EQ(prompts.messages[0].Caption, QStringLiteral("提示"));
    EXPECT_EQ(window->Queue().RowCount(), 0);
    EXPECT_FALSE(window->ToolBar()->Start()->isEnabled());
    bool logged = false;
    for (const std::string& line : window->DiagnosticLog().Lines())
        logged = logged || line.rfind("***文件打开失败 ", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST_F(MainWindowTest, TheAddDialogsOfferTheFilterListFirstEntryFirst) {
    auto window = MakeWindow();
    // The fake returns an empty list here, so nothing is added, but the filters passed to it are
    // still recorded.
    window->ToolBar()->AddSeveralFiles()->trigger(); // the fake dialog is cancelled
    // Twenty filters, with the combined all-supported-types entry first so it is the dialog's
    // default.
    ASSERT_EQ(prompts.lastFilters.size(), 20);
    EXPECT_TRUE(prompts.lastFilters[0].startsWith(QStringLiteral("所有支持的文件类型")));
    EXPECT_EQ(window->Queue().RowCount(), 0);
}

} // namespace
} // namespace kx

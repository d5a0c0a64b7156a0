// The update window against a real HTTP server on 127.0.0.1: newer, same and
// older versions, broken descriptions, error pages, a silent server, a body
// over the cap, the download link, and a second click during a check.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "LoopbackHttpServer.h"
#include "UiTestSupport.h"
#include "ui/dialogs/AuxDialogs.h"
#include "ui/dialogs/update/UpdateWindow.h"
#include "ui/mainwindow/MainToolBar.h"
#include "ui/mainwindow/MainWindow.h"

namespace kx {
namespace {

// Builds a description body in the INI layout the window parses: a [version] section with new,
// date, links1 and size keys and CRLF line ends. Tests vary only the version and the link.
QByteArray Description(const char* version, const char* link = "https://example.org/kx-setup.exe") {
    return QByteArray("[version]\r\nnew=") + version + "\r\ndate=2026-12-01\r\nlinks1=" + link +
           "\r\nsize=12.5MB\r\n";
}

class UpdateTest : public ::testing::Test {
protected:
    // The address goes into the environment and the limits are set before the first show, so every
    // check in a test reaches the loopback server under the same limits.
    UpdateTest() {
        qputenv("KESTRIX_UPDATE_URL", server.Address().toString().toUtf8());
        window.SetLimits({1500, 64 * 1024});
        window.show();
    }
    // The variable is removed so a later test never inherits this server's address.
    ~UpdateTest() override { qunsetenv("KESTRIX_UPDATE_URL"); }

    QString Status() { return window.findChild<QLabel*>(QStringLiteral("updateStatus"))->text(); }
    QString Messages() {
        return window.findChild<QPlainTextEdit*>(QStringLiteral("updateMessages"))->toPlainText();
    }
    QPushButton* Button(const char* name) {
        return window.findChild<QPushButton*>(QLatin1String(name));
    }
    // "(none)" stands in for a missing file, so a comparison against a real description fails
    // instead of matching an empty read.
    QByteArray SavedDescription() {
        QFile file(QString::fromStdString(places.App() + "/update.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    // Members are built in declaration order. The private places and the server therefore exist
    // before the window reads its settings and address.
    test::PrivatePlaces places;
    test::FakeShell shell;
    test::LoopbackHttpServer server;
    ui::TUpdateWindow window{shell};
};

TEST_F(UpdateTest, ANewerVersionIsOfferedWithItsDetails) {
    server.Answer(200, Description("1.64"));
    EXPECT_FALSE(Button("updateDownloadButton")->isEnabled());
    // The expectations right after the click rely on the check having finished by the time
    // mouseClick returns.
    QTest::mouseClick(Button("updateCheckButton"), Qt::LeftButton);
    EXPECT_EQ(Status(), QStringLiteral("发现新版本程序,您可以升级下载新版本。"));
    EXPECT_EQ(Messages(), QStringLiteral("发现新版本程序....\n软件名称:KestrixPSP视频转换器\n"
                                         "最新版本:1.64\n更新日期:2026-12-01\n软件大小:12.5MB\n"
                                         "下载链接:https://example.org/kx-setup.exe\n\n"
                                         "检测完成,您可以点击<开始下载>按钮打开下载最新升级版本。"
                                         "推荐您使用（网际快车）软件下载。"));
    EXPECT_TRUE(Button("updateDownloadButton")->isEnabled());
    EXPECT_EQ(window.findChild<QProgressBar*>()->value(), 100);
    EXPECT_EQ(SavedDescription(), Description("1.64"));
    QTest::mouseClick(Button("updateDownloadButton"), Qt::LeftButton);
    EXPECT_EQ(shell.addresses, QStringList{"https://example.org/kx-setup.exe"});
    EXPECT_EQ(Messages(), QStringLiteral("下载链接:https://example.org/kx-setup.exe"));
    window.hide();
    // Showing the window again clears the previous result, so the download button needs a fresh
    // check.
    window.show(); // the download waits for a new check
    EXPECT_FALSE(Button("updateDownloadButton")->isEnabled());
    EXPECT_EQ(Status(), QStringLiteral("状态信息:"));
}

TEST_F(UpdateTest, TheSameOrAnOlderVersionIsNotOffered) {
    // Each of these is the same as 1.63 or older. For example, 1.7 is older because its parts
    // compare as numbers and 7 is less than 63. 1.63.0 counts as equal, not newer.
    for (const char* version : {"1.63", "1.63.0", "1.7", "1.5", "0.99"}) {
        server.Answer(200, Description(version));
        window.Check();
        EXPECT_EQ(Status(), QStringLiteral("没有检测到新版本,现在使用的为最新版本!")) << version;
        EXPECT_EQ(Messages(), Status());
        EXPECT_FALSE(Button("updateDownloadButton")->isEnabled()) << version;
    }
}

// A description the window cannot trust is a failed check, never a new version.
TEST_F(UpdateTest, BrokenDescriptionsFail) {
    // Covers a missing size, a wrong section, no section at all, an empty version, a non-numeric
    // version, and two links whose schemes are not web addresses.
    const QByteArray cases[] = {
        "[version]\r\nnew=1.64\r\ndate=x\r\nlinks1=https://example.org/a\r\n", // no size
        "[other]\r\nnew=1.64\r\n",
        "just text, no description",
        Description(""),
        Description("new!"),
        Description("1.64", "file:///etc/passwd"),
        Description("1.64", "javascript:alert(1)"),
    };
    for (const QByteArray& body : cases) {
        server.Answer(200, body);
        window.Check();
        EXPECT_EQ(Status(), QStringLiteral("升级信息无效,检测失败!请稍后再试...")) << body.data();
        EXPECT_FALSE(Button("updateDownloadButton")->isEnabled()) << body.data();
    }
    // None of the refused descriptions may pass its link to the shell.
    EXPECT_TRUE(shell.addresses.isEmpty());
}

// Error pages, silence and oversized bodies fail and never replace the last
// good description.
TEST_F(UpdateTest, FailedTransfersKeepTheLastDescription) {
    // A good check first leaves a saved description that the failing cases must not overwrite.
    server.Answer(200, Description("1.60"));
    window.Check();
    const QByteArray good = SavedDescription();
    ASSERT_EQ(good, Description("1.60"));
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool announceLength;
    };
    // A valid description followed by 200 KiB of filler. The two oversize cases differ only in
    // announceLength.
    const QByteArray huge = Description("1.99") + QByteArray(200 * 1024, 'x');
    for (const Case& c :
         {Case{"404", 404, Description("1.99"), true}, Case{"500", 500, Description("1.99"), true},
          Case{"announced too large", 200, huge, true},
          Case{"too large unannounced", 200, huge, false}}) {
        server.Answer(c.status, c.body, c.announceLength);
        window.Check();
        EXPECT_EQ(Status(), QStringLiteral("连接失败!可能网络忙或没连接到网络...")) << c.name;
        EXPECT_EQ(Messages(), Status()) << c.name;
        EXPECT_FALSE(Button("updateDownloadButton")->isEnabled()) << c.name;
        EXPECT_EQ(SavedDescription(), good) << c.name;
    }
}

TEST_F(UpdateTest, ASilentServerFailsWithinTheTimeOut) {
    server.NeverAnswer();
    QElapsedTimer clock;
    clock.start();
    window.Check();
    // The whole check, including its wait on a server that never replies, must end within ten
    // seconds.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(Status(), QStringLiteral("连接失败!可能网络忙或没连接到网络..."));
}

TEST_F(UpdateTest, NoServerAtAllFails) {
    // The address is taken before closing. The host check shows the failed request was aimed at
    // loopback.
    const QUrl address = server.Address();
    server.close();
    window.Check();
    EXPECT_EQ(Status(), QStringLiteral("连接失败!可能网络忙或没连接到网络..."));
    EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));
}

TEST_F(UpdateTest, ASecondClickDuringACheckDoesNothing) {
    server.NeverAnswer();
    bool checkingSeen = false;
    // This timer can only fire while Check is still running its own event loop. It then finds the
    // check busy and the button disabled, and tries both a direct call and a click.
    QTimer::singleShot(200, &window, [&] {
        checkingSeen = window.Checking();
        EXPECT_FALSE(Button("updateCheckButton")->isEnabled());
        window.Check();
        QTest::mouseClick(Button("updateCheckButton"), Qt::LeftButton);
    });
    window.Check();
    EXPECT_TRUE(checkingSeen);
    // One request shows that neither the nested call nor the click started a second transfer.
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_TRUE(Button("updateCheckButton")->isEnabled());
}

TEST_F(UpdateTest, TheHelpMenuOpensTheWindowAndKeepsItsLink) {
    test::FakePrompts prompts;
    // Uses a null chooser and no free-space function, since this test never adds files.
    ui::TMainWindow main({&prompts, &shell, nullptr, {}});
    main.show();
    ui::TUpdateWindow* update = main.Dialogs().Update();
    update->SetLimits({1500, 64 * 1024});
    server.Answer(200, Description("2.0"));
    bool shown = false;
    // The help action opens the window modally, so this zero-delay timer runs inside that modal
    // loop. It checks and then closes the window to let trigger() return.
    QTimer::singleShot(0, update, [&] {
        shown = QApplication::activeModalWidget() == update;
        update->Check();
        update->findChild<QPushButton*>(QStringLiteral("updateCloseButton"))->click();
    });
    main.ToolBar()->OnlineUpdate()->trigger();
    EXPECT_TRUE(shown);
    // The link from the check is still held after the window closes.
    EXPECT_EQ(update->UpdateLink(), QStringLiteral("https://example.org/kx-setup.exe"));
}

TEST_F(UpdateTest, VersionsCompareByTheirNumbers) {
    EXPECT_EQ(ui::CompareVersions(QStringLiteral("1.63"), QStringLiteral("1.63")), 0);
    EXPECT_EQ(ui::CompareVersions(QStringLiteral("1.64"), QStringLiteral("1.63")), 1);
    // 1.100 is above 1.63 and 1.7 below it, which shows the parts compare as integers, not as
    // text. A single part like 2 still compares against two.
    EXPECT_EQ(ui::CompareVersions(QStringLiteral("1.100"), QStringLiteral("1.63")), 1);
    EXPECT_EQ(ui::CompareVersions(QStringLiteral("1.7"), QStringLiteral("1.63")), -1);
    EXPECT_EQ(ui::CompareVersions(QStringLiteral("2"), QStringLiteral("1.63")), 1);
    // An empty part or a negative part gives a result the test expects to be false.
    EXPECT_FALSE(ui::CompareVersions(QStringLiteral("1..2"), QStringLiteral("1.63")));
    EXPECT_FALSE(ui::CompareVersions(QStringLiteral("1.-2"), QStringLiteral("1.63")));
}

TEST_F(UpdateTest, TheWindowsTextsAndNames) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("网上升级"));
    EXPECT_EQ(window.size(), QSize(604, 412));
    QStringList unnamed;
    // Qt's own helper widgets, whose object names start with qt_, are exempt. Every other child
    // must carry an accessible name.
    for (QWidget* child : window.findChildren<QWidget*>())
        if (child->accessibleName().isEmpty() &&
            !child->objectName().startsWith(QLatin1String("qt_")))
            unnamed << child->metaObject()->className();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char(' ')).toStdString();
    for (const char* line :
         {"软件更新步骤:", "1.请确认您已经连接到网上,如果您设置了防火墙,必须允许程序通过.",
          "2.检测软件是否有新版本,如果有点击下载按钮.",
          "3.软件更新可能需要30秒--几分钟,这期间请您耐心等待..."}) {
        bool found = false;
        // Each step line must match one label's text exactly, not just appear within it.
        for (QLabel* label : window.findChildren<QLabel*>())
            found = found || label->text() == QString::fromUtf8(line);
        EXPECT_TRUE(found) << line;
    }
}

} // namespace
} // namespace kx

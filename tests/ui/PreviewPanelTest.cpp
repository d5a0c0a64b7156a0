// The preview panel in the real main window, with the real player on SDL's
// dummy drivers: selecting a row opens its file paused, the buttons drive the
// player, snapshots land in the snapshot folder in the chosen type, and the
// snapshot menu keeps its settings.
#include <gtest/gtest.h>

#include <QLabel>

#include <QAction>
#include <QImageReader>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "UiTestSupport.h"
#include "platform/IniFile.h"
#include "player/FFPlay.h"
#include "support/TestMedia.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/preview/PictureWindow.h"
#include "ui/preview/PreviewPanel.h"
#include "ui/preview/PreviewTexts.h"
#include "ui/preview/SeekBar.h"
#include "ui/preview/VideoSurface.h"
#include "ui/queue/ConversionList.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

class PreviewPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadLibrariesOrDie();
        fs::create_directories(places.File("src"));
        window = test::ShowMainWindow(prompts, shell, chooser);
    }
    void TearDown() override { window.reset(); }

    ui::TPreviewPanel& Panel() { return *window->Preview(); }
    TFFPlayer& Player() { return Panel().Player(); }
    QToolButton* Button(const char* name) {
        return Panel().findChild<QToolButton*>(QString::fromLatin1(name));
    }
    QAction* Action(const char* name) {
        return Panel().findChild<QAction*>(QString::fromLatin1(name));
    }
    QString Status() { return window->statusBar()->currentMessage(); }
    TIniFile Settings() { return TIniFile(places.SettingsFile()); }
    // Adds a generated clip as a row; adding selects it, which opens the preview.
    std::string AddClip(const std::string& name, double seconds = 2.0) {
        return AddClip(name, test::H264AacMp4(seconds));
    }
    std::string AddClip(const std::string& name, const test::TestMediaSpec& spec) {
        const std::string path = places.File("src/" + name);
        test::MakeTestMedia(path, spec);
        window->AddFiles({QString::fromStdString(path)});
        return path;
    }
    bool WaitForState(TPlayState state) {
        return test::WaitUntil([&] { return Player().State() == state; }, 10000);
    }
    // The opens and closes asked for so far are carried out.
    bool Settled() { return Panel().PreviewSettled(10000); }
    // A preview open and showing its first picture, paused.
    void OpenClip(const std::string& name = "movie.mp4",
                  const test::TestMediaSpec& spec = test::H264AacMp4(2.0)) {
        clip = AddClip(name, spec);
        ASSERT_TRUE(Settled());
        ASSERT_TRUE(WaitForState(psPause)) << Player().ErrorText();
        ASSERT_TRUE(test::WaitUntil([&] { return Player().PictureShown(); }, 10000));
    }
    std::string SnapshotFolder() { return places.Home() + "/Video_Directory/快照"; }

    test::PrivatePlaces places;
    test::FakePrompts prompts;
    test::FakeShell shell;
    test::DefaultsChooser chooser;
    std::unique_ptr<ui::TMainWindow> window;
    std::string clip;
};

TEST_F(PreviewPanelTest, SelectingARowOpensItsFilePausedAndLeavingNoRowClosesIt) {
    EXPECT_FALSE(Panel().Surface()->PictureShown());
    OpenClip();
    EXPECT_TRUE(Player().Playing());
    EXPECT_EQ(Player().FileName(), clip);
    EXPECT_EQ(Panel().PreviewFile().toStdString(), clip);
    EXPECT_NEAR(Panel().PreviewDurationUs(), 2000000, 100000);
    EXPECT_EQ(Panel().SeekBar()->maximum(), Panel().SeekBar()->width());
    EXPECT_EQ(Panel().SeekBar()->value(), 0);
    EXPECT_TRUE(Panel().Surface()->PictureShown());

    // Another row replaces the file.
    const std::string second = AddClip("second.mp4");
    EXPECT_TRUE(test::WaitUntil([&] { return Player().FileName() == second; }));
    EXPECT_TRUE(WaitForState(psPause));

    window->List()->View()->clearSelection();
    EXPECT_FALSE(Panel().Surface()->PictureShown());
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(Player().Playing());
}

// Keys steer the preview; the seek bar and the time label follow it.
TEST_F(PreviewPanelTest, KeysSeekPlayAndSetTheVolumeWhileTheTimeLabelFollows) {
    OpenClip("long.mp4", test::H264AacMp4(12.0));
    QLabel* time = Panel().TimeLabel();
    EXPECT_EQ(time->text(), QStringLiteral("00:00:00 / 00:00:12"));
    EXPECT_EQ(time->accessibleName(), QStringLiteral("播放时间"));

    QTest::keyClick(&Panel(), Qt::Key_Right); // 5 s on
    EXPECT_EQ(time->text(), QStringLiteral("00:00:05 / 00:00:12"));
    EXPECT_NEAR(Panel().SeekBar()->value(), Panel().SeekBar()->maximum() * 5 / 12, 1);
    QTest::keyClick(&Panel(), Qt::Key_Right);
    QTest::keyClick(&Panel(), Qt::Key_Left);
    EXPECT_EQ(time->text(), QStringLiteral("00:00:05 / 00:00:12"));

    // Space plays: the label moves on with the playback; Space again pauses.
    QTest::keyClick(&Panel(), Qt::Key_Space);
    EXPECT_EQ(Player().State(), psResume);
    EXPECT_TRUE(
        test::WaitUntil([&] { return time->text().startsWith(QStringLiteral("00:00:06")); }, 10000))
        << time->text().toStdString();
    QTest::keyClick(&Panel(), Qt::Key_Space);
    EXPECT_EQ(Player().State(), psPause);

    // Up and Down set the volume, which the sound button's hint tells.
    const int volume = Player().AudioVolume();
    QTest::keyClick(&Panel(), Qt::Key_Down);
    EXPECT_EQ(Player().AudioVolume(), volume - 16);
    EXPECT_TRUE(Button("previewSoundButton")
                    ->toolTip()
                    .contains(QString::number((volume - 16) * 100 / 128) + QStringLiteral("%")));
    QTest::keyClick(&Panel(), Qt::Key_Up);
    EXPECT_EQ(Player().AudioVolume(), volume);
}

// While paused, "." and "," show the next and the previous picture.
TEST_F(PreviewPanelTest, PeriodAndCommaStepOnePictureWhilePaused) {
    OpenClip("steps.mp4", test::H264AacMp4(3.0)); // 25 pictures a second
    const auto shownAt = [&](int64_t us) {
        return test::WaitUntil(
            [&] {
                int64_t timeUs = -1;
                Player().CurrentFrame(timeUs);
                return std::llabs(timeUs - us) <= 1000;
            },
            10000);
    };
    ASSERT_TRUE(shownAt(0));
    QTest::keyClick(&Panel(), Qt::Key_Period);
    EXPECT_TRUE(shownAt(40000));
    QTest::keyClick(&Panel(), Qt::Key_Period);
    EXPECT_TRUE(shownAt(80000));
    QTest::keyClick(&Panel(), Qt::Key_Comma);
    EXPECT_TRUE(shownAt(40000));
    EXPECT_EQ(Player().State(), psPause);
}

TEST_F(PreviewPanelTest, ButtonsPlayPauseStopAndMute) {
    OpenClip();
    QTest::mouseClick(Button("previewPlayButton"), Qt::LeftButton);
    EXPECT_EQ(Player().State(), psResume);
    QTest::mouseClick(Button("previewPauseButton"), Qt::LeftButton);
    EXPECT_EQ(Player().State(), psPause);

    QTest::mouseClick(Button("previewSoundButton"), Qt::LeftButton);
    EXPECT_TRUE(Player().Mute());
    QTest::mouseClick(Button("previewSoundButton"), Qt::LeftButton);
    EXPECT_FALSE(Player().Mute());

    // "停止" opens the file again at its start, paused.
    QTest::mouseClick(Button("previewPlayButton"), Qt::LeftButton);
    test::RunEventsFor(600);
    QTest::mouseClick(Button("previewStopButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitForState(psPause));
    int64_t timeUs = -1;
    ASSERT_TRUE(test::WaitUntil([&] { return Player().CurrentFrame(timeUs)->Width() > 0; }));
    EXPECT_LT(timeUs, 200000);

    // Without a selected row "停止" does nothing.
    window->List()->View()->clearSelection();
    QTest::mouseClick(Button("previewStopButton"), Qt::LeftButton);
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(Player().Playing());
}

// A release seeks to its share of the duration and plays on; the clip is
// long enough that playing there without a seek would take far longer.
TEST_F(PreviewPanelTest, ReleasingTheSeekBarSeeksToItsPlaceAndPlays) {
    clip = AddClip("long.mp4", 12.0);
    ASSERT_TRUE(WaitForState(psPause)) << Player().ErrorText();
    ui::TSeekBar* bar = Panel().SeekBar();
    const QPoint middle(bar->width() / 2, bar->height() / 2);
    auto releaseAt = [&](int value) {
        QTest::mousePress(bar, Qt::LeftButton, {}, middle);
        bar->setValue(value);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, middle);
        EXPECT_EQ(Player().State(), psResume);
    };
    releaseAt(bar->maximum() / 2);
    EXPECT_TRUE(test::WaitUntil([&] { return Player().CurrentPosition() >= 5800000; }, 4000))
        << Player().CurrentPosition();
    // The right end is the full duration.
    releaseAt(bar->maximum());
    EXPECT_TRUE(test::WaitUntil([&] { return Player().State() == psEnd; }, 4000));
}

// Every type twice into the default folder: numbered from 1, readable at the
// video's size, confirmed with the camera sound. The clip has no sound, so
// the camera gets the one output the dummy audio driver offers.
TEST_F(PreviewPanelTest, SnapshotsInEveryTypeAreNumberedAndReadable) {
    fs::create_directories(places.App() + "/sounds");
    fs::copy_file(KX_SOUNDS_DIR "/cam.wav", places.App() + "/sounds/cam.wav");
    test::TestMediaSpec silent = test::H264AacMp4(2.0);
    silent.audioCodec.clear();
    OpenClip("movie.mp4", silent);
    const struct {
        const char* entry;
        const char* value;
        const char* extension;
        const char* reader;
    } cases[] = {{"snapshotTypeBMP", "BMP", ".bmp", "bmp"},
                 {"snapshotTypeJPG", "JPG", ".jpg", "jpeg"},
                 {"snapshotTypeGIF", "GIF", ".gif", "gif"},
                 {"snapshotTypePNG", "PNG", ".png", "png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Action(c.entry)->trigger();
        EXPECT_EQ(Settings().ReadString("SnapShot", "Picture", ""), c.value);
        for (int n = 1; n <= 2; ++n) {
            window->statusBar()->clearMessage();
            QTest::mouseClick(Button("snapshotButton"), Qt::LeftButton);
            EXPECT_EQ(Status(), QString::fromUtf8(ui::text::SnapshotTaken));
            const std::string file = SnapshotFolder() + "/movie_" + std::to_string(n) + c.extension;
            QImageReader reader(QString::fromStdString(file));
            EXPECT_EQ(reader.format(), QByteArray(c.reader)) << file;
            EXPECT_EQ(reader.size(), QSize(320, 240)) << file;
            EXPECT_FALSE(reader.read().isNull()) << reader.errorString().toStdString();
        }
    }
    EXPECT_EQ(Settings().ReadString("SnapShot", "Dir", ""), SnapshotFolder());
    EXPECT_TRUE(Panel().CameraSound().HasDevice()) << Panel().CameraSound().ErrorText();
}

TEST_F(PreviewPanelTest, NumberingTakesTheSmallestFreeNumber) {
    OpenClip("movie.mp4");
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(Button("snapshotButton"), Qt::LeftButton);
    const std::string first = SnapshotFolder() + "/movie_1.bmp";
    ASSERT_TRUE(fs::exists(SnapshotFolder() + "/movie_3.bmp"));
    fs::remove(first);
    QTest::mouseClick(Button("snapshotButton"), Qt::LeftButton);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_FALSE(fs::exists(SnapshotFolder() + "/movie_4.bmp"));
}

TEST_F(PreviewPanelTest, SnapshotWithNothingOpenWritesNothingAndSaysNothing) {
    window->statusBar()->showMessage(QStringLiteral("before"));
    QTest::mouseClick(Button("snapshotButton"), Qt::LeftButton);
    EXPECT_EQ(Status(), QStringLiteral("before"));
    ASSERT_TRUE(fs::is_directory(SnapshotFolder()));
    EXPECT_TRUE(fs::is_empty(SnapshotFolder()));
    EXPECT_FALSE(Panel().CameraSound().HasDevice());
}

// Open, but no picture shown: a video stream whose pictures never come (its
// encoder got none) and a file with sound only. No file, no sound, and the
// status bar says why.
TEST_F(PreviewPanelTest, SnapshotBeforeAnyPictureWritesNothingAndSaysSo) {
    fs::create_directories(places.App() + "/sounds");
    fs::copy_file(KX_SOUNDS_DIR "/cam.wav", places.App() + "/sounds/cam.wav");
    test::TestMediaSpec noPictures = test::H264AacMkv(2.0);
    noPictures.videoChain = "trim=end_frame=0"; // Matroska keeps the empty video track
    const struct {
        const char* name;
        test::TestMediaSpec spec;
    } cases[] = {{"no-pictures.mkv", noPictures}, {"sound.wav", test::PcmWav(2.0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddClip(c.name, c.spec);
        // Opened by the add (it selects the row); no picture can come.
        ASSERT_TRUE(Settled());
        ASSERT_EQ(Player().FileName(), places.File("src/") + c.name) << Player().ErrorText();
        ASSERT_TRUE(Player().Playing());
        EXPECT_FALSE(Player().PictureShown());
        window->statusBar()->clearMessage();
        QTest::mouseClick(Button("snapshotButton"), Qt::LeftButton);
        EXPECT_EQ(Status(), QString::fromUtf8(ui::text::SnapshotNoPicture));
        ASSERT_TRUE(fs::is_directory(SnapshotFolder()));
        EXPECT_TRUE(fs::is_empty(SnapshotFolder()));
        EXPECT_FALSE(Panel().CameraSound().HasDevice());
    }
}

TEST_F(PreviewPanelTest, ASnapshotThatCannotBeSavedSaysSo) {
    const std::string blocker = places.File("blocker");
    test::WriteFile(blocker, "a file where the folder should be");
    Settings().WriteString("SnapShot", "Dir", blocker + "/shots");
    OpenClip();
    QTest::mouseClick(Button("snapshotButton"), Qt::LeftButton);
    EXPECT_TRUE(Status().startsWith(QString::fromUtf8(ui::text::SnapshotFailed)))
        << Status().toStdString();
    EXPECT_FALSE(fs::exists(blocker + "/shots"));
}

TEST_F(PreviewPanelTest, SnapshotMenuFolderAndTypeSettings) {
    QMenu* menu = Panel().SnapshotMenu();
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (QStringList{"打开快照目录", "设置快照目录", "-", "快照保存类型"}));
    EXPECT_TRUE(Action("snapshotTypeBMP")->isChecked());

    // A value that is none of the four becomes "BMP" when the menu opens.
    Settings().WriteString("SnapShot", "Picture", "TIFF");
    Action("snapshotTypePNG")->setChecked(true);
    menu->popup(QPoint(0, 0));
    menu->hide();
    EXPECT_EQ(Settings().ReadString("SnapShot", "Picture", ""), "BMP");
    EXPECT_TRUE(Action("snapshotTypeBMP")->isChecked());

    Action("openSnapshotFolderAction")->trigger();
    EXPECT_EQ(shell.folders, QStringList{QString::fromStdString(SnapshotFolder())});
    EXPECT_TRUE(fs::is_directory(SnapshotFolder()));

    Action("setSnapshotFolderAction")->trigger(); // cancelled
    EXPECT_EQ(prompts.folderTitles, QStringList{"选择快照文件存放目录"});
    EXPECT_EQ(Settings().ReadString("SnapShot", "Dir", ""), SnapshotFolder());
    const std::string chosen = places.File("shots");
    fs::create_directories(chosen);
    prompts.folder = QString::fromStdString(chosen);
    Action("setSnapshotFolderAction")->trigger();
    EXPECT_EQ(Settings().ReadString("SnapShot", "Dir", ""), chosen);

    // A name with a line break is refused with the reason; the file keeps every byte.
    const std::string broken = places.File("shots\r\nPicture=PNG");
    fs::create_directories(broken);
    const std::string before = test::ReadFile(places.SettingsFile());
    prompts.folder = QString::fromStdString(broken);
    Action("setSnapshotFolderAction")->trigger();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].Text.toStdString(),
              "该文件夹的名称中含有换行符等控制字符，无法保存到设置文件中，请选择其他文件夹！");
    EXPECT_EQ(test::ReadFile(places.SettingsFile()), before);
}

// Mean brightness of an image, 0..255.
int MeanBrightness(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int64_t sum = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            sum += qGray(line[x]);
    }
    const int64_t count = static_cast<int64_t>(rgb.width()) * rgb.height();
    return count > 0 ? static_cast<int>(sum / count) : 0;
}

// The window paints the pictures itself (no native window is involved), so
// they show on any desktop and read back from the widget: the file's picture
// at the area's size, not black, moving while it plays.
TEST_F(PreviewPanelTest, ThePictureIsPaintedByTheWindowAndMovesWhilePlaying) {
    OpenClip("moving.mp4", test::H264AacMp4(4.0));
    ui::TVideoSurface* surface = Panel().Surface();
    ASSERT_TRUE(test::WaitUntil([&] { return surface->PictureShown(); }, 10000));
    EXPECT_EQ(surface->Picture().size(), surface->PictureSize());
    const QImage first = surface->grab().toImage();
    EXPECT_GT(MeanBrightness(first), 30);
    QTest::mouseClick(Button("previewPlayButton"), Qt::LeftButton);
    EXPECT_TRUE(test::WaitUntil([&] { return surface->grab().toImage() != first; }, 10000));
}

// A double click opens the picture larger; the player draws at that size,
// keys steer it there, F11 and Escape switch full screen, and closing it
// brings the pictures back to the panel.
TEST_F(PreviewPanelTest, ADoubleClickShowsThePictureLargerInAWindowThatCanGoFullScreen) {
    OpenClip("large.mp4", test::H264AacMp4(4.0));
    QTest::mouseDClick(Panel().Surface(), Qt::LeftButton);
    ui::TPictureWindow* large = Panel().LargeView();
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(large->isVisible());
    ui::TVideoSurface* big = large->Surface();
    const auto drawnAtSizeOf = [](ui::TVideoSurface* s) {
        return test::WaitUntil([s] { return s->Picture().size() == s->PictureSize(); }, 10000);
    };
    ASSERT_TRUE(drawnAtSizeOf(big));
    EXPECT_GT(big->PictureSize().width(), Panel().Surface()->PictureSize().width());
    EXPECT_GT(MeanBrightness(big->grab().toImage()), 30);

    large->resize(800, 500);
    EXPECT_TRUE(drawnAtSizeOf(big));
    QTest::keyClick(large, Qt::Key_Space);
    EXPECT_EQ(Player().State(), psResume);
    QTest::keyClick(large, Qt::Key_Space);
    EXPECT_EQ(Player().State(), psPause);

    QTest::keyClick(large, Qt::Key_F11);
    EXPECT_TRUE(large->FullScreen());
    EXPECT_TRUE(large->windowState() & Qt::WindowFullScreen);
    QTest::keyClick(large, Qt::Key_Escape);
    EXPECT_FALSE(large->FullScreen());
    EXPECT_EQ(Panel().LargeView(), large);
    QTest::keyClick(large, Qt::Key_Escape);
    EXPECT_EQ(Panel().LargeView(), nullptr);
    EXPECT_TRUE(drawnAtSizeOf(Panel().Surface()));
}

} // namespace
} // namespace kx

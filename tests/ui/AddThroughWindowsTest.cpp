// The add command through the real chooser and options window of the main
// window: a clip range and non-default choices reach the converted file; the
// information window shows the added file's facts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "ModalScript.h"
#include "UiTestSupport.h"
#include "platform/IniFile.h"
#include "probe/AVProbe.h"
#include "support/TestMedia.h"
#include "ui/chooser/ChooserWindow.h"
#include "ui/info/InfoWindow.h"
#include "ui/mainwindow/MainToolBar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/options/OptionsWindow.h"
#include "ui/queue/ConversionList.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

void Pick(ui::TOptionsWindow& options, TChoiceBox box, const char* text) {
    // Matches the exact item text. A failed ASSERT returns only from Pick, so the test goes on
    // with the earlier choice.
    QComboBox* combo = options.Box(box);
    const int index = combo->findText(QString::fromUtf8(text));
    ASSERT_GE(index, 0) << text;
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt emits only on user interaction, so it is
    // emitted here to run the handlers tied to a user's choice.
    emit combo->activated(index);
}

void Type(ui::TOptionsWindow& options, TTimeField field, const char* text) {
    // Clears the field, then sends key clicks so that the field gets the key events a user would
    // make.
    options.TimeField(field)->clear();
    QTest::keyClicks(options.TimeField(field), text);
}

TEST(AddThroughWindows, ChoicesAndClipRangeReachTheConvertedFile) {
    test::LoadLibrariesOrDie();
    test::PrivatePlaces places;
    const std::string out = places.File("out");
    fs::create_directories(out);
    // Points the settings' output path at the private `out` directory, where the converted file is
    // then looked for.
    TIniFile(places.SettingsFile()).WriteString("OutPath", "OutPath", out);
    const std::string source = places.File("long.mp4");
    // 125 s is long enough for the 1:30–2:00 clip range and reads back as 00:02:05 in the
    // information window.
    test::TestMediaSpec spec = test::H264AacMp4(125.0);
    spec.width = 96;
    spec.height = 64;
    spec.frameRateNum = 5;
    test::MakeTestMedia(source, spec);

    test::FakePrompts prompts;
    test::FakeShell shell;
    ui::TMainWindowServices services;
    services.Prompts = &prompts;
    services.Shell = &shell;
    ui::TMainWindow window(services);
    window.show();
    auto* chooser = window.findChild<ui::TChooserWindow*>();
    auto* options = window.findChild<ui::TOptionsWindow*>();
    ASSERT_TRUE(chooser && options);

    test::ModalScript script;
    script.Then([&] { return chooser; },
                [&] {
                    chooser->Tabs()->setCurrentIndex(
                        2); // "更多电脑常用视频格式": profile 1 selected
                    QTest::mouseClick(chooser->NextButton(), Qt::LeftButton);
                });
    script.Then([&] { return options; },
                [&] {
                    Pick(*options, cbVideoEncoder, "H264/AVC高清视频压缩器");
                    Pick(*options, cbFrameSize, "176*144");
                    Pick(*options, cbSampleRate, "22050");
                    options->ClipBox()->click();
                    Type(*options, tfStartMinutes, "01");
                    Type(*options, tfStartSeconds, "30");
                    Type(*options, tfStopHours, "00");
                    Type(*options, tfStopMinutes, "02");
                    Type(*options, tfStopSeconds, "00");
                    QTest::mouseClick(options->AcceptButton(), Qt::LeftButton);
                });
    // Set before the add action is triggered, so that the file prompt that action shows returns
    // this source.
    prompts.files = {QString::fromStdString(source)};
    window.ToolBar()->AddOneFile()->trigger();
    ASSERT_TRUE(script.Done());
    ASSERT_EQ(window.Queue().RowCount(), 1)
        << (prompts.messages.empty() ? std::string() : prompts.messages[0].Text.toStdString());
    // The profile on the third tab leads to an AVI target.
    EXPECT_EQ(window.Queue().Row(0).TargetFormat, "AVI");

    window.ToolBar()->Start()->trigger();
    // Waits up to 120 s for the queue to go idle after the conversion.
    ASSERT_TRUE(test::WaitUntil([&] { return window.Queue().Phase() == bpIdle; }, 120000));
    EXPECT_EQ(window.Queue().Row(0).State, rsCompleted);

    TAVProbe probe;
    // The output takes the source's base name with .avi in the output directory.
    ASSERT_TRUE(probe.Open(out + "/long.avi"));
    TVideoStreamInfo video;
    TAudioStreamInfo audio;
    TFileStreamInfo file;
    ASSERT_TRUE(probe.GetVideoStreamInfo(-1, video));
    ASSERT_TRUE(probe.GetAudioStreamInfo(-1, audio));
    ASSERT_TRUE(probe.GetFileStreamInfo(file));
    // rfind at position 0 tests for a prefix, so any codec name starting with "h264" passes.
    EXPECT_EQ(video.CodecName.rfind("h264", 0), 0u) << video.CodecName;
    EXPECT_EQ(video.Width, 176);
    EXPECT_EQ(video.Height, 144);
    EXPECT_EQ(audio.SampleRate, 22050);
    // Duration is in microseconds, so dividing by 1e6 gives seconds.
    EXPECT_NEAR(file.Duration / 1e6, 30.0, 0.6)
        << video.DurationUs << " " << audio.DurationUs << " " << file.StartTime;

    // "信息" on the row: the window shows the source's facts.
    window.List()->SelectRow(0);
    QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("informationButton")),
                      Qt::LeftButton);
    auto* info = window.findChild<ui::TInfoWindow*>();
    ASSERT_TRUE(info && info->isVisible());
    // The window opens at once and reads the file on a thread of its own.
    EXPECT_EQ(info->Value(QStringLiteral("文件名：")), QStringLiteral("long.mp4"));
    // Waits until the format field no longer shows the reading placeholder, which means the thread
    // has filled the values.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return info->Value(QStringLiteral("文件格式：")) != QStringLiteral("正在读取..."); },
        10000));
    EXPECT_EQ(info->Value(QStringLiteral("视频分辨率：")), QStringLiteral("96*64"));
    EXPECT_EQ(info->Value(QStringLiteral("播放时长：")), QStringLiteral("00:02:05"));
    info->accept();

    // A file that is no media any more gets the unknown-file message, no window.
    test::MakeTextFile(source);
    QTableView* view = window.List()->View();
    // The centre of row 0 in column 1 is clicked once to select the row and then double-clicked to
    // open it.
    const QPoint cell = view->visualRect(view->model()->index(0, 1)).center();
    // The message count before the double-click, so the wait below sees only a new message.
    const size_t shown = prompts.messages.size();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
    ASSERT_TRUE(test::WaitUntil([&] { return prompts.messages.size() > shown; }, 10000));
    // The earlier information window must stay closed. Its format value is printed if it does not.
    EXPECT_FALSE(info->isVisible()) << info->Value(QStringLiteral("文件格式：")).toStdString();
    EXPECT_EQ(prompts.messages.back().Text,
              QStringLiteral("无法识别的音频或视频文件！") + QString::fromStdString(source));
}

} // namespace
} // namespace kx

// The format chooser and the options window driven as a user would: the
// first-use selection, the tab rule, the messages, the encoder-change rule,
// the clip fields, cancel and the close box, a batch's options, the preview.
#include <gtest/gtest.h>

#include <future>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "ModalScript.h"
#include "UiTestSupport.h"
#include "support/TestMedia.h"
#include "ui/chooser/ChooserWindow.h"
#include "ui/chooser/ProfileIconList.h"
#include "ui/chooser/ProfileIcons.h"
#include "ui/chooser/ProfileWindows.h"
#include "ui/options/OptionsWindow.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Each test builds a fresh fixture: its own private places, fake prompts and fake shell, and a
// TProfileWindows filling `chosen`. The test queues steps on `script` before calling Run, then
// checks the result and `script.Done()` after it.
class ProfileWindowsTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so `out` already holds its path when the folder is
    // created. Run is later handed that folder as the place for the output file.
    ProfileWindowsTest() {
        test::LoadLibrariesOrDie();
        fs::create_directories(out);
    }

    ui::TChooserWindow* Chooser() { return windows.Chooser(); }
    ui::TOptionsWindow* Options() { return windows.Options(); }
    // The lambda calls Chooser() each time it is invoked. It therefore yields whatever window
    // `windows` holds at that moment, not a pointer taken when the step was queued.
    std::function<QWidget*()> ChooserStep() {
        return [this] { return static_cast<QWidget*>(Chooser()); };
    }
    std::function<QWidget*()> OptionsStep() {
        return [this] { return static_cast<QWidget*>(Options()); };
    }
    // QTest::mouseClick with no position presses and releases at the widget's centre. The clicked
    // signal therefore comes through the same path as a real user's click.
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // A click on an entry of a list (position -1: on empty space below the entries).
    void ClickEntry(int tab, int position, bool twice = false) {
        // The tab is made current first so that its list is the one on screen and its item
        // geometry is the one being hit.
        Chooser()->Tabs()->setCurrentIndex(tab);
        ui::TProfileIconList* list = Chooser()->List(tab);
        // Position -1 aims 4 pixels in from the viewport's bottom-right corner, which is taken to
        // be below the last entry. For example, a 400x300 viewport gives the point (396, 296).
        const QPoint at =
            position < 0 ? QPoint(list->viewport()->width() - 4, list->viewport()->height() - 4)
                         : list->visualItemRect(list->item(position)).center();
        // A double click is sent to the viewport, the widget that receives a list's mouse input.
        // The tests use it to select an entry and move on in one gesture.
        if (twice)
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    QString Current(TChoiceBox box) { return Options()->Box(box)->currentText(); }
    // Collects every entry's text in list order, so a whole list can be compared at once, or only
    // its size.
    QStringList Entries(TChoiceBox box) {
        QStringList entries;
        for (int i = 0; i < Options()->Box(box)->count(); ++i)
            entries << Options()->Box(box)->itemText(i);
        return entries;
    }
    // A user's pick of an entry, by its text.
    void Pick(TChoiceBox box, const char* text) {
        // findText matches the whole text exactly. A missing entry fails the ASSERT, which returns
        // only from this helper, and the calling step then goes on.
        QComboBox* combo = Options()->Box(box);
        const int index = combo->findText(QString::fromUtf8(text));
        ASSERT_GE(index, 0) << text;
        // setCurrentIndex alone emits currentIndexChanged but not activated, which Qt sends only
        // for a user's choice. The signal is emitted by hand so that handlers connected to
        // activated also run.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Relies on TTimeField numbering the three start fields 0–2 and the matching stop fields 3–5.
    // Each field is cleared first so the typed keys replace its text, and each key still passes
    // the field's own input check.
    void SetTimes(const char* start[3], const char* stop[3]) {
        for (int i = 0; i < 3; ++i) {
            Options()->TimeField(static_cast<TTimeField>(i))->clear();
            QTest::keyClicks(Options()->TimeField(static_cast<TTimeField>(i)), start[i]);
            Options()->TimeField(static_cast<TTimeField>(i + 3))->clear();
            QTest::keyClicks(Options()->TimeField(static_cast<TTimeField>(i + 3)), stop[i]);
        }
    }
    // True when the user accepted the options window. It is false after a cancel or close box ends
    // the sequence in the chooser.
    bool Run() { return windows.Run(out); }
    // The texts of every message the fake prompts recorded, oldest first. The tests compare these
    // to the exact wording and the number of times each was shown.
    QStringList MessageTexts() {
        QStringList texts;
        for (const auto& m : prompts.messages)
            texts << m.Text;
        return texts;
    }

    test::PrivatePlaces places;
    // Declared after `places`, so `places` exists when this path is built from it.
    const std::string out = places.File("out");
    test::FakePrompts prompts;
    test::FakeShell shell;
    TChosenOptions chosen;
    // Declared after `chosen`, `prompts` and `shell` so that all three exist when the windows are
    // built on them. `chosen` is what both windows read and fill.
    ui::TProfileWindows windows{chosen, prompts, shell, nullptr};
    test::ModalScript script;
};

TEST_F(ProfileWindowsTest, FirstUseGoesOnWithProfile300AndItsDefaults) {
    chosen.SourceFile = places.File("clip.avi");
    // With `true`, a single source is prepared, so the clip box can be used. The batch test passes
    // `false` and gets a disabled box.
    windows.PrepareClipOption(true);
    script.Then(ChooserStep(), [&] {
        EXPECT_EQ(Chooser()->windowTitle(), QStringLiteral("选择转换格式"));
        EXPECT_EQ(Chooser()->Tabs()->currentIndex(), 0);
        QStringList tabs;
        for (int i = 0; i < Chooser()->Tabs()->count(); ++i)
            tabs << Chooser()->Tabs()->tabText(i);
        EXPECT_EQ(tabs, (QStringList{"PSP及常用视频格式", "智能设备常用视频格式",
                                     "更多电脑常用视频格式", "更多音频格式"}));
        // The four tabs together hold 82 entries.
        EXPECT_EQ(Chooser()->List(0)->count() + Chooser()->List(1)->count() +
                      Chooser()->List(2)->count() + Chooser()->List(3)->count(),
                  82);
        EXPECT_EQ(Chooser()->List(0)->SelectedPosition(), 0);
        // The audio tab has no selection until it is shown. The next test shows that making it
        // current selects its first entry.
        EXPECT_EQ(Chooser()->List(3)->SelectedPosition(), -1);
        EXPECT_EQ(chosen.ChosenProfile, 300);
        Click(Chooser()->NextButton());
    });
    script.Then(OptionsStep(), [&] {
        EXPECT_EQ(Options()->windowTitle(), QStringLiteral("选项设置"));
        EXPECT_EQ(Options()->SourceLine()->text().toStdString(), chosen.SourceFile);
        EXPECT_EQ(Current(cbVideoEncoder), QStringLiteral("MPEG4视频压缩器"));
        EXPECT_EQ(Entries(cbFrameSize).size(), 4);
        EXPECT_EQ(Current(cbFrameSize), QStringLiteral("320*240 (PSP所有固件版本适用)"));
        EXPECT_EQ(Entries(cbSampleRate), QStringList{"24000"});
        EXPECT_EQ(Entries(cbVolume).size(), 28);
        EXPECT_EQ(Current(cbVolume), QStringLiteral("音量保持不变"));
        EXPECT_TRUE(Options()->ClipBox()->isEnabled());
        // The time fields stay disabled until the clip box is ticked.
        EXPECT_FALSE(Options()->TimeField(tfStartHours)->isEnabled());
        Click(Options()->AcceptButton());
    });
    ASSERT_TRUE(Run());
    EXPECT_TRUE(script.Done());
    // The output takes the source's name with an .mp4 extension inside `out`. For example,
    // clip.avi becomes out/clip.mp4.
    EXPECT_EQ(chosen.OutputFile, out + "/clip.mp4");
    EXPECT_EQ(chosen.OutputFileKind, ".psp.mp4");
    EXPECT_EQ(chosen.ChosenVideoCodec, "mpeg4");
    // The clip box was left unticked, so the whole source is converted.
    EXPECT_EQ(chosen.ClipMode, "NoSelect");
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ProfileWindowsTest, TabRuleMissingSelectionAndCancelBackToTheCatalogue) {
    script.Then(ChooserStep(), [&] {
        Chooser()->Tabs()->setCurrentIndex(3);
        // Showing tab 3 selects its first entry, and the chosen profile follows that selection at
        // once.
        EXPECT_EQ(chosen.ChosenProfile, 200);
        EXPECT_EQ(Chooser()->List(3)->SelectedPosition(), 0);
        // A click on empty space clears the selection, resets the profile and shows the message
        // once.
        ClickEntry(1, -1); // empty space on the smart-device tab
        EXPECT_EQ(chosen.ChosenProfile, 99);
        EXPECT_EQ(MessageTexts(), QStringList{"请选择一个要转换的类型,然后点击“下一步”按钮！"});
        Click(Chooser()->NextButton()); // refused: nothing selected
        // Next with nothing selected adds a second copy of that message and leaves the chooser up.
        EXPECT_EQ(prompts.messages.size(), 2u);
        EXPECT_TRUE(Chooser()->isVisible());
        // No Next click follows: the double click alone selects entry 21 and moves on to the
        // options window.
        ClickEntry(0, 21, true); // "VCD视频格式"
        EXPECT_EQ(chosen.ChosenProfile, 321);
    });
    script.Then(OptionsStep(), [&] {
        EXPECT_EQ(Entries(cbVideoEncoder),
                  (QStringList{"PAL_VCD视频压缩器", "NTSC_VCD视频压缩器"}));
        Click(Options()->CancelButton());
    });
    script.Then(ChooserStep(), [&] {
        EXPECT_EQ(Chooser()->Tabs()->currentIndex(), 0);
        // Cancel in the options window brings back the chooser on the tab and entry that were
        // chosen before.
        EXPECT_EQ(Chooser()->List(0)->SelectedPosition(), 21);
        Click(Chooser()->CancelButton());
    });
    EXPECT_FALSE(Run());
    EXPECT_TRUE(script.Done());
    // The chooser model records "2" as its result after the chooser is cancelled.
    EXPECT_EQ(windows.ChooserModel().ChooserResult(), "2");
}

TEST_F(ProfileWindowsTest, CloseBoxesCancelTheirWindow) {
    script.Then(ChooserStep(), [&] { Click(Chooser()->NextButton()); });
    // The close box of the options window acts as its Cancel and brings the chooser back. The
    // chooser's own close box then makes Run return false.
    script.Then(OptionsStep(), [&] { Options()->close(); });
    script.Then(ChooserStep(), [&] { Chooser()->close(); });
    EXPECT_FALSE(Run());
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(Options()->isVisible());
}

TEST_F(ProfileWindowsTest, PickingMjpegForProfile2SwitchesTheBitRateList) {
    script.Then(ChooserStep(), [&] {
        // Tab 2, position 1 holds profile 2.
        ClickEntry(2, 1);
        EXPECT_EQ(chosen.ChosenProfile, 2);
        Click(Chooser()->NextButton());
    });
    script.Then(OptionsStep(), [&] {
        EXPECT_EQ(Current(cbVideoBitRate), QStringLiteral("528 kbps(中等质量)"));
        // Picking Mjpeg replaces the bit-rate list with its own 15 entries and its own default.
        Pick(cbVideoEncoder, "Mjpeg 视频压缩器");
        EXPECT_EQ(Entries(cbVideoBitRate).size(), 15);
        EXPECT_EQ(Current(cbVideoBitRate), QStringLiteral("3000 kbps(高质量)"));
        // Going back to Divx 5 brings back its 8-entry list and the 528 kbps default, not the
        // value left from Mjpeg.
        Pick(cbVideoEncoder, "Divx 5 视频压缩器");
        EXPECT_EQ(Entries(cbVideoBitRate).size(), 8);
        EXPECT_EQ(Current(cbVideoBitRate), QStringLiteral("528 kbps(中等质量)"));
        Options()->Filter(vfHorizontalFlip)->setChecked(true);
        Options()->Filter(vfNegative)->setChecked(true);
        Click(Options()->AcceptButton());
    });
    ASSERT_TRUE(Run());
    // The ticked filters come back as one comma-joined string, with hflip before negate.
    EXPECT_EQ(chosen.ChosenFilters, "hflip,negate");
    EXPECT_EQ(chosen.ChosenVideoTag, "DX50");
}

TEST_F(ProfileWindowsTest, ClipFieldsTakeDigitsOnlyAndRefuseBadRanges) {
    chosen.SourceFile = places.File("long.mp4");
    // A 125-second clip fills all three stop fields: 00:02:05. A small frame and a 5 fps rate keep
    // it quick to make.
    test::TestMediaSpec spec = test::H264AacMp4(125.0);
    spec.width = 96;
    spec.height = 64;
    spec.frameRateNum = 5;
    test::MakeTestMedia(chosen.SourceFile, spec);
    windows.PrepareClipOption(true);
    script.Then(ChooserStep(), [&] { Click(Chooser()->NextButton()); });
    script.Then(OptionsStep(), [&] {
        // The stop fields are filled only after the length has been read, so the checks below wait
        // for that.
        ASSERT_TRUE(test::WaitUntil([&] { return !Options()->DurationPending(); }));
        EXPECT_EQ(Options()->TimeField(tfStartHours)->text(), QStringLiteral("00"));
        EXPECT_EQ(Options()->TimeField(tfStopMinutes)->text(), QStringLiteral("02"));
        EXPECT_EQ(Options()->TimeField(tfStopSeconds)->text(), QStringLiteral("05"));
        // The click lands 6 pixels from the box's left edge, on its check mark, so it ticks the
        // box as a user would.
        QTest::mouseClick(Options()->ClipBox(), Qt::LeftButton, {},
                          QPoint(6, Options()->ClipBox()->height() / 2));
        ASSERT_TRUE(Options()->TimeField(tfStartHours)->isEnabled());
        QTest::keyClicks(Options()->TimeField(tfStartSeconds), "4x");
        // The field held "00"; the 4 is appended, giving "004", while the x is refused with the
        // message.
        EXPECT_EQ(Options()->TimeField(tfStartSeconds)->text(), QStringLiteral("004"));
        EXPECT_EQ(MessageTexts(), QStringList{"对不起，这里只能输入数字！"});
        const char* start[3] = {"00", "01", "30"};
        const char* late[3] = {"00", "02", "06"};
        // Stop 00:02:06 is 126 s, past the 125 s length, so accept is refused.
        SetTimes(start, late);
        Click(Options()->AcceptButton());
        const char* same[3] = {"00", "01", "30"};
        // Start equals stop at 1:30, so accept is refused again.
        SetTimes(start, same);
        Click(Options()->AcceptButton());
        // mid(1) skips the non-digit message shown earlier.
        EXPECT_EQ(MessageTexts().mid(1),
                  (QStringList{"截取时间设置错误，不允许停止时间大于时间长度！",
                               "截取时间设置错误，不允许起始时间大于等于停止时间！"}));
        EXPECT_TRUE(Options()->isVisible());
        const char* stop[3] = {"00", "02", "00"};
        SetTimes(start, stop);
        // Start 1:30 is 90 s and stop 2:00 is 120 s. In milliseconds this gives a start of 90000
        // and a length of 30000.
        Click(Options()->AcceptButton());
    });
    ASSERT_TRUE(Run());
    EXPECT_EQ(chosen.ClipMode, "Select");
    EXPECT_EQ(chosen.ClipStart, 90000);
    EXPECT_EQ(chosen.ClipLength, 30000);
}

// Keys that type nothing edit the fields as anywhere else; only a printable
// non-digit, typed or pasted, is refused with the message.
TEST_F(ProfileWindowsTest, TimeFieldsTakeEditingKeysAndRefuseNonDigitText) {
    chosen.SourceFile = places.File("short.mp4");
    test::TestMediaSpec spec = test::H264AacMp4(2.0);
    spec.width = 96;
    spec.height = 64;
    test::MakeTestMedia(chosen.SourceFile, spec);
    windows.PrepareClipOption(true);
    script.Then(ChooserStep(), [&] { Click(Chooser()->NextButton()); });
    script.Then(OptionsStep(), [&] {
        ASSERT_TRUE(test::WaitUntil([&] { return !Options()->DurationPending(); }));
        QTest::mouseClick(Options()->ClipBox(), Qt::LeftButton, {},
                          QPoint(6, Options()->ClipBox()->height() / 2));
        QLineEdit* field = Options()->TimeField(tfStopSeconds);
        ASSERT_TRUE(field->isEnabled());
        QClipboard* clipboard = QGuiApplication::clipboard();
        auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QTest::keyClick(field, k, mods);
            QCoreApplication::sendPostedEvents(); // a refused paste tells after its edit
        };
        field->setText(QStringLiteral("12"));
        // From here the keys are editing shortcuts that type nothing, and none of them may raise
        // the message.
        key(Qt::Key_A, Qt::ControlModifier); // select all
        key(Qt::Key_C, Qt::ControlModifier); // copy
        EXPECT_EQ(clipboard->text(), QStringLiteral("12"));
        key(Qt::Key_Delete);
        EXPECT_EQ(field->text(), QString());
        key(Qt::Key_V, Qt::ControlModifier); // paste
        key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text(), QStringLiteral("1212"));
        // Undo takes back only the second paste.
        key(Qt::Key_Z, Qt::ControlModifier); // undo
        EXPECT_EQ(field->text(), QStringLiteral("12"));
        key(Qt::Key_Home);
        key(Qt::Key_Delete);
        EXPECT_EQ(field->text(), QStringLiteral("2"));
        EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join('|').toStdString();

        // Text with a non-digit: typed or pasted, refused once each.
        key(Qt::Key_Space);
        key(Qt::Key_Minus);
        // This pasted text holds a non-digit, so the whole paste is refused and the field keeps
        // "2". Together with the space and the minus, that makes three messages.
        clipboard->setText(QStringLiteral("3:4"));
        key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text(), QStringLiteral("2"));
        EXPECT_EQ(MessageTexts(), QStringList(3, QStringLiteral("对不起，这里只能输入数字！")));
        Click(Options()->AcceptButton());
    });
    ASSERT_TRUE(Run());
    // Only the stop seconds were set to 2, so the length comes out as 2000 ms.
    EXPECT_EQ(chosen.ClipLength, 2000);
}

// "确定" with the clip range ticked while the source's length is still read
// waits for it without holding the window, then accepts. The read is held
// until the test lets it end.
TEST_F(ProfileWindowsTest, AcceptWhileTheLengthIsReadAcceptsWhenItComes) {
    chosen.SourceFile = places.File("clip.mp4");
    test::MakeTestMedia(chosen.SourceFile, test::H264AacMp4(3.0));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The lambda keeps its own copy of the shared future and waits on it wherever the read runs.
    // The returned 3000000 stands for the 3-second clip.
    Options()->SetDurationSource([released](const TInputOptions&) -> int64_t {
        released.wait();
        return 3000000;
    });
    windows.PrepareClipOption(true);
    script.Then(ChooserStep(), [&] { Click(Chooser()->NextButton()); });
    script.Then(OptionsStep(), [&] {
        // The read is held, so the length is still pending when the window shows.
        ASSERT_TRUE(Options()->DurationPending());
        QTest::mouseClick(Options()->ClipBox(), Qt::LeftButton, {},
                          QPoint(6, Options()->ClipBox()->height() / 2));
        // Accept with the clip range ticked and no length yet leaves the window up and disables
        // the button, rather than blocking.
        Click(Options()->AcceptButton());
        EXPECT_TRUE(Options()->isVisible());
        EXPECT_FALSE(Options()->AcceptButton()->isEnabled());
        // The window still answers while it waits.
        QTest::keyClicks(Options()->TimeField(tfStartSeconds), "1");
        EXPECT_EQ(Options()->TimeField(tfStartSeconds)->text(), QStringLiteral("001"));
        // Releasing the read lets the length arrive. The waiting accept then completes, and Run
        // returns true.
        release.set_value();
    });
    ASSERT_TRUE(Run());
    EXPECT_EQ(chosen.ClipMode, "Select");
    // Start seconds "001" becomes 1 s, which is 1000 ms.
    EXPECT_EQ(chosen.ClipStart, 1000);
    EXPECT_TRUE(Options()->AcceptButton()->isEnabled());
}

// A batch has no one source: the line stays empty and no duration is read.
TEST_F(ProfileWindowsTest, SeveralFilesShowNoSourceAndReadNoDuration) {
    chosen.SourceFile.clear();
    windows.PrepareClipOption(false);
    script.Then(ChooserStep(), [&] { Click(Chooser()->NextButton()); });
    script.Then(OptionsStep(), [&] {
        EXPECT_TRUE(Options()->SourceLine()->text().isEmpty());
        EXPECT_FALSE(Options()->DurationPending());
        EXPECT_FALSE(Options()->ClipBox()->isEnabled());
        EXPECT_TRUE(Options()->TimeField(tfStopHours)->text().isEmpty());
        // With no source, Preview hands nothing to the shell.
        Click(Options()->PreviewButton());
        Click(Options()->AcceptButton());
    });
    ASSERT_TRUE(Run());
    EXPECT_TRUE(shell.addresses.isEmpty());
}

TEST_F(ProfileWindowsTest, PreviewOpensOnlyARegularFileThatIsNotAProgram) {
    const std::string clip = places.File("clip.mp4");
    // The file's contents are not a film. The check concerns only what kind of file the path
    // names.
    test::WriteFile(clip, "not really a film");
    const std::string program = places.File("clip.sh");
    test::WriteFile(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
    // The sources are a regular file, an executable script, a path that does not exist and a
    // folder. Each goes through its own Run: Next, Preview, Cancel, then Cancel in the chooser.
    for (const std::string& source : {clip, program, places.File("gone.mp4"), places.Home()}) {
        chosen.SourceFile = source;
        script.Then(ChooserStep(), [&] { Click(Chooser()->NextButton()); });
        script.Then(OptionsStep(), [&] {
            Click(Options()->PreviewButton());
            Click(Options()->CancelButton());
        });
        script.Then(ChooserStep(), [&] { Click(Chooser()->CancelButton()); });
        EXPECT_FALSE(Run());
    }
    // Only the regular, non-executable file reached the shell.
    EXPECT_EQ(shell.addresses, QStringList{QString::fromStdString(clip)});
}

// Screen readers find every control by a name; every entry has its own icon.
TEST_F(ProfileWindowsTest, ControlsHaveNamesAndEntriesHaveIcons) {
    // Both windows exist before Run, so their widgets can be searched without showing them.
    for (QWidget* window : {static_cast<QWidget*>(Chooser()), static_cast<QWidget*>(Options())})
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            const bool control =
                qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
                qobject_cast<QLineEdit*>(widget) || qobject_cast<QListWidget*>(widget);
            // Widgets whose parent is a combo box belong to that combo and are skipped; the combo
            // itself is checked.
            if (!control || qobject_cast<QComboBox*>(widget->parentWidget()))
                continue;
            EXPECT_FALSE(widget->accessibleName().isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
    for (int tab = 0; tab < 4; ++tab)
        for (int i = 0; i < Chooser()->List(tab)->count(); ++i)
            EXPECT_FALSE(Chooser()->List(tab)->item(i)->icon().isNull());
    // Profile numbers map to device groups: 200 to audio, 319 to disc, 300 to handheld, 100 to
    // phone.
    EXPECT_EQ(ui::DeviceGroupOf(200), ui::TDeviceGroup::Audio);
    EXPECT_EQ(ui::DeviceGroupOf(319), ui::TDeviceGroup::Disc);
    EXPECT_EQ(ui::DeviceGroupOf(300), ui::TDeviceGroup::Handheld);
    EXPECT_EQ(ui::DeviceGroupOf(100), ui::TDeviceGroup::Phone);
    EXPECT_EQ(ui::ProfileIcon(300).size(), QSize(60, 60));
}

} // namespace
} // namespace kx

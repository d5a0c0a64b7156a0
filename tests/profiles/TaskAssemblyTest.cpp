// The add commands: input and output records, naming, logs and stopping rules.
#include <sys/stat.h>

#include <filesystem>

#include "AssemblyFixture.h"
#include "profiles/OutputRecords.h"

namespace kx {
namespace {

using test::AssemblyFixture;
using Strings = std::vector<std::string>;

using AddOneFile = AssemblyFixture;
using AddSeveralFiles = AssemblyFixture;

// Profile 1 added with no change to the options model. Every field of the output record is
// checked. The output file name and the argument handed to the engine must be the same path. The
// input keeps start time 0 and an empty format name.
TEST_F(AddOneFile, Profile1Defaults) {
    const auto& task = AddOne(Source("a.avi"), 1);
    const TOutputOptions& o = task.Output;
    EXPECT_EQ(o.FileName, OutFile("a.avi"));
    EXPECT_EQ(task.OutputArgument, OutFile("a.avi"));
    EXPECT_EQ(o.VideoCodecName, "mpeg4");
    EXPECT_EQ(o.VideoTag, "DX50");
    EXPECT_EQ(o.VideoBitRate, 528000);
    EXPECT_EQ(o.FrameSize, "320*240");
    EXPECT_EQ(o.FrameRate, "25.00");
    EXPECT_EQ(o.AudioCodecName, "libmp3lame");
    EXPECT_EQ(o.AudioBitRate, 128000);
    EXPECT_EQ(o.AudioSampleRate, 44100);
    EXPECT_EQ(o.AudioChannels, 2);
    EXPECT_EQ(o.AspectRatio, "4:3");
    EXPECT_EQ(o.AudioVolume, -1);
    EXPECT_FALSE(o.VideoDisabled);
    EXPECT_EQ(o.TargetKind, 0);
    EXPECT_EQ(o.TargetNorm, 0);
    EXPECT_EQ(o.Duration, NoTimestamp);
    EXPECT_EQ(o.VideoPresetName, "");
    EXPECT_EQ(o.FormatName, "");
    EXPECT_EQ(task.Input.StartTime, 0);
    EXPECT_EQ(task.Input.FormatName, "");
}

// One expected output record per profile. A non-null encoder is picked by its entry text in the
// video encoder box before the add. The remaining fields are the values the record must carry,
// with -1 or an empty name where the profile leaves that field unset.
struct RecordCase {
    int profile;
    const char* encoder; // nullptr: the default
    const char* codec;
    const char* tag;
    const char* preset;
    int videoBitRate;
    bool videoDisabled;
    const char* audioCodec;
    int audioBitRate;
    int sampleRate;
};

TEST_F(AddOneFile, OutputRecordsOfProfiles) {
    const RecordCase cases[] = {
        {4, "Divx 5 视频压缩器", "mpeg4", "", "", 512000, false, "libfaac", 128000, 24000},
        {317, nullptr, "libx264", "", "libx264-default", 1200000, false, "libmp3lame", 128000,
         44100},
        {15, nullptr, "rv10", "", "", 528000, false, "", -1, -1},
        {200, nullptr, "", "", "", -1, true, "libmp3lame", 128000, 48000},
        {315, nullptr, "mpeg4", "XVID", "", 816000, false, "libmp3lame", 128000, 44100},
        {102, "XviD 视频压缩器1", "mpeg4", "", "", 1000000, false, "libmp3lame", 128000, 44100},
    };
    // Each failure is streamed with the profile number, so a mismatch in this shared loop names
    // its case.
    for (const RecordCase& c : cases) {
        const auto& task = AddOne(Source("a.avi"), c.profile, [&](TOptionsModel& m) {
            if (c.encoder) {
                // A failing ASSERT inside the callback returns only from the lambda, not from the
                // test. The add then goes on with the profile's own encoder, and the field checks
                // below report the difference.
                ASSERT_TRUE(m.PickEntryText(cbVideoEncoder, c.encoder));
            }
        });
        const TOutputOptions& o = task.Output;
        EXPECT_EQ(o.VideoCodecName, c.codec) << c.profile;
        EXPECT_EQ(o.VideoTag, c.tag) << c.profile;
        EXPECT_EQ(o.VideoPresetName, c.preset) << c.profile;
        EXPECT_EQ(o.VideoBitRate, c.videoBitRate) << c.profile;
        EXPECT_EQ(o.VideoDisabled, c.videoDisabled) << c.profile;
        EXPECT_EQ(o.AudioCodecName, c.audioCodec) << c.profile;
        EXPECT_EQ(o.AudioBitRate, c.audioBitRate) << c.profile;
        EXPECT_EQ(o.AudioSampleRate, c.sampleRate) << c.profile;
    }
}

// For profile 19, picking the PAL DVD encoder entry changes the target fields and puts a suffix
// into the output name. It also clears the frame size, leaves the sample rate at -1 and marks the
// new row's target format as MPG.
TEST_F(AddOneFile, Profile19WithPalDvd) {
    const auto& task = AddOne(Source("a.avi"), 19, [](TOptionsModel& m) {
        ASSERT_TRUE(m.PickEntryText(cbVideoEncoder, "PAL_DVD视频压缩器"));
    });
    EXPECT_EQ(task.Output.TargetKind, 3);
    EXPECT_EQ(task.Output.TargetNorm, 1);
    EXPECT_EQ(task.Output.FileName, OutFile("a_PAL.mpg"));
    EXPECT_EQ(task.Output.FrameSize, "");
    EXPECT_EQ(task.Output.AudioSampleRate, -1);
    EXPECT_EQ(host.rows.back().TargetFormat, "MPG");
}

TEST_F(AddOneFile, ClipRangeGivesStartTimeAndDuration) {
    // Every input reports 60,000,000 as its length, so a stop time of 40 seconds falls inside the
    // source.
    model.SetDurationSource([](const TInputOptions&) { return int64_t{60'000'000}; });
    const auto& task = AddOne(Source("a.avi"), 300, [](TOptionsModel& m) {
        m.ClickClipBox(true);
        m.SetTimeField(tfStartSeconds, "10");
        m.SetTimeField(tfStopHours, "00");
        m.SetTimeField(tfStopMinutes, "00");
        m.SetTimeField(tfStopSeconds, "40");
    });
    // Times are in microseconds. A start of 10 s gives 10,000,000, and a stop of 0:00:40 gives a
    // duration of 40 − 10 = 30 s, which is 30,000,000. The stored slot keeps the same start time
    // as the task.
    EXPECT_EQ(task.Input.StartTime, 10'000'000);
    EXPECT_EQ(task.Output.Duration, 30'000'000);
    EXPECT_EQ(slots[0].Input.StartTime, 10'000'000);
}

TEST_F(AddOneFile, DatSourceIsReadAsMpeg) {
    // The upper-case .DAT extension still selects the "mpeg" input format. The row shows the
    // extension in capitals as its source format.
    const auto& task = AddOne(Source("x.DAT"), 300);
    EXPECT_EQ(task.Input.FormatName, "mpeg");
    EXPECT_EQ(task.Input.FileName, dir.File("src/x.DAT"));
    EXPECT_EQ(host.rows.back().SourceFormat, "DAT");
    EXPECT_EQ(host.rows.back().TargetFormat, "MP4");
}

// A single add stores the job in slot 0 marked smFull and adds one selected row. The rows are
// renumbered once. The log holds an empty line on either side of the success text, and LogTexts
// leaves those empty lines out.
TEST_F(AddOneFile, StoresTheJobWithItsMarkBesideTheRecords) {
    AddOne(Source("a.avi"), 300);
    EXPECT_EQ(slots[0].Mark, smFull);
    EXPECT_STREQ(SlotMarkText(slots[0].Mark), "Full");
    EXPECT_EQ(slots[0].Output.SubtitleLanguage, "");
    EXPECT_EQ(engine.tasks[0].Output.SubtitleLanguage, "");
    EXPECT_EQ(slots[0].Output.FileName, OutFile("a.mp4"));
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].SourceFile, dir.File("src/a.avi"));
    EXPECT_EQ(host.rows[0].SourceFormat, "AVI");
    EXPECT_EQ(host.rows[0].TargetFormat, "MP4");
    EXPECT_EQ(host.rows[0].CurrentTime, "0");
    EXPECT_EQ(host.rows[0].Progress, "");
    EXPECT_EQ(host.rows[0].State, "准备");
    EXPECT_EQ(host.selectedRow, 0);
    EXPECT_EQ(host.renumbers, 1);
    EXPECT_EQ(host.added, 1);
    EXPECT_EQ(host.LogTexts(), Strings{"装入成功."});
    EXPECT_EQ(host.log, (Strings{"", "装入成功.", ""}));
    EXPECT_TRUE(host.clipEnabled);
}

// Output naming: when a.mp4 exists the next name is a(New_1).mp4, and when that exists too the
// next is a(New_2).mp4. Once the host answers efOverwrite, the plain name is used again despite
// the existing file.
TEST_F(AddOneFile, ExistingOutputGetsTheNextFreeNumber) {
    Touch(OutFile("a.mp4"));
    EXPECT_EQ(AddOne(Source("a.avi"), 300).Output.FileName, OutFile("a(New_1).mp4"));
    Touch(OutFile("a(New_1).mp4"));
    EXPECT_EQ(AddOne(Source("a.avi"), 300).Output.FileName, OutFile("a(New_2).mp4"));
    host.choice = efOverwrite;
    EXPECT_EQ(AddOne(Source("a.avi"), 300).Output.FileName, OutFile("a.mp4"));
}

// The prober refuses the file. AddOneFile returns 0, logs the open failure with the prober's error
// text and shows one message with its caption. No slot is marked full.
TEST_F(AddOneFile, UnreadableSourceIsReportedAndNothingAdded) {
    const std::string source = Source("notes.avi");
    prober.unreadable.insert(source);
    host.fileToChoose = source;
    UseProfile(300);
    EXPECT_EQ(assembly.AddOneFile(), 0);
    EXPECT_TRUE(engine.tasks.empty());
    EXPECT_EQ(host.LogTexts(),
              Strings{"***文件打开失败 " + source + ": Invalid data found when processing input"});
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].Text, "无法识别的音频或视频文件！" + source);
    EXPECT_EQ(host.messages[0].Caption, "提示");
    EXPECT_EQ(slots.CountMarked(smFull), 0);
}

// First case: the engine refuses the task outright, which yields a log line and nothing else.
TEST_F(AddOneFile, EngineFailuresLeaveNothingBehind) {
    const std::string source = Source("a.avi");
    engine.failAddTask.insert(source);
    host.fileToChoose = source;
    UseProfile(300);
    EXPECT_EQ(assembly.AddOneFile(), 0);
    EXPECT_EQ(host.LogTexts(),
              Strings{"***打开文件失败: " + source + ": Invalid data found when processing input"});

    // Second case: the task is created as index 0, but setting its output fails. That task is
    // removed again, and neither a row nor a full slot remains.
    engine.failAddTask.clear();
    engine.failSetOutput.insert(OutFile("a.mp4"));
    host.log.clear();
    EXPECT_EQ(assembly.AddOneFile(), 0);
    EXPECT_EQ(engine.removed, std::vector<int>{0});
    EXPECT_TRUE(engine.tasks.empty());
    EXPECT_EQ(host.LogTexts(), Strings{"***不能进行正常转换: Unknown encoder 'bogus'"});
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(slots.CountMarked(smFull), 0);
}

// An empty choice and a missing file both end the add before the chooser runs, so chooserRuns
// stays 0.
TEST_F(AddOneFile, CancelledOrMissingFileAndCancelledChooserAddNothing) {
    UseProfile(300);
    host.fileToChoose = "";
    EXPECT_EQ(assembly.AddOneFile(), 0);
    host.fileToChoose = dir.File("src/missing.avi");
    EXPECT_EQ(assembly.AddOneFile(), 0);
    EXPECT_EQ(host.chooserRuns, 0);
    host.fileToChoose = Source("a.avi");
    // A chooser that returns false cancels the add after the file is chosen, and then nothing is
    // probed or added.
    host.chooser = [] { return false; };
    EXPECT_EQ(assembly.AddOneFile(), 0);
    EXPECT_TRUE(engine.tasks.empty());
    EXPECT_TRUE(prober.opened.empty());
}

TEST_F(AddOneFile, LibrariesThatDoNotLoadEndTheAdd) {
    // With the engine unloaded and its load failing, the add stops at once. The log holds only the
    // load error, and the chooser is never run.
    engine.loaded = false;
    engine.loadSucceeds = false;
    host.fileToChoose = Source("a.avi");
    UseProfile(300);
    EXPECT_EQ(assembly.AddOneFile(), 0);
    EXPECT_EQ(host.log, Strings{"libavcodec.so.59: cannot open shared object file"});
    EXPECT_EQ(host.chooserRuns, 0);
}

TEST_F(AddOneFile, FullTableIsRefusedWithAMessage) {
    TInputOptions input;
    TOutputOptions output;
    ResetInputOptions(input);
    ResetOutputOptions(output);
    // Store fills slots in order, returning indices 0 to TaskSlotCount-2.
    for (int i = 0; i < TaskSlotCount - 1; ++i)
        ASSERT_EQ(slots.Store(input, output), i);
    // Even with its last slot marked smDeleted, the table is treated as full. The add is refused
    // with QueueFull before the chooser runs.
    slots[TaskSlotCount - 1].Mark = smDeleted; // the last one retired
    host.fileToChoose = Source("a.avi");
    UseProfile(300);
    EXPECT_EQ(assembly.AddOneFile(), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].Text, msg::QueueFull);
    EXPECT_TRUE(engine.tasks.empty());
    EXPECT_EQ(host.chooserRuns, 0);
}

TEST_F(AddOneFile, KeptFrameSizeIsFittedToTheEncoder) {
    const struct {
        int profile;
        TFrameSize source;
        const char* frameSize;
    } cases[] = {
        {15, {640, 360}, "640*352"},  // rv10: multiples of 16
        {15, {640, 480}, ""},         // already fits
        {101, {641, 361}, "640*360"}, // libx264: even sides
        {312, {641, 361}, "640*361"}, // wmv2: even width
        {314, {641, 361}, ""},        // mpeg4 takes any size
        {1, {641, 361}, "320*240"},   // a chosen size stays
        {200, {641, 361}, ""},        // no video
    };
    for (const auto& c : cases) {
        const std::string source = Source("s.avi");
        // Every case reuses the same source name, overwriting the size recorded for it.
        prober.sizes[source] = c.source;
        EXPECT_EQ(AddOne(source, c.profile).Output.FrameSize, c.frameSize) << c.profile;
    }
}

// Two chosen files are added last to first, so clip.ts becomes task 0 and row 0. The engine task
// has no start time or duration, while the slot stores a start time of 0. One chooser run and one
// renumber cover the whole batch. The last row added stays selected, and the clip box ends up
// disabled.
TEST_F(AddSeveralFiles, TakesTheFilesFromLastToFirst) {
    host.filesToChoose = {Source("movie.rmvb"), Source("clip.ts")};
    UseProfile(12);
    EXPECT_EQ(assembly.AddSeveralFiles(), 2);
    ASSERT_EQ(engine.tasks.size(), 2u);
    EXPECT_EQ(engine.tasks[0].File, dir.File("src/clip.ts"));
    EXPECT_EQ(engine.tasks[0].Output.FileName, OutFile("clip.mp4"));
    EXPECT_EQ(engine.tasks[1].Output.FileName, OutFile("movie.mp4"));
    EXPECT_EQ(engine.tasks[0].Input.StartTime, NoTimestamp);
    EXPECT_EQ(slots[0].Input.StartTime, 0);
    EXPECT_EQ(slots[1].Output.FileName, OutFile("movie.mp4"));
    EXPECT_EQ(engine.tasks[0].Output.Duration, NoTimestamp);
    EXPECT_EQ(host.rows[0].SourceFormat, "TS");
    EXPECT_EQ(host.rows[1].SourceFormat, "RMVB");
    EXPECT_EQ(host.renumbers, 1);
    EXPECT_EQ(host.selectedRow, 1);
    EXPECT_EQ(host.chooserRuns, 1);
    EXPECT_FALSE(host.clipEnabled);
    EXPECT_FALSE(model.ClipBoxEnabled());
    EXPECT_EQ(host.LogTexts(), (Strings{"装入成功.", "装入成功."}));
}

// Disc profile 21 gives the plain .mpg extension and TargetKind 1.
TEST_F(AddSeveralFiles, DiscProfileUsesThePlainExtension) {
    host.filesToChoose = {Source("a.avi")};
    UseProfile(21);
    EXPECT_EQ(assembly.AddSeveralFiles(), 1);
    EXPECT_EQ(engine.tasks[0].Output.FileName, OutFile("a.mpg"));
    EXPECT_EQ(engine.tasks[0].Output.TargetKind, 1);
}

// The unreadable middle file gives one message. The other two files are still added in reverse
// order, followed by a single renumber.
TEST_F(AddSeveralFiles, UnreadableFileIsSkippedAndTheBatchGoesOn) {
    const std::string bad = Source("b.avi");
    prober.unreadable.insert(bad);
    host.filesToChoose = {Source("a.avi"), bad, Source("c.avi")};
    UseProfile(300);
    EXPECT_EQ(assembly.AddSeveralFiles(), 2);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.rows[0].SourceFile, dir.File("src/c.avi"));
    EXPECT_EQ(host.rows[1].SourceFile, dir.File("src/a.avi"));
    EXPECT_EQ(host.renumbers, 1);
}

// A missing name, a folder, a FIFO, a file the engine refuses and one that
// goes away while the chooser runs are set aside; every other file is added,
// and the host hears once of all set aside, in the order they were given.
TEST_F(AddSeveralFiles, WhatCannotBeAddedIsSkippedAndTheRestAdded) {
    const std::string folder = dir.File("src/folder");
    std::filesystem::create_directories(folder);
    const std::string fifo = dir.File("src/pipe.avi");
    // mkfifo creates a named pipe, readable and writable by the owner only. It exists on disk but
    // is not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string refused = Source("refused.avi");
    engine.failAddTask.insert(refused);
    const std::string vanishing = Source("vanishing.avi");
    const std::string missing = dir.File("src/typo.avi");
    host.filesToChoose = {Source("a.avi"), missing,        folder, refused, fifo,
                          vanishing,       Source("c.avi")};
    UseProfile(300);
    // The original chooser is wrapped, so vanishing.avi exists when the files are first looked at
    // and is deleted only while the chooser runs.
    auto choose = host.chooser;
    host.chooser = [&] {
        std::filesystem::remove(vanishing);
        return choose();
    };
    EXPECT_EQ(assembly.AddSeveralFiles(), 2);
    ASSERT_EQ(host.rows.size(), 2u);
    EXPECT_EQ(host.rows[0].SourceFile, dir.File("src/c.avi"));
    EXPECT_EQ(host.rows[1].SourceFile, dir.File("src/a.avi"));
    EXPECT_EQ(host.renumbers, 1);
    EXPECT_EQ(host.selectedRow, 1);
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(host.skippedReports.size(), 1u);
    // The reasons follow the order the files were given, even though files are added last to
    // first.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {missing, "文件不存在"},
        {folder, "这是一个文件夹，不是文件"},
        {refused, "无法打开：Invalid data found when processing input"},
        {fifo, "不是普通文件（管道、设备或套接字）"},
        {vanishing, "文件不存在"},
    };
    std::vector<std::pair<std::string, std::string>> reported;
    for (const TSkippedFile& file : host.skippedReports[0])
        reported.emplace_back(file.Name, file.Reason);
    EXPECT_EQ(reported, expected);
    // c.avi is added first, so its success text is entry 0 and the engine's refusal of refused.avi
    // is entry 1.
    EXPECT_EQ(host.LogTexts()[1],
              "***打开文件失败: " + refused + ": Invalid data found when processing input");

    // Nothing left to add: the chooser is not asked, the names are told.
    host.filesToChoose = {missing, folder};
    // With nothing addable, the chooser is skipped (its count stays 1), but the two names still
    // get a second report.
    EXPECT_EQ(assembly.AddSeveralFiles(), 0);
    EXPECT_EQ(host.chooserRuns, 1);
    ASSERT_EQ(host.skippedReports.size(), 2u);
    EXPECT_EQ(host.skippedReports[1].size(), 2u);
}

TEST(SkippedFiles, OneMessageNamesEachFileWithItsReason) {
    const std::vector<TSkippedFile> skipped = {
        {"/a/typo.mp4", msg::SkippedMissing},
        {"/a/dir", msg::SkippedFolder},
        {"/a/x.mp4", msg::SkippedMissing},
    };
    // Without a limit, every skipped file gets its own "name：reason" line under the heading.
    const TUserMessage all = SkippedFilesMessage(skipped);
    EXPECT_EQ(all.Text,
              "以下文件没有添加：\n/a/typo.mp4：文件不存在\n/a/dir：这是一个文件夹，不是文件"
              "\n/a/x.mp4：文件不存在");
    EXPECT_EQ(all.Caption, "提示");
    // A limit of 1 names only the first file and counts the other 2.
    EXPECT_EQ(SkippedFilesMessage(skipped, 1).Text,
              "以下文件没有添加：\n/a/typo.mp4：文件不存在\n……另有 2 个文件");
}

// b.avi is added first as task 0. Its output fails, so that task is removed, but its job stays
// stored as a full slot. The add still returns 2, and slot 0 holds b.mp4 while the engine keeps
// only a.avi's task.
TEST_F(AddSeveralFiles, FailedOutputIsStoredForTheRebuild) {
    engine.failSetOutput.insert(OutFile("b.mp4"));
    host.filesToChoose = {Source("a.avi"), Source("b.avi")};
    UseProfile(300);
    EXPECT_EQ(assembly.AddSeveralFiles(), 2);
    EXPECT_EQ(engine.removed, std::vector<int>{0});
    EXPECT_EQ(engine.tasks.size(), 1u);
    EXPECT_EQ(slots.CountMarked(smFull), 2);
    EXPECT_EQ(slots[0].Output.FileName, OutFile("b.mp4"));
}

TEST_F(AddSeveralFiles, StopsWithAMessageWhenTheTableFills) {
    TInputOptions input;
    TOutputOptions output;
    // This leaves exactly one free slot.
    for (int i = 0; i < TaskSlotCount - 1; ++i)
        slots.Store(input, output);
    host.filesToChoose = {Source("a.avi"), Source("b.avi")};
    UseProfile(300);
    // b.avi, taken first, fills the last slot. The add stops at a.avi with the QueueFull message,
    // and the batch is still renumbered once.
    EXPECT_EQ(assembly.AddSeveralFiles(), 1);
    EXPECT_EQ(slots.FirstFree(), -1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].Text, msg::QueueFull);
    EXPECT_EQ(engine.tasks.size(), 1u);
    EXPECT_EQ(host.renumbers, 1);
}

// The tag survives only when the extension is exactly ".avi". ".psp.mp4" and ".mp4" drop it, and
// an empty tag stays empty.
TEST(OutputRecords, Mpeg4TagOnlyInAviOutputs) {
    EXPECT_EQ(Mpeg4VideoTag("DX50", ".avi"), "DX50");
    EXPECT_EQ(Mpeg4VideoTag("XVID", ".avi"), "XVID");
    EXPECT_EQ(Mpeg4VideoTag("DX50", ".psp.mp4"), "");
    EXPECT_EQ(Mpeg4VideoTag("XVID", ".mp4"), "");
    EXPECT_EQ(Mpeg4VideoTag("", ".avi"), "");
}

// A volume of "0" becomes 0, and an unknown target gives kind 0. "AUTO" leaves the sample rate at
// -1 and the codec name empty, and a negative bit rate becomes -1.
TEST(OutputRecords, FieldsKeepTheirDefaultsWhereTheChoiceSaysSo) {
    TChosenOptions chosen;
    ResetChosenOptions(chosen);
    chosen.ChosenVolume = "0";
    chosen.ChosenTarget = "weird";
    chosen.ChosenSampleRate = "AUTO";
    chosen.ChosenAudioCodec = "AUTO";
    chosen.ChosenVideoBitRate = -1000;
    chosen.ClipMode = "Select";
    chosen.ClipLength = 5000;
    const TOutputOptions o = MakeOutputOptions(chosen, "/o/x.mp4", false);
    EXPECT_EQ(o.AudioVolume, 0);
    EXPECT_EQ(o.TargetKind, 0);
    EXPECT_EQ(o.AudioSampleRate, -1);
    EXPECT_EQ(o.AudioCodecName, "");
    EXPECT_EQ(o.VideoBitRate, -1);
    EXPECT_EQ(o.Duration, NoTimestamp); // several files: no clip
    // The clip length is scaled by 1000 into the duration, 5000 becoming 5,000,000, but only when
    // the last argument is true.
    EXPECT_EQ(MakeOutputOptions(chosen, "/o/x.mp4", true).Duration, 5'000'000);
}

} // namespace
} // namespace kx

// The job table, output naming and the rebuild of engine tasks at batch start.
#include "AssemblyFixture.h"
#include "platform/FileUtils.h"
#include "profiles/OutputNaming.h"
#include "support/TestEnv.h"

#include <filesystem>

namespace kx {
namespace {

using test::AssemblyFixture;

// Starts from ResetOutputOptions, so every field except the name holds its reset value.
TOutputOptions OutputNamed(const std::string& name) {
    TOutputOptions output;
    ResetOutputOptions(output);
    output.FileName = name;
    return output;
}

// Same for input options: reset first, then only the name is set.
TInputOptions InputNamed(const std::string& name) {
    TInputOptions input;
    ResetInputOptions(input);
    input.FileName = name;
    return input;
}

// A fresh table has 501 slots, all marked smKong. Each mark has a fixed text, and a slot's
// subtitle language starts empty.
TEST(TaskSlots, StartFreeWithTheirMarkTexts) {
    TTaskSlots slots;
    EXPECT_EQ(slots.CountMarked(smKong), 501);
    EXPECT_STREQ(SlotMarkText(smKong), "kong");
    EXPECT_STREQ(SlotMarkText(smFull), "Full");
    EXPECT_STREQ(SlotMarkText(smDeleted), "DELETED");
    EXPECT_EQ(slots[0].Output.SubtitleLanguage, "");
}

// Removing row 0 shifts the later rows up and marks the last slot, 500, smDeleted rather than
// smKong. Slot 2 is left as the first smKong slot.
TEST(TaskSlots, RemovingTheFirstOfThreeRows) {
    TTaskSlots slots;
    for (const char* name : {"a", "b", "c"})
        slots.Store(InputNamed(name), OutputNamed(name));
    slots.Remove(0);
    EXPECT_EQ(slots[0].Input.FileName, "b");
    EXPECT_EQ(slots[1].Input.FileName, "c");
    EXPECT_EQ(slots[0].Mark, smFull);
    EXPECT_EQ(slots[1].Mark, smFull);
    EXPECT_EQ(slots[2].Mark, smKong);
    EXPECT_EQ(slots[500].Mark, smDeleted);
    EXPECT_EQ(slots.CountMarked(smDeleted), 1);
    // The next add takes slot 2, right after the remaining rows.
    EXPECT_EQ(slots.Store(InputNamed("d"), OutputNamed("d")), 2);
    // MarkAllFree turns every slot back to smKong, the smDeleted one included.
    slots.MarkAllFree();
    EXPECT_EQ(slots.CountMarked(smKong), 501);
}

// Each Store takes slot 0, and each Remove(0) shifts the rows up and marks one more trailing slot
// smDeleted. After 501 rounds no slot is smKong, so FirstFree and Store both return -1.
TEST(TaskSlots, RetiredSlotsCollectAtTheEndUntilCleared) {
    TTaskSlots slots;
    for (int round = 0; round < 501; ++round) {
        ASSERT_EQ(slots.Store(InputNamed("x"), OutputNamed("x")), 0) << round;
        slots.Remove(0);
    }
    EXPECT_EQ(slots.CountMarked(smDeleted), 501);
    EXPECT_EQ(slots.FirstFree(), -1);
    EXPECT_EQ(slots.Store(InputNamed("y"), OutputNamed("y")), -1);
}

// MoveUp(0) and MoveDown of the last of three rows return false and change nothing. A move swaps
// whole slots, input and output together: after MoveUp(2), slot 2 holds b's output, and
// MoveDown(0, 3) then swaps c and a.
TEST(TaskSlots, MoveUpAndDownAtTheEdgesChangeNothing) {
    TTaskSlots slots;
    for (const char* name : {"a", "b", "c"})
        slots.Store(InputNamed(name), OutputNamed(name));
    EXPECT_FALSE(slots.MoveUp(0));
    EXPECT_FALSE(slots.MoveDown(2, 3));
    EXPECT_EQ(slots[0].Input.FileName, "a");
    EXPECT_EQ(slots[2].Input.FileName, "c");
    EXPECT_TRUE(slots.MoveUp(2));
    EXPECT_EQ(slots[1].Input.FileName, "c");
    EXPECT_EQ(slots[2].Output.FileName, "b");
    EXPECT_TRUE(slots.MoveDown(0, 3));
    EXPECT_EQ(slots[0].Input.FileName, "c");
    EXPECT_EQ(slots[1].Input.FileName, "a");
}

// NumberedName puts "(New_n)" before the extension, or at the end when there is none.
// BaseOutputName removes such a marker only from the file name, never from a folder.
TEST(OutputNaming, NumberedAndBaseNames) {
    EXPECT_EQ(NumberedName("/o/a.mp4", 1), "/o/a(New_1).mp4");
    EXPECT_EQ(NumberedName("/o/a", 2), "/o/a(New_2)");
    EXPECT_EQ(BaseOutputName("/o/a(New_2).mp4"), "/o/a.mp4");
    EXPECT_EQ(BaseOutputName("/o/a.mp4"), "/o/a.mp4");
    EXPECT_EQ(BaseOutputName("/o(New_1)/a.mp4"), "/o(New_1)/a.mp4");
}

// With a.mp4 and a(New_1).mp4 present, the new-name choice skips to New_2. Overwrite keeps the
// name, and a free name is kept either way.
TEST(OutputNaming, AddTimeSkipsExistingNumbers) {
    const std::set<std::string> files = {"/o/a.mp4", "/o/a(New_1).mp4"};
    const TFileExists exists = [&](const std::string& p) { return files.count(p) > 0; };
    EXPECT_EQ(AddTimeOutputName("/o/a.mp4", efNewName, exists), "/o/a(New_2).mp4");
    EXPECT_EQ(AddTimeOutputName("/o/a.mp4", efOverwrite, exists), "/o/a.mp4");
    EXPECT_EQ(AddTimeOutputName("/o/b.mp4", efNewName, exists), "/o/b.mp4");
}

// Take moves the old file name into the given folder, drops any number, and renumbers if a file
// exists or an earlier Take on this object used the name. Trace: the first a → a.mp4, the second →
// a(New_1), then a(New_1) goes back to a, finds a and New_1 taken, and gets New_2.
TEST(OutputNaming, StartTimeNamesAreFreeOfFilesAndEarlierRows) {
    std::set<std::string> files = {"/o/late.mp4"};
    const TFileExists exists = [&](const std::string& p) { return files.count(p) > 0; };
    TBatchOutputNames names(efNewName, exists);
    // A numbered name goes back to its plain name once that is free.
    EXPECT_EQ(names.Take("/o", "/old/back(New_3).mp4"), "/o/back.mp4");
    // A plain name that a file took since the add gets a number.
    EXPECT_EQ(names.Take("/o", "/old/late.mp4"), "/o/late(New_1).mp4");
    // Two rows of one batch never share an output.
    EXPECT_EQ(names.Take("/o", "/old/a.mp4"), "/o/a.mp4");
    EXPECT_EQ(names.Take("/o", "/old/a.mp4"), "/o/a(New_1).mp4");
    EXPECT_EQ(names.Take("/o", "/old/a(New_1).mp4"), "/o/a(New_2).mp4");

    // With overwrite, the existing late.mp4 is reused once, but a second row asking for it is
    // numbered, because rows of one batch are still kept apart.
    TBatchOutputNames overwrite(efOverwrite, exists);
    EXPECT_EQ(overwrite.Take("/o", "/old/late(New_4).mp4"), "/o/late.mp4");
    EXPECT_EQ(overwrite.Take("/o", "/old/late.mp4"), "/o/late(New_1).mp4");
}

// Every way a path can lead to an input: the same name, a folder link, a
// file link, a hard link, another spelling. Real files, compared by inode.
TEST(OutputNaming, AnInputIsNeverAnOutputWhateverThePathLooksLike) {
    // The input is registered through its file link, so Contains must match every other path that
    // reaches the same inode.
    test::TempDir dir;
    std::filesystem::create_directories(dir.File("real"));
    const std::string input = dir.File("real/a.mp4");
    test::WriteFile(input, "input");
    test::WriteFile(dir.File("real/other.mp4"), "other");
    std::filesystem::create_directory_symlink(dir.File("real"), dir.File("linked"));
    std::filesystem::create_symlink(input, dir.File("alias.mp4"));
    std::filesystem::create_hard_link(input, dir.File("hard.mp4"));
    TBatchInputs inputs;
    inputs.Add(dir.File("alias.mp4"));
    const struct {
        std::string path;
        bool isInput;
    } cases[] = {
        {input, true},
        {dir.File("linked/a.mp4"), true},
        {dir.File("alias.mp4"), true},
        {dir.File("hard.mp4"), true},
        {dir.File("real/../real/./a.mp4"), true},
        {dir.File("real/other.mp4"), false},
        {dir.File("real/missing.mp4"), false},
    };
    // A name changes exactly when it is an input, or when the new-name choice meets an existing
    // file, and the result is never an input. other.mp4 exists, so it changes only with efNewName,
    // and missing.mp4 never changes.
    for (const auto& c : cases) {
        EXPECT_EQ(inputs.Contains(c.path), c.isInput) << c.path;
        // Overwriting or not, such a name gets the next free number.
        for (const TExistingFileChoice choice : {efNewName, efOverwrite}) {
            const std::string added = AddTimeOutputName(c.path, choice, OutputFileExists, inputs);
            EXPECT_EQ(added != c.path,
                      c.isInput || (choice == efNewName && OutputFileExists(c.path)))
                << c.path;
            EXPECT_FALSE(inputs.Contains(added)) << added;
        }
    }
    // At the start: the name is numbered by the new-name rule (an existing
    // numbered file is skipped, not overwritten), and the caller is told.
    test::WriteFile(dir.File("linked/a(New_1).mp4"), "older output");
    // Under overwrite, linked/a.mp4 is the input, so it gets a number: New_1 exists and is
    // skipped, which gives New_2, and avoided reports it. other.mp4 is not an input and is
    // overwritten as it is, with avoided false.
    TBatchOutputNames names(efOverwrite, OutputFileExists, inputs);
    bool avoided = false;
    EXPECT_EQ(names.Take(dir.File("linked"), "/old/a.mp4", &avoided),
              dir.File("linked/a(New_2).mp4"));
    EXPECT_TRUE(avoided);
    EXPECT_EQ(names.Take(dir.File("linked"), "/old/other.mp4", &avoided),
              dir.File("linked/other.mp4"));
    EXPECT_FALSE(avoided);
}

using Rebuild = AssemblyFixture;

// Three adds fill rows 0 to 2 with b.avi first. The rebuild clears the engine once, creates the
// missing folder and makes one task per row in slot order. Names are taken fresh in the new
// folder, so the two a sources become a.mp4 and a(New_1).mp4, and b.mp4, touched only in the old
// folder, stays plain.
TEST_F(Rebuild, OneTaskPerFullSlotInSlotOrderWithStartTimeNames) {
    host.filesToChoose = {Source("a.avi"), Source("a.mkv"), Source("b.avi")};
    UseProfile(300);
    ASSERT_EQ(assembly.AddSeveralFiles(), 3);
    Touch(OutFile("b.mp4")); // appeared after the add
    const std::string folder = dir.File("new/out");
    const TRebuildResult result = RebuildTasks(engine, slots, folder, efNewName, host);
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_EQ(engine.clears, 1);
    ASSERT_EQ(engine.tasks.size(), 3u);
    EXPECT_EQ(result.RowOfTask, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(result.Failures.empty());
    EXPECT_EQ(engine.tasks[0].File, dir.File("src/b.avi"));
    EXPECT_EQ(engine.tasks[0].OutputArgument, folder + "/b.mp4");
    EXPECT_EQ(engine.tasks[1].OutputArgument, folder + "/a.mp4");
    EXPECT_EQ(engine.tasks[2].OutputArgument, folder + "/a(New_1).mp4");
    EXPECT_EQ(engine.tasks[2].Output.FileName, folder + "/a(New_1).mp4");
    for (const auto& task : engine.tasks)
        EXPECT_EQ(task.Output.SubtitleLanguage, "");
    EXPECT_EQ(host.logClears, 3);

    // In the original folder b.mp4 now exists: the rebuild numbers it.
    RebuildTasks(engine, slots, out, efNewName, host);
    EXPECT_EQ(engine.tasks[0].OutputArgument, OutFile("b(New_1).mp4"));
    // With overwrite, b.mp4 is reused, but row 2 still gets a(New_1).mp4 because row 1 took a.mp4
    // earlier in this batch.
    RebuildTasks(engine, slots, out, efOverwrite, host);
    EXPECT_EQ(engine.tasks[0].OutputArgument, OutFile("b.mp4"));
    EXPECT_EQ(engine.tasks[2].OutputArgument, OutFile("a(New_1).mp4"));
}

// Adding b.avi's task and setting the a.mp4 output both fail, and the rows are c, b, a, so only
// row 0 becomes a task. RowForTask looks up RowOfTask and gives -1 outside it.
TEST_F(Rebuild, AJobThatCannotBecomeATaskIsReportedAndTheOthersRun) {
    host.filesToChoose = {Source("a.avi"), Source("b.avi"), Source("c.avi")};
    UseProfile(300);
    ASSERT_EQ(assembly.AddSeveralFiles(), 3); // rows c, b, a
    engine.failAddTask.insert(dir.File("src/b.avi"));
    engine.failSetOutput.insert(OutFile("a.mp4"));
    const TRebuildResult result = RebuildTasks(engine, slots, out, efNewName, host);
    ASSERT_EQ(engine.tasks.size(), 1u);
    EXPECT_EQ(engine.tasks[0].File, dir.File("src/c.avi"));
    EXPECT_EQ(result.RowOfTask, std::vector<int>{0});
    EXPECT_EQ(result.RowForTask(0), 0);
    EXPECT_EQ(result.RowForTask(-1), -1);
    EXPECT_EQ(result.RowForTask(1), -1);
    ASSERT_EQ(result.Failures.size(), 2u);
    // Failures come in row order, with Task holding the row index. Each is marked failed and not
    // completed, and carries the engine's error text.
    EXPECT_EQ(result.Failures[0].Task, 1);
    EXPECT_TRUE(result.Failures[0].Failed);
    EXPECT_FALSE(result.Failures[0].Completed);
    EXPECT_EQ(result.Failures[0].ErrorMessage,
              dir.File("src/b.avi") + ": Invalid data found when processing input");
    EXPECT_EQ(result.Failures[1].Task, 2);
    EXPECT_EQ(result.Failures[1].ErrorMessage, "Unknown encoder 'bogus'");
    // Row 1 made no task, so row 2's task took engine index 1 before its output failed.
    EXPECT_EQ(engine.removed.back(), 1); // the task made for row 2 was removed
}

// Given a task index, RemoveJob removes that engine task and then the row, leaving slot 500
// smDeleted. ClearJobs empties the engine, frees all 501 slots and resets the chosen volume to
// 256.
TEST_F(Rebuild, RemoveAndClearOfJobs) {
    host.filesToChoose = {Source("a.avi"), Source("b.avi"), Source("c.avi")};
    UseProfile(300);
    ASSERT_EQ(assembly.AddSeveralFiles(), 3);
    RemoveJob(engine, slots, 0, 0);
    EXPECT_EQ(engine.removed, std::vector<int>{0});
    EXPECT_EQ(slots[0].Input.FileName, dir.File("src/b.avi"));
    EXPECT_EQ(slots[500].Mark, smDeleted);
    RemoveJob(engine, slots, 0, -1); // a row without a task leaves the engine alone
    EXPECT_EQ(engine.removed.size(), 1u);
    EXPECT_EQ(slots[0].Input.FileName, dir.File("src/a.avi"));
    chosen.ChosenVolume = "0";
    ClearJobs(engine, slots, chosen);
    EXPECT_EQ(chosen.ChosenVolume, "256");
    EXPECT_TRUE(engine.tasks.empty());
    EXPECT_EQ(slots.CountMarked(smKong), 501);
}

} // namespace
} // namespace kx

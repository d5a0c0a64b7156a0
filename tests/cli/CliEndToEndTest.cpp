// The built kestrix-cli program, run as a child process on generated clips:
// exit statuses, outputs that open, the settings' output folder, JSON lines
// and a Ctrl+C in the middle of a conversion.
#include <gtest/gtest.h>

#include <filesystem>

#include "CliRunFixture.h"
#include "JsonReader.h"
#include "support/TestMediaFacts.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// Three runs on one clip share the same output folder, and each depends on what the run before it
// left behind. The first, with no -o, writes into the folder taken from the settings and creates
// that settings file. The second finds that output already there. The third replaces it because of
// --overwrite.
TEST_F(CliRun, ConvertsIntoTheSettingsOutputFolder) {
    // The name keeps ".avi" before ".mp4", so the expected names show that only the last extension
    // counts: clip.avi.mp4 keeps its name, and its numbered copy becomes clip.avi(New_1).mp4.
    const std::string clip = Clip("clip.avi.mp4");
    const ProcessResult run = Cli({"-p", "300", clip});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // With no -o the output path is the "home" folder of the run plus Video_Directory, the same
    // folder the OutPath line checked below points at.
    const std::string output = dir.File("home") + "/Video_Directory/clip.avi.mp4";
    EXPECT_TRUE(Contains(run.out, "completed  " + clip + " -> " + output)) << run.out;
    EXPECT_TRUE(Contains(run.out, "Summary: 1 file, 1 completed")) << run.out;
    // An empty string from MediaOpenFailure means the output opened, and asserting it first keeps
    // ReadMediaFacts away from an unreadable file.
    ASSERT_EQ(MediaOpenFailure(output), "");
    const TestMediaFacts facts = ReadMediaFacts(output);
    ASSERT_NE(facts.First("video"), nullptr);
    EXPECT_EQ(facts.First("video")->width, 320);
    // First start: the settings file is made beside the program.
    EXPECT_TRUE(Contains(ReadFile(dir.File("app/system.ini")), "OutPath=" + dir.File("home")));

    // Again, with the existing file: a new numbered name, unless overwriting.
    const ProcessResult again = Cli({"-p", "300", clip});
    // The first output still exists, so this run succeeds and takes the first free numbered name
    // rather than failing.
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(
        Contains(again.out, "-> " + dir.File("home") + "/Video_Directory/clip.avi(New_1).mp4"))
        << again.out;
    // The expected text ends with "\n", so the line must end at clip.avi.mp4 itself and not at a
    // numbered name.
    const ProcessResult over = Cli({"-p", "300", "--overwrite", clip});
    EXPECT_EQ(over.exitCode, 0);
    EXPECT_TRUE(Contains(over.out, "-> " + output + "\n")) << over.out;
}

// A saved folder on a drive that is not there: this run converts into the
// default folder and says so; the setting stays for the next run.
TEST_F(CliRun, AnUnusableSavedFolderIsKeptAndTheDefaultUsedForThisRun) {
    // A regular file named "drive" makes drive/videos impossible to create, which gives the "Not a
    // directory" reason expected in the message below.
    WriteFile(dir.File("drive"), "not a folder");
    const std::string saved = dir.File("drive/videos");
    const std::string settings = dir.File("app/system.ini");
    // The settings are written before the run, so the program starts from this saved folder
    // instead of creating its default.
    WriteFile(settings, "[OutPath]\nOutPath=" + saved + "\n");
    MakeTestMedia(dir.File("tone.wav"), PcmWav(0.5));
    const ProcessResult run = Cli({"-p", "200", dir.File("tone.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string fallback = dir.File("home") + "/Video_Directory";
    // The warning goes to stderr and names the failing folder, the system's reason and the
    // fallback, while the exit status stays 0.
    EXPECT_TRUE(Contains(run.err, "cannot create the output folder " + saved +
                                      " (Not a directory); using " + fallback + " for this run"))
        << run.err;
    EXPECT_TRUE(fs::exists(fallback + "/tone.mp3"));
    // Comparing the whole file proves the fallback path was never written back into the settings.
    EXPECT_EQ(ReadFile(settings), "[OutPath]\nOutPath=" + saved + "\n");
}

// Four inputs run two at a time: a good clip, a text file with a video extension, a missing path
// and a copy of the clip. One failure is enough for exit status 1, yet the others still convert.
TEST_F(CliRun, ABatchWithABrokenFileExitsWithOneAndJsonLinesParse) {
    // Two sources of one name in different folders: two tasks at once, and
    // the second output gets a name of its own.
    fs::create_directories(dir.File("a"));
    fs::create_directories(dir.File("b"));
    const std::string clip = Clip("a/good.mp4");
    // The copy has the same base name in another folder, so both outputs want out/good.amr.
    fs::copy_file(clip, dir.File("b/good.mp4"));
    const std::string text = dir.File("notes.avi");
    MakeTextFile(text);
    const std::string out = dir.File("out");
    const ProcessResult run = Cli({"--json", "-p", "209", "-o", out, "-j", "2", clip, text,
                                   dir.File("gone.avi"), dir.File("b/good.mp4")});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;

    // Events are counted by kind, and result lines are kept by index, so the checks do not depend
    // on which of the two parallel tasks finishes first.
    std::map<std::string, int> events;
    std::map<int, JsonValue> results;
    for (const std::string& line : Lines(run.out)) {
        JsonValue json;
        // Every stdout line must parse as a JSON object; any plain text mixed into the --json
        // output fails here.
        ASSERT_NO_THROW(json = ParseJson(line)) << line;
        ASSERT_EQ(json.kind, JsonValue::Object) << line;
        ++events[json["event"].text];
        if (json["event"].text == "result")
            results[static_cast<int>(json["index"].number)] = json;
    }
    // Progress lines come in any number, so only a lower bound is checked, while there is one
    // "end" per input (4) and a single summary.
    EXPECT_GE(events["progress"], 2);
    EXPECT_EQ(events["end"], 4);
    EXPECT_EQ(events["summary"], 1);
    ASSERT_EQ(results.size(), 4u);
    // Indexes follow argument order: 0 is the clip, 1 the text file, 2 the missing path, 3 the
    // copy.
    EXPECT_EQ(results[0]["status"].text, "completed");
    EXPECT_TRUE(results[0]["verified"].boolean); // read back after the conversion
    EXPECT_EQ(results[0]["output"].text, out + "/good.amr");
    EXPECT_EQ(results[1]["status"].text, "failed");
    // The message is the program's fixed text followed directly by the path of the failing file.
    EXPECT_TRUE(Contains(results[1]["message"].text, "无法识别的音频或视频文件！" + text));
    EXPECT_EQ(results[2]["message"].text, "no such file");
    EXPECT_EQ(results[3]["status"].text, "completed");
    // The copy's output would collide with index 0's good.amr, so it gets the first numbered name.
    EXPECT_EQ(results[3]["output"].text, out + "/good(New_1).amr");

    // Both outputs must open, hold no video stream and carry audio at 8000 Hz under -p 209.
    for (const std::string& output : {out + "/good.amr", out + "/good(New_1).amr"}) {
        ASSERT_EQ(MediaOpenFailure(output), "") << output;
        const TestMediaFacts facts = ReadMediaFacts(output);
        EXPECT_EQ(facts.First("video"), nullptr);
        ASSERT_NE(facts.First("audio"), nullptr);
        EXPECT_EQ(facts.First("audio")->sampleRate, 8000);
    }
}

// Overwriting in the inputs' own folder: whatever path leads to an input, it
// is never an output; the row gets a numbered name and the input survives.
// --dry-run converts nothing: per file the output it would write with its
// estimated size and time, or why it cannot convert, then the totals beside
// the free space; a file that cannot convert makes the exit status 1.
TEST_F(CliRun, ADryRunEstimatesEveryFileAndConvertsNone) {
    const std::string clip = Clip("good.mp4");
    const std::string text = dir.File("notes.avi");
    MakeTextFile(text);
    const std::string out = dir.File("out");
    // With --dry-run and --json one file gives exactly two lines: its "plan" and then
    // "plan_total".
    const ProcessResult good = Cli({"--dry-run", "--json", "-p", "300", "-o", out, clip});
    EXPECT_EQ(good.exitCode, 0) << good.out << good.err;
    const std::vector<std::string> lines = Lines(good.out);
    ASSERT_EQ(lines.size(), 2u) << good.out;
    const JsonValue plan = ParseJson(lines[0]);
    EXPECT_EQ(plan["event"].text, "plan");
    EXPECT_EQ(plan["output"].text, out + "/good.mp4");
    EXPECT_GT(plan["estimated_bytes"].number, 10000);
    EXPECT_GT(plan["estimated_s"].number, 0);
    // "problem" is JSON null when the file can be converted.
    EXPECT_EQ(plan["problem"].kind, JsonValue::Null);
    const JsonValue total = ParseJson(lines[1]);
    EXPECT_EQ(total["event"].text, "plan_total");
    // With a single file, the total estimate equals that file's estimate.
    EXPECT_EQ(total["estimated_bytes"].number, plan["estimated_bytes"].number);
    EXPECT_GT(total["free_bytes"].number, 0);
    EXPECT_TRUE(total["fits"].boolean);
    EXPECT_FALSE(fs::exists(out + "/good.mp4"));

    // Without --json the same plan is printed as text, and the unconvertible text file makes the
    // exit status 1.
    const ProcessResult mixed = Cli({"--dry-run", "-p", "300", "-o", out, clip, text});
    EXPECT_EQ(mixed.exitCode, 1) << mixed.out << mixed.err;
    // The "  ~" right after the output path is where the size and time estimate begins.
    EXPECT_TRUE(Contains(mixed.out, clip + " -> " + out + "/good.mp4  ~")) << mixed.out;
    EXPECT_TRUE(Contains(mixed.out, text + ": cannot convert: ")) << mixed.out;
    EXPECT_TRUE(Contains(mixed.out, "Total: 1 of 2 files, ~")) << mixed.out;
    // fs::is_empty throws on a missing path, so this check also requires the output folder to
    // exist after the dry runs, with nothing in it.
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(CliRun, OverwritingNeverReplacesAnInputOfTheBatch) {
    // The spec has no video codec, so it makes an audio-only MP3 file that later serves as an
    // input.
    TestMediaSpec mp3;
    mp3.videoCodec.clear();
    mp3.audioCodec = "libmp3lame";
    mp3.durationSec = 1.0;
    fs::create_directories(dir.File("same"));
    fs::create_directories(dir.File("real"));
    fs::create_directories(dir.File("elsewhere"));
    fs::create_directories(dir.File("links"));
    fs::create_directories(dir.File("two"));
    const std::string same = Clip("same/a.mp4", 1.0);
    const std::string viaFolder = Clip("real/b.mp4", 1.0);
    // The output folder is given through a link to "real", while the input is named by its real
    // path.
    fs::create_directory_symlink(dir.File("real"), dir.File("linkdir"));
    const std::string target = Clip("elsewhere/c.mp4", 1.0);
    const std::string viaLink = dir.File("links/c.mp4");
    // The input is a symlink, and its output folder is the link's own folder, so an output named
    // c.mp4 there would replace the link.
    fs::create_symlink(target, viaLink);
    const std::string wav = dir.File("two/d.wav");
    MakeTestMedia(wav, PcmWav(1.0));
    const std::string laterInput = dir.File("two/d.mp3");
    MakeTestMedia(laterInput, mp3);
    struct Case {
        std::string profile;
        std::string folder;
        std::vector<std::string> files;
        std::vector<std::string> outputs; // in file order
    };
    // Each case gives the profile, the -o folder, the inputs and the outputs expected in input
    // order. In the last case d.wav under -p 200 would become d.mp3, the second input, and d.mp3
    // would become itself, so the two get New_1 and New_2.
    const Case cases[] = {
        {"300", dir.File("same"), {same}, {dir.File("same/a(New_1).mp4")}},
        {"300", dir.File("linkdir"), {viaFolder}, {dir.File("linkdir/b(New_1).mp4")}},
        {"300", dir.File("links"), {viaLink}, {dir.File("links/c(New_1).mp4")}},
        // d.wav's output would be the later input d.mp3, which itself would be its own.
        {"200",
         dir.File("two"),
         {wav, laterInput},
         {dir.File("two/d(New_1).mp3"), dir.File("two/d(New_2).mp3")}},
    };
    for (const Case& c : cases) {
        // Each input's bytes are saved before the run so any change to an input can be detected.
        std::map<std::string, std::string> before;
        for (const std::string& file : c.files)
            before[file] = ReadFile(file);
        // Every case passes --overwrite, so the numbered names can only come from inputs being
        // excluded as targets.
        std::vector<std::string> args = {"--json", "--overwrite", "-p", c.profile, "-o", c.folder};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        for (const std::string& file : c.files)
            EXPECT_EQ(ReadFile(file), before[file]) << file << " was changed";
        std::vector<std::string> outputs;
        for (const std::string& line : Lines(run.out)) {
            const JsonValue json = ParseJson(line);
            if (json["event"].text == "result")
                outputs.push_back(json["output"].text);
        }
        // A vector comparison, so both the number and the order of outputs must match.
        EXPECT_EQ(outputs, c.outputs);
        for (const std::string& output : c.outputs)
            EXPECT_EQ(MediaOpenFailure(output), "") << output;
    }
    // The link must still be a symlink and not a regular file written over it.
    EXPECT_TRUE(fs::is_symlink(viaLink));
}

TEST_F(CliRun, DamagedInputsAreReportedAndSetTheExitStatus) {
    TestMediaSpec spec = H264AacMp4(3.0);
    // With the index first, the cut copy made below still opens and fails only when its media runs
    // out.
    spec.muxerOptions = {{"movflags", "+faststart"}}; // the index before the media
    const std::string whole = dir.File("whole.mp4");
    MakeTestMedia(whole, spec);
    const std::string cut = dir.File("cut.mp4");
    // The cut copy is expected to stop partway: the accepted run below bounds the reported end
    // between 0.5 and 2.5 s of the 3 s clip.
    MakeTruncatedCopy(whole, cut, 0.5);
    const std::string out = dir.File("out");

    // Without --accept-damaged, a conversion that completes but whose input ended early makes the
    // exit status 1.
    const ProcessResult warned = Cli({"-p", "209", "-o", out, cut});
    EXPECT_EQ(warned.exitCode, 1) << warned.out << warned.err;
    // The expected text stops at "00:00:0", so any end time under ten seconds matches.
    EXPECT_TRUE(Contains(warned.out, "completed  " + cut + " -> " + out +
                                         "/cut.amr (warning: the input ended early at 00:00:0"))
        << warned.out;
    EXPECT_TRUE(Contains(warned.out, "Summary: 1 file, 1 completed, 1 ended early")) << warned.out;
    EXPECT_EQ(MediaOpenFailure(out + "/cut.amr"), "");

    // --accept-damaged makes the same input exit 0 while the result still reports that it ended
    // early.
    const ProcessResult accepted = Cli({"--json", "--accept-damaged", "-p", "209", "-o", out, cut});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.out << accepted.err;
    const std::vector<std::string> lines = Lines(accepted.out);
    ASSERT_GE(lines.size(), 2u);
    // The line before the last one is taken as this single file's result line.
    const JsonValue result = ParseJson(lines[lines.size() - 2]);
    EXPECT_EQ(result["status"].text, "completed");
    EXPECT_TRUE(result["input_ended_early"].boolean);
    EXPECT_GT(result["input_ended_at"].number, 0.5);
    EXPECT_LT(result["input_ended_at"].number, 2.5);
    EXPECT_TRUE(Contains(result["warning"].text, "ended early")) << accepted.out;

    // Headers without media, and a header that claims 1 Hz: failures, and nothing written.
    const std::string headerOnly = dir.File("header-only.mp4");
    fs::copy_file(whole, headerOnly);
    CutAfterHeader(headerOnly);
    TestMediaSpec wav = PcmWav(1.0);
    const std::string slow = dir.File("slow.wav");
    MakeTestMedia(slow, wav);
    // The WAV header is changed to claim a sample rate of 1 Hz.
    SetWavSampleRate(slow, 1);
    const ProcessResult failed = Cli({"-p", "209", "-o", dir.File("out2"), headerOnly, slow});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(Contains(failed.out, "header-only.amr: no audio or video could be decoded"))
        << failed.out;
    EXPECT_TRUE(Contains(failed.out, "claims an audio sample rate of 1 Hz")) << failed.out;
    // Neither failure may leave a file in out2.
    EXPECT_FALSE(fs::exists(dir.File("out2/slow.amr")));
    EXPECT_FALSE(fs::exists(dir.File("out2/header-only.amr")));
}

TEST_F(CliRun, ClipFiltersAndChoices) {
    const std::string clip = Clip("long.mp4", 4.0);
    const std::string out = dir.File("out");
    // --clip keeps 1 s to 3 s of a 4 s clip, so 2 s are expected. The two --set values replace the
    // frame size and audio encoder, and both flips are accepted under -p 12.
    const ProcessResult run = Cli({"-p", "12", "-o", out, "--clip", "00:00:01-00:00:03", "--set",
                                   "fs=176*144", "--set", "ae=AC3", "--hflip", "--negative", clip});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const TestMediaFacts facts = ReadMediaFacts(out + "/long.mp4");
    ASSERT_NE(facts.First("video"), nullptr);
    EXPECT_EQ(facts.First("video")->width, 176);
    ASSERT_NE(facts.First("audio"), nullptr);
    EXPECT_EQ(facts.First("audio")->codec, "ac3");
    EXPECT_NEAR(facts.First("video")->durationSec, 2.0, 0.1);

    // A stop time past the clip's length is found only after the file is read, so it is a
    // conversion failure (exit 1, message on stdout), not a usage error.
    const ProcessResult late = Cli({"-p", "12", "-o", out, "--clip", "00:00:01-00:00:09", clip});
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_TRUE(Contains(late.out, "截取时间设置错误，不允许停止时间大于时间长度！")) << late.out;
}

TEST_F(CliRun, UsageErrorsExitWithTwo) {
    // None of these runs needs a real file: an empty argument list, profile 400, --clip with two
    // inputs, an unknown encoder, --vflip under -p 200, and an unknown option each fail as usage
    // errors.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-p", "400", "a.avi"},
        {"-p", "300", "--clip", "00:00:01-00:00:03", "a.avi", "b.avi"},
        {"-p", "300", "--set", "ve=no such encoder", "a.avi"},
        {"-p", "200", "--vflip", "a.avi"},
        {"--no-such-option"},
    };
    for (const auto& args : cases) {
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(args);
        EXPECT_TRUE(Contains(run.err, "kestrix-cli: ")) << run.err;
        // stdout must stay empty, so a usage error prints no progress, JSON or summary.
        EXPECT_EQ(run.out, "");
    }
    // With no arguments the usage text goes to stderr, whereas --help prints it to stdout and
    // exits 0.
    EXPECT_TRUE(Contains(Cli({}).err, "Usage:"));
    const ProcessResult help = Cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(Contains(help.out, "Usage:"));
}

TEST_F(CliRun, ProfilesAndInformation) {
    const ProcessResult list = Cli({"--list-profiles"});
    EXPECT_EQ(list.exitCode, 0);
    // The expected text fixes the layout: a heading line, then each profile number right-aligned
    // after two spaces, followed by its name.
    EXPECT_TRUE(Contains(list.out, "更多音频格式\n  200  MP3音频格式\n")) << list.out;

    const ProcessResult show = Cli({"--show-profile", "115"});
    EXPECT_EQ(show.exitCode, 0);
    // Profile 115 lists 4096*3112 as its default size, which is what makes the Ctrl+C test below
    // slow enough to interrupt.
    EXPECT_TRUE(Contains(show.out, "   12  4096*3112  (default)\n")) << show.out;

    // The space in the name checks that a path with a space reaches the program as one argument.
    const std::string clip = Clip("probe me.mp4");
    const ProcessResult info = Cli({"--info", clip});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(Contains(info.out, "640")) << info.out;
    // No "\r" may appear, so --info prints plain lines only.
    EXPECT_FALSE(Contains(info.out, "\r"));

    const std::string text = dir.File("text.mp4");
    MakeTextFile(text);
    const ProcessResult broken = Cli({"--info", text});
    // An unreadable file under --info exits 1 and names its path on stderr.
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(Contains(broken.err, text)) << broken.err;
}

TEST_F(CliRun, CtrlCStopsTheTasksAndStillSummarises) {
    // Slow enough to be caught running: a 4096x3112 picture per frame.
    const std::string first = Clip("first.mp4", 20.0);
    const std::string second = dir.File("second.mp4");
    fs::copy_file(first, second);
    ProcessOptions options;
    // The callback receives stdout as it has been read so far, and the interrupt fires at the
    // first progress line.
    options.interruptWhen = [](const std::string& out) {
        return Contains(out, "\"event\":\"progress\"");
    };
    const ProcessResult run =
        Cli({"--json", "-p", "115", "-o", dir.File("out"), first, second}, options);
    // An interrupted batch exits with 130.
    EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
    std::vector<std::string> statuses;
    for (const std::string& line : Lines(run.out)) {
        const JsonValue json = ParseJson(line);
        if (json["event"].text == "result")
            statuses.push_back(json["status"].text);
    }
    // Both files must report "stopped", including one that may not have started yet.
    EXPECT_EQ(statuses, (std::vector<std::string>{"stopped", "stopped"})) << run.out;
    // The summary line is still printed after the interrupt.
    EXPECT_TRUE(Contains(run.out, "\"event\":\"summary\"")) << run.out;
}

} // namespace
} // namespace kx::test

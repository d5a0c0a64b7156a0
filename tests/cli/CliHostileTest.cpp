// The built kestrix-cli under hostile use: arguments that look like options
// after "--", inputs that are not regular files, and stop signals at any
// stage of a batch.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "CliRunFixture.h"
#include "JsonReader.h"
#include "support/TestMediaFacts.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// The "result" lines of a --json run, by file index.
std::map<int, JsonValue> Results(const std::string& out) {
    std::map<int, JsonValue> results;
    for (const std::string& line : Lines(out)) {
        const JsonValue json = ParseJson(line);
        if (json["event"].text == "result")
            results[static_cast<int>(json["index"].number)] = json;
    }
    return results;
}

// No file left in `folder` is empty, and each is a whole container: its
// header and index were written (a program killed while writing leaves an
// MP4 without its index, which does not open). A task stopped before its
// first packet keeps a container with no media in it.
void ExpectOnlyWellFormedOutputs(const std::string& folder, const std::string& context) {
    if (!fs::exists(folder))
        return;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string path = entry.path().string();
        EXPECT_GT(fs::file_size(path), 0u) << path << " " << context;
        EXPECT_NO_THROW(ReadMediaFacts(path)) << path << " " << context;
    }
}

TEST_F(CliRun, EveryArgumentAfterDoubleDashIsAFileName) {
    // Names that look like options, in the working folder of the run.
    MakeTestMedia(dir.File("--a=b.wav"), PcmWav(0.5));
    MakeTestMedia(dir.File("-o"), PcmWav(0.5));
    ProcessOptions here;
    here.workingDir = dir.Path();
    const ProcessResult run =
        Cli({"--json", "-p", "200", "-o", "out", "--", "--a=b.wav", "-o", "--x=y", "--=x"}, here);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    std::map<int, JsonValue> results = Results(run.out);
    ASSERT_EQ(results.size(), 4u) << run.out;
    EXPECT_EQ(results[0]["status"].text, "completed");
    EXPECT_EQ(results[0]["output"].text, dir.File("out/--a=b.mp3"));
    EXPECT_EQ(results[1]["status"].text, "completed");
    EXPECT_EQ(results[2]["file"].text, "--x=y");
    EXPECT_EQ(results[2]["message"].text, "no such file");
    EXPECT_EQ(results[3]["file"].text, "--=x");
    EXPECT_EQ(MediaOpenFailure(dir.File("out/--a=b.mp3")), "");

    // Before "--" the same forms are options, and wrong ones are usage errors.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case usage[] = {
        {{"-p", "200", "a.wav", "--=x"}, "unknown option '--=x'"},
        {{"-p", "200", "a.wav", "-o"}, "-o needs a value"},
        {{"-p", "200", "-p", "200", "a.wav"}, "-p repeats the profile: give one profile only"},
        {{"-p", "200", "--profile=300", "a.wav"},
         "--profile repeats the profile: give one profile only"},
    };
    for (const Case& c : usage) {
        const ProcessResult bad = Cli(c.args);
        EXPECT_EQ(bad.exitCode, 2) << testing::PrintToString(c.args);
        EXPECT_TRUE(Contains(bad.err, "kestrix-cli: " + c.error + "\n")) << bad.err;
    }
}

TEST_F(CliRun, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
    const std::string fifo = dir.File("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.File("folder.wav");
    fs::create_directories(folder);
    const std::string good = dir.File("good.wav");
    MakeTestMedia(good, PcmWav(0.5));
    // An opening that blocks fails here instead of hanging the suite.
    ProcessOptions guard;
    guard.timeoutMs = 60000;
    const std::string out = dir.File("out");
    const ProcessResult run =
        Cli({"--json", "-p", "200", "-o", out, fifo, folder, "/dev/zero", good}, guard);
    ASSERT_NE(run.exitCode, -1) << "timed out: " << run.out;
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    std::map<int, JsonValue> results = Results(run.out);
    ASSERT_EQ(results.size(), 4u) << run.out;
    EXPECT_EQ(results[0]["message"].text, "is a named pipe (FIFO), not a regular file");
    EXPECT_EQ(results[1]["message"].text, "is a folder, not a file");
    EXPECT_EQ(results[2]["message"].text, "is a device, not a regular file");
    EXPECT_EQ(results[3]["status"].text, "completed");
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator{}), 1);

    // --info names each file once in its message.
    const std::string missing = dir.File("missing.wav");
    const ProcessResult info = Cli({"--info", fifo, missing}, guard);
    EXPECT_EQ(info.exitCode, 1) << info.out << info.err;
    EXPECT_TRUE(Contains(info.err,
                         "kestrix-cli: " + fifo + ": is a named pipe (FIFO), not a regular file\n"))
        << info.err;
    EXPECT_EQ(Lines(info.err).size(), 2u) << info.err;
    for (const std::string& line : Lines(info.err))
        EXPECT_EQ(line.find(".wav"), line.rfind(".wav")) << line;
}

TEST_F(CliRun, StopSignalsLeaveAWellFormedPartialOutput) {
    // Slow enough to be caught running: a 4096x3112 picture per frame.
    const std::string first = Clip("first.mp4", 20.0);
    const std::string second = dir.File("second.mp4");
    fs::copy_file(first, second);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string out = dir.File("out" + std::to_string(signal));
        ProcessOptions options;
        options.interruptSignal = signal;
        options.interruptWhen = [](const std::string& text) {
            return Contains(text, "\"event\":\"progress\"");
        };
        const ProcessResult run =
            Cli({"--json", "-p", "115", "-j", "1", "-o", out, first, second}, options);
        EXPECT_EQ(run.exitCode, 130) << signal << run.out << run.err;
        std::map<int, JsonValue> results = Results(run.out);
        ASSERT_EQ(results.size(), 2u) << run.out;
        EXPECT_EQ(results[0]["status"].text, "stopped");
        EXPECT_EQ(results[1]["status"].text, "stopped");
        EXPECT_TRUE(Contains(run.out, "\"event\":\"summary\"")) << run.out;
        // The stopped file keeps what was converted; the second never started.
        const std::string partial = results[0]["output"].text;
        ASSERT_TRUE(fs::exists(partial)) << signal;
        const TestMediaFacts facts = ReadMediaFacts(partial);
        ASSERT_NE(facts.First("video"), nullptr);
        EXPECT_LT(facts.durationSec, 20.0);
        EXPECT_FALSE(fs::exists(results[1]["output"].text)) << signal;
        ExpectOnlyWellFormedOutputs(out, "signal " + std::to_string(signal));
    }
}

TEST_F(CliRun, AStoppedOverwriteBatchKeepsEveryEarlierOutput) {
    // Two files converting at once, each with an earlier output of its name.
    const std::string first = Clip("first.mp4", 20.0);
    const std::string second = dir.File("second.mp4");
    fs::copy_file(first, second);
    const std::string out = dir.File("out");
    fs::create_directories(out);
    const std::string earlier[] = {out + "/first.mp4", out + "/second.mp4"};
    for (const std::string& path : earlier)
        WriteFile(path, "an earlier output of " + path);
    ProcessOptions options;
    options.interruptWhen = [](const std::string& text) {
        return Contains(text, "\"event\":\"progress\"");
    };
    const ProcessResult run =
        Cli({"--json", "--overwrite", "-p", "300", "-j", "2", "-o", out, first, second}, options);
    EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
    for (const std::string& path : earlier)
        EXPECT_EQ(ReadFile(path), "an earlier output of " + path);
    // A task caught converting keeps its partial output under a new name and
    // says where; one that had not begun leaves nothing.
    std::map<int, JsonValue> results = Results(run.out);
    ASSERT_EQ(results.size(), 2u) << run.out;
    int kept = 0;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i]["status"].text, "stopped");
        const std::string output = results[i]["output"].text;
        if (output == earlier[i])
            continue;
        ++kept;
        EXPECT_EQ(output, out + (i == 0 ? "/first(New_1).mp4" : "/second(New_1).mp4"));
        EXPECT_LT(ReadMediaFacts(output).durationSec, 20.0) << output;
        EXPECT_FALSE(results[i]["message"].text.empty());
    }
    EXPECT_GE(kept, 1) << run.out;
}

TEST_F(CliRun, TheFirstStopSignalIsHonouredAtEveryStage) {
    // A batch long enough that the signal lands while the libraries load,
    // while files are opened and probed, or while they convert.
    std::vector<std::string> args = {"--json", "-p", "300", "-j", "2", "-o", ""};
    const std::string clip = Clip("clip0.mp4", 12.0);
    args.push_back(clip);
    for (int i = 1; i < 12; ++i) {
        args.push_back(dir.File("clip" + std::to_string(i) + ".mp4"));
        fs::copy_file(clip, args.back());
    }
    const std::pair<int, int> cases[] = {
        {SIGTERM, 150}, {SIGHUP, 300}, {SIGINT, 600}, {SIGTERM, 1500}};
    for (const auto& [signal, delayMs] : cases) {
        const std::string out = dir.File("out" + std::to_string(delayMs));
        args[6] = out;
        ProcessOptions options;
        options.timeoutMs = 120000;
        options.interruptSignal = signal;
        const auto start = std::chrono::steady_clock::now();
        options.interruptWhen = [start, delayMs = delayMs](const std::string&) {
            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(delayMs);
        };
        const ProcessResult run = Cli(args, options);
        const std::string context =
            "signal " + std::to_string(signal) + " after " + std::to_string(delayMs) + " ms";
        EXPECT_EQ(run.exitCode, 130) << context << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, "\"event\":\"summary\"")) << context;
        int stopped = 0;
        for (auto& [index, result] : Results(run.out)) {
            EXPECT_TRUE(result["status"].text == "stopped" || result["status"].text == "completed")
                << context << " " << result["status"].text;
            stopped += result["status"].text == "stopped";
        }
        EXPECT_GT(stopped, 0) << context;
        ExpectOnlyWellFormedOutputs(out, context);
    }
}

} // namespace
} // namespace kx::test

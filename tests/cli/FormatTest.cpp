// The converter's texts: progress and result lines, the summary, and the JSON
// lines that carry the same news.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "JsonReader.h"
#include "app/cli/JsonLine.h"
#include "app/cli/ProgressFormat.h"

namespace kx::cli {
namespace {

TEST(Progress, PercentSpeedAndRate) {
    // These expectations pin the rules: the percent is truncated (49.99997 gives 49), clamped to
    // 0..100, and -1 whenever the length is zero or negative.
    EXPECT_EQ(ProgressPercent(1'999'999, 4'000'000), 49); // truncating, as the list shows it
    EXPECT_EQ(ProgressPercent(4'000'000, 4'000'000), 100);
    EXPECT_EQ(ProgressPercent(4'100'000, 4'000'000), 100); // the last frame may end past the length
    EXPECT_EQ(ProgressPercent(-5, 4'000'000), 0);
    EXPECT_EQ(ProgressPercent(1'000'000, 0), -1); // unknown length
    EXPECT_EQ(ProgressPercent(1'000'000, -1), -1);
    // No overflow for long media: 10 hours in microseconds times 100.
    EXPECT_EQ(ProgressPercent(18'000'000'000, 36'000'000'000), 50);

    // Speed is media time over elapsed time, so 3 s of media in 1 s gives 3.0, and zero elapsed
    // time gives -1. The fps figure is frames over elapsed seconds rounded: 3 frames in 2 s is
    // 1.5, which gives 2. With zero elapsed time the third argument comes back.
    EXPECT_DOUBLE_EQ(SpeedAgainstRealTime(3'000'000, 1'000'000), 3.0);
    EXPECT_EQ(SpeedAgainstRealTime(3'000'000, 0), -1);
    EXPECT_EQ(FramesPerSecond(50, 2'000'000, 0), 25);
    EXPECT_EQ(FramesPerSecond(3, 2'000'000, 0), 2); // rounded
    EXPECT_EQ(FramesPerSecond(50, 0, 7), 7);
}

TEST(Progress, Lines) {
    TProgressState state;
    // File counts from zero: 1 prints as [2/3] and appears as index 1 in the JSON. The line shows
    // only the file name, while the JSON keeps the full path.
    state.File = 1;
    state.FileCount = 3;
    state.Source = "/videos/假期.avi";
    state.PositionUs = 1'520'000;
    state.LengthUs = 3'600'000;
    state.FramesPerSecond = 25;
    state.Speed = 3.104;
    // 1.52 of 3.6 s is 42.2%, shown as 42. Times use hours:minutes:seconds.milliseconds, and the
    // speed of 3.104 is printed with two decimals.
    EXPECT_EQ(ProgressLine(state),
              "[2/3] 假期.avi   42%  00:00:01.520 / 00:00:03.600  25 fps  3.10x");
    state.BatchSecondsLeft = 83.2; // the whole batch's
    // 83.2 s of batch time prints as minutes:seconds, 01:23, with the fraction dropped.
    EXPECT_EQ(ProgressLine(state), "[2/3] 假期.avi   42%  00:00:01.520 / 00:00:03.600  25 fps  "
                                   "3.10x  batch 01:23 left");
    EXPECT_DOUBLE_EQ(test::ParseJson(ProgressJson(state))["batch_remaining_s"].number, 83.2);
    // -1 means no batch estimate, so the later line and JSON drop it or give null.
    state.BatchSecondsLeft = -1;

    state.LengthUs = -1;
    state.FramesPerSecond = -1; // sound only
    state.Speed = -1;
    // With length, fps and speed all -1, the line ends after the position and the percent shows as
    // dashes.
    EXPECT_EQ(ProgressLine(state), "[2/3] 假期.avi   --%  00:00:01.520");

    const test::JsonValue json = test::ParseJson(ProgressJson(state));
    EXPECT_EQ(json["event"].text, "progress");
    EXPECT_EQ(json["index"].number, 1);
    EXPECT_EQ(json["file"].text, "/videos/假期.avi");
    EXPECT_EQ(json["percent"].kind, test::JsonValue::Null);
    EXPECT_EQ(json["position_us"].number, 1'520'000);
    EXPECT_EQ(json["fps"].kind, test::JsonValue::Null);
    EXPECT_EQ(json["batch_remaining_s"].kind, test::JsonValue::Null);
}

TEST(Results, LinesAndSummary) {
    const std::vector<TFileResult> results = {
        {"a.avi", "/out/a.mp4", fsCompleted, "", false, -1, "", false, ""},
        {"b.avi", "", fsFailed, "无法识别的音频或视频文件！b.avi", false, -1, "", false, ""},
        {"c.avi", "/out/c.mp4", fsStopped, "", false, -1, "", false, ""},
    };
    // Status words are padded to one column, followed by "-> output" for completed and stopped
    // files and ": message" for failures.
    EXPECT_EQ(ResultLine(results[0]), "completed  a.avi -> /out/a.mp4");
    EXPECT_EQ(ResultLine(results[1]), "failed     b.avi: 无法识别的音频或视频文件！b.avi");
    EXPECT_EQ(SummaryLines(results),
              (std::vector<std::string>{"Summary: 3 files, 1 completed, 1 failed, 1 stopped",
                                        "  completed  a.avi -> /out/a.mp4",
                                        "  failed     b.avi: 无法识别的音频或视频文件！b.avi",
                                        "  stopped    c.avi -> /out/c.mp4"}));
    // Only nonzero counts appear in the summary, and one file takes the singular.
    EXPECT_EQ(SummaryLines({results[0]})[0], "Summary: 1 file, 1 completed");

    // The JSON has one result object per file followed by a summary object, so 3 files give 4
    // lines. The failed file's empty output becomes null.
    const std::vector<std::string> json = SummaryJson(results);
    ASSERT_EQ(json.size(), 4u);
    const test::JsonValue failed = test::ParseJson(json[1]);
    EXPECT_EQ(failed["event"].text, "result");
    EXPECT_EQ(failed["status"].text, "failed");
    EXPECT_EQ(failed["output"].kind, test::JsonValue::Null);
    EXPECT_EQ(failed["message"].text, results[1].Message);
    const test::JsonValue summary = test::ParseJson(json[3]);
    EXPECT_EQ(summary["files"].number, 3);
    EXPECT_EQ(summary["completed"].number, 1);
    EXPECT_EQ(summary["failed"].number, 1);
    EXPECT_EQ(summary["stopped"].number, 1);
    EXPECT_EQ(summary["ended_early"].number, 0);
    EXPECT_FALSE(failed["input_ended_early"].boolean);
    EXPECT_EQ(failed["input_ended_at"].kind, test::JsonValue::Null);
}

TEST(Results, AnInputThatEndedEarlyIsCompletedWithAWarning) {
    const std::string warning =
        "the input ended early at 00:00:01.520 of 00:00:03.000 (the file is "
        "shorter than its header says)";
    const std::vector<TFileResult> results = {
        {"a.avi", "/out/a.mp4", fsCompleted, "", false, -1, "", false, ""},
        {"d.mp4", "/out/d.mp4", fsCompleted, "", true, 1'520'000, warning, false, ""},
    };
    // An input that ended early still counts as completed; its warning is appended in parentheses
    // and counted separately in the summary.
    EXPECT_EQ(ResultLine(results[1]), "completed  d.mp4 -> /out/d.mp4 (warning: " + warning + ")");
    EXPECT_EQ(SummaryLines(results)[0], "Summary: 2 files, 2 completed, 1 ended early");
    const std::vector<std::string> json = SummaryJson(results);
    const test::JsonValue damaged = test::ParseJson(json[1]);
    EXPECT_EQ(damaged["status"].text, "completed");
    EXPECT_TRUE(damaged["input_ended_early"].boolean);
    // The JSON gives the end point in seconds: 1'520'000 µs becomes 1.52.
    EXPECT_DOUBLE_EQ(damaged["input_ended_at"].number, 1.52);
    EXPECT_EQ(damaged["warning"].text, warning);
    EXPECT_EQ(test::ParseJson(json[2])["ended_early"].number, 1);
    EXPECT_EQ(CountResults(results).EndedEarly, 1);
}

TEST(Results, AnOutputThatFailedVerificationCountsAsAFailure) {
    const TFileResult good{"a.avi", "/out/a.mp4", fsCompleted, "", false, -1, "", true, ""};
    const std::string problem = "/out/b.mp4: the output lasts 1.00 s, 3.00 s were converted";
    const TFileResult bad{"b.avi", "/out/b.mp4", fsVerifyFailed, problem, false,
                          -1,      "",           false,          problem};
    const std::vector<TFileResult> results = {good, bad};
    // "verify-failed" is longer than the padded column, so a single space follows it. Such a file
    // shows both its output path and the problem.
    EXPECT_EQ(SummaryLines(results),
              (std::vector<std::string>{"Summary: 2 files, 1 completed, 1 failed verification",
                                        "  completed  a.avi -> /out/a.mp4",
                                        "  verify-failed b.avi -> /out/b.mp4: " + problem}));
    const std::vector<std::string> json = SummaryJson(results);
    const test::JsonValue verified = test::ParseJson(json[0]);
    EXPECT_TRUE(verified["verified"].boolean);
    // verify_problem is written only for a file that failed verification.
    EXPECT_FALSE(verified.Has("verify_problem"));
    const test::JsonValue failed = test::ParseJson(json[1]);
    EXPECT_EQ(failed["status"].text, "verify-failed");
    EXPECT_FALSE(failed["verified"].boolean);
    EXPECT_EQ(failed["verify_problem"].text, problem);
    EXPECT_EQ(test::ParseJson(json[2])["verify_failed"].number, 1);
    EXPECT_EQ(CountResults(results).VerifyFailed, 1);
}

TEST(JsonLine, TextsSurviveTheRoundTrip) {
    // The NUL byte is added as a std::string because a literal would end there. The raw line
    // breaks must come out escaped for the object to stay on one line.
    const std::string texts[] = {
        "plain",
        "quote \" backslash \\ slash /",
        "line\nbreak\rtab\tbell\x07nul" + std::string(1, '\0') + "end",
        "中文字幕 — ✓ 😀",
        "",
    };
    for (const std::string& text : texts) {
        const std::string line = TJsonLine().Str("t", text).Text();
        EXPECT_EQ(line.find('\n'), std::string::npos) << "one object, one line";
        EXPECT_EQ(test::ParseJson(line)["t"].text, text);
    }
}

TEST(JsonLine, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // A Latin-1 file name, a stray continuation byte, a truncated sequence,
    // an overlong form and a surrogate.
    const std::string name = "caf\xE9.avi \x80 \xE4\xB8 \xC0\xAF \xED\xA0\x80";
    const std::string line = TJsonLine().Str("file", name).Text();
    const std::string back = test::ParseJson(line)["file"].text;
    // Each lone or truncated byte becomes one replacement character, while the overlong form gives
    // one per byte and the surrogate one per byte as well.
    EXPECT_EQ(back, "caf\uFFFD.avi \uFFFD \uFFFD\uFFFD \uFFFD\uFFFD \uFFFD\uFFFD\uFFFD");
}

TEST(JsonLine, ValuesOfEveryKind) {
    // 9'007'199'254'740'993 is 2^53 + 1, which a double cannot hold, so the exact text is compared
    // rather than the parsed number. NaN is written as null, Raw is inserted verbatim, and keys
    // keep the order they were added in.
    const std::string line = TJsonLine()
                                 .Int("big", 9'007'199'254'740'993)
                                 .Num("speed", 3.25)
                                 .Num("nan", std::numeric_limits<double>::quiet_NaN())
                                 .Bool("yes", true)
                                 .Null("none")
                                 .Strings("list", {"a", "b\"c"})
                                 .Raw("nested", "{\"k\":1}")
                                 .Text();
    EXPECT_EQ(line, "{\"big\":9007199254740993,\"speed\":3.25,\"nan\":null,\"yes\":true,"
                    "\"none\":null,\"list\":[\"a\",\"b\\\"c\"],\"nested\":{\"k\":1}}");
    const test::JsonValue json = test::ParseJson(line);
    EXPECT_EQ(json["list"].items[1].text, "b\"c");
    EXPECT_EQ(json["nested"]["k"].number, 1);
    EXPECT_EQ(TJsonLine().Text(), "{}");
}

} // namespace
} // namespace kx::cli

// The command line: commands, conversion options, and the usage errors.
#include <gtest/gtest.h>

#include "app/cli/CliArgs.h"

namespace kx::cli {
namespace {

// The list holds only the arguments, with no program name first; brace lists at the call sites
// pass through here to ParseCliArgs.
TParseResult Parse(std::vector<std::string> args) {
    return ParseCliArgs(args);
}

TEST(CliArgs, Commands) {
    EXPECT_EQ(Parse({"--list-profiles"}).Args.Command, ccListProfiles);
    // --json is a flag that rides along with the command instead of being a command itself.
    EXPECT_EQ(Parse({"--list-profiles", "--json"}).Args.Json, true);

    const TParseResult show = Parse({"--show-profile", "209"});
    ASSERT_TRUE(show.Ok()) << show.Error;
    EXPECT_EQ(show.Args.Command, ccShowProfile);
    EXPECT_EQ(show.Args.Profile, 209);

    // --info takes every following file name, not just one.
    const TParseResult info = Parse({"--info", "a.avi", "b.mkv"});
    ASSERT_TRUE(info.Ok()) << info.Error;
    EXPECT_EQ(info.Args.Command, ccInfo);
    EXPECT_EQ(info.Args.Files, (std::vector<std::string>{"a.avi", "b.mkv"}));

    // Help wins over everything else on the line, even over errors.
    EXPECT_EQ(Parse({"-p", "300", "--bogus", "-h"}).Args.Command, ccHelp);
    EXPECT_TRUE(Parse({"--help"}).Ok());
}

TEST(CliArgs, ConversionDefaults) {
    // The smallest conversion line is a profile and one file; everything else keeps its default.
    const TParseResult parsed = Parse({"-p", "300", "clip.avi"});
    ASSERT_TRUE(parsed.Ok()) << parsed.Error;
    const TCliArgs& args = parsed.Args;
    EXPECT_EQ(args.Command, ccConvert);
    EXPECT_EQ(args.Request.Profile, 300);
    EXPECT_EQ(args.Request.Files, (std::vector<std::string>{"clip.avi"}));
    EXPECT_FALSE(args.OutputFolderGiven);
    EXPECT_EQ(args.Request.ExistingFile, efNewName); // "自动生成相应的新文件名"
    EXPECT_EQ(args.Request.Jobs, 0);                 // one file per core
    EXPECT_EQ(args.Request.Threads, 0);              // the cores shared among the files
    EXPECT_FALSE(args.ThreadsGiven);                 // so the settings file may pin them
    EXPECT_FALSE(args.Request.HasClip);
    EXPECT_EQ(args.Request.Filters, (std::array<bool, VideoFilterCount>{}));
}

TEST(CliArgs, JobsAndThreadsMayBeLeftToTheMachine) {
    // "auto" is accepted by both options and stored as 0, the same value as leaving them out.
    const TParseResult parsed = Parse({"-p", "300", "-j", "auto", "--threads", "auto", "a.avi"});
    ASSERT_TRUE(parsed.Ok()) << parsed.Error;
    EXPECT_EQ(parsed.Args.Request.Jobs, 0);
    EXPECT_EQ(parsed.Args.Request.Threads, 0);
    EXPECT_TRUE(parsed.Args.ThreadsGiven); // an explicit auto overrides the settings file
}

TEST(CliArgs, ConversionOptions) {
    // Both value forms are mixed: a separate argument (--out /tmp/o) and one joined by "="
    // (--profile=1). In --set=VB=8 only the first "=" ends the option name, and the value "VB=8"
    // is then split into list and value. The "--" makes "-odd name.avi" a file.
    const TParseResult parsed =
        Parse({"--profile=1", "--out", "/tmp/o", "--set", "ve=Mjpeg 视频压缩器", "--set=VB=8",
               "--hflip", "--negative", "--overwrite", "-j", "3", "--threads", "2", "--clip",
               "00:01:30-00:02:00", "--json", "-v", "--", "-odd name.avi"});
    ASSERT_TRUE(parsed.Ok()) << parsed.Error;
    const TConvertRequest& r = parsed.Args.Request;
    EXPECT_EQ(r.Profile, 1);
    EXPECT_EQ(r.OutputFolder, "/tmp/o");
    EXPECT_TRUE(parsed.Args.OutputFolderGiven);
    ASSERT_EQ(r.Choices.size(), 2u);
    EXPECT_EQ(r.Choices[0].List, "ve");
    EXPECT_EQ(r.Choices[0].Value, "Mjpeg 视频压缩器");
    EXPECT_EQ(r.Choices[1].List, "vb"); // list names in any case
    EXPECT_EQ(r.Choices[1].Value, "8");
    // The hflip and negative entries are set, and the middle filter stays off.
    EXPECT_EQ(r.Filters, (std::array<bool, VideoFilterCount>{true, false, true}));
    EXPECT_EQ(r.ExistingFile, efOverwrite); // "直接覆盖该文件"
    EXPECT_EQ(r.Jobs, 3);
    EXPECT_EQ(r.Threads, 2);
    EXPECT_TRUE(parsed.Args.ThreadsGiven);
    EXPECT_TRUE(r.HasClip);
    // "00:01:30-00:02:00" becomes the start's three fields, then the stop's, kept as text.
    EXPECT_EQ(r.ClipFields,
              (std::array<std::string, TimeFieldCount>{"00", "01", "30", "00", "02", "00"}));
    EXPECT_TRUE(parsed.Args.Json);
    EXPECT_TRUE(parsed.Args.Verbose);
    EXPECT_EQ(r.Files, (std::vector<std::string>{"-odd name.avi"}));
}

TEST(CliArgs, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* error; // the start of the expected message
    };
    // The values are refused even where they are numeric: profiles 0 and 299, -j or --jobs outside
    // 1 to 10, and --threads outside 1 to 64. A clip given with two files is refused too.
    const Case cases[] = {
        {{}, "nothing to do"},
        {{"clip.avi"}, "which profile?"},
        {{"-p", "300"}, "no file to convert"},
        {{"-p"}, "-p needs a value"},
        {{"-p", "0", "a.avi"}, "unknown profile '0'"},     // a cleared catalogue selection
        {{"-p", "299", "a.avi"}, "unknown profile '299'"}, // no such entry
        {{"-p", "abc", "a.avi"}, "unknown profile 'abc'"},
        {{"--show-profile", "25"}, "unknown profile '25'"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--json=yes", "--list-profiles"}, "--json takes no value"},
        {{"--list-profiles", "-p", "300", "a.avi"}, "-p cannot be combined"},
        {{"--list-profiles", "extra"}, "unexpected argument 'extra'"},
        {{"--list-profiles", "--hflip"}, "--hflip applies to a conversion"},
        {{"--info", "a.avi", "--out", "x"}, "--out applies to a conversion"},
        {{"-p", "300", "--set", "vb", "a.avi"}, "--set needs LIST=VALUE"},
        {{"-p", "300", "--set", "vb=", "a.avi"}, "--set needs LIST=VALUE"},
        {{"-p", "300", "--set", "xx=1", "a.avi"}, "--set: unknown list 'xx'"},
        {{"-p", "300", "-j", "0", "a.avi"}, "-j needs a number from 1 to 10, or auto"},
        {{"-p", "300", "--jobs", "11", "a.avi"}, "--jobs needs a number from 1 to 10"},
        {{"-p", "300", "--threads", "0", "a.avi"}, "--threads needs a number from 1 to 64"},
        {{"-p", "300", "--threads", "65", "a.avi"}, "--threads needs a number from 1 to 64"},
        {{"-p", "300", "--threads", "many", "a.avi"}, "--threads needs a number from 1 to 64"},
        {{"--list-profiles", "--threads", "2"}, "--threads applies to a conversion"},
        {{"-p", "300", "--clip", "1:2", "a.avi"}, "--clip needs HH:MM:SS-HH:MM:SS"},
        {{"-p", "300", "--clip", "00:00:10-00:00:40", "a.avi", "b.avi"}, "--clip takes one file"},
        {{"-p", "300", "-o", "", "a.avi"}, "-o needs a folder"},
    };
    for (const Case& c : cases) {
        const TParseResult parsed = Parse(c.args);
        EXPECT_FALSE(parsed.Ok()) << testing::PrintToString(c.args);
        // Only the start of the message is compared, so it may go on with detail.
        EXPECT_EQ(parsed.Error.rfind(c.error, 0), 0u)
            << testing::PrintToString(c.args) << " gave: " << parsed.Error;
    }
}

// After "--" every argument is a file name, even ones that look like options, a second "--" or an
// empty string.
TEST(CliArgs, AfterDoubleDashEveryArgumentIsAFileName) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{"-p", "200", "--", "--x=y"}, {"--x=y"}},
        {{"-p", "200", "a.mp4", "--", "--=x"}, {"a.mp4", "--=x"}},
        {{"-p", "200", "--", "--a=b.mp4", "-o", "--", "-p", "-h"},
         {"--a=b.mp4", "-o", "--", "-p", "-h"}},
        {{"-p", "200", "--", "", "-", "="}, {"", "-", "="}},
        {{"--", "x.mp4", "-p", "200"}, {"x.mp4", "-p", "200"}}, // no profile given
    };
    for (const Case& c : cases) {
        const TParseResult parsed = Parse(c.args);
        EXPECT_EQ(parsed.Args.Files, c.files) << testing::PrintToString(c.args);
    }
    EXPECT_TRUE(Parse(cases[0].args).Ok());
    // A profile written after "--" is only a file name, so the parse still fails for want of a
    // profile, while Files holds all three.
    EXPECT_EQ(Parse(cases[4].args).Error.rfind("which profile?", 0), 0u);
}

// Forms that once read past the end of the list: each is either sound or a
// usage error (the sanitizer build checks every read).
TEST(CliArgs, EveryFormStaysWithinTheArguments) {
    struct Case {
        std::vector<std::string> args;
        const char* error; // the start of the message; empty when sound
    };
    // An option needing a value at the end of the line reports that it needs a value. A joined "="
    // with nothing after it gives the option's own error. A short option joined by "=", such as
    // "-p=200", is an unknown option.
    const Case cases[] = {
        {{"-p", "200", "a.mp4", "--=x"}, "unknown option '--=x'"},
        {{"--=", "-p", "200", "a.mp4"}, "unknown option '--='"},
        {{"---", "-p", "200", "a.mp4"}, "unknown option '---'"},
        {{"-p=200", "a.mp4"}, "unknown option '-p=200'"},
        {{"-p", "200", "a.mp4", "-o"}, "-o needs a value"},
        {{"-p", "200", "a.mp4", "--set"}, "--set needs a value"},
        {{"-p", "200", "a.mp4", "--clip"}, "--clip needs a value"},
        {{"-p", "200", "a.mp4", "-j"}, "-j needs a value"},
        {{"--info"}, "--info needs a value"},
        {{"--show-profile"}, "--show-profile needs a value"},
        {{"--profile="}, "unknown profile ''"},
        {{"-p", "200", "--out=", "a.mp4"}, "--out needs a folder"},
        {{"-p", "200", "--set=", "a.mp4"}, "--set needs LIST=VALUE"},
        {{"-p", "200", "--json=", "a.mp4"}, "--json takes no value"},
        {{"-p", "200", "--hflip=x"}, "--hflip takes no value"},
        {{"-p", "200", "", "a.mp4"}, ""},
        {{"-p", "200", "--out=o", "--set=vb=8", "a.mp4"}, ""},
        {{"--info=", "-"}, ""},
    };
    for (const Case& c : cases) {
        const TParseResult parsed = Parse(c.args);
        EXPECT_EQ(parsed.Error.rfind(c.error, 0), 0u)
            << testing::PrintToString(c.args) << " gave: " << parsed.Error;
        // Ok() must hold exactly when the expected message is empty. For those cases rfind("", 0)
        // returns 0, so the prefix check above passes with no error.
        EXPECT_EQ(parsed.Ok(), *c.error == '\0') << testing::PrintToString(c.args);
    }
    // An empty argument is kept as a file name, not dropped.
    EXPECT_EQ(Parse({"-p", "200", "", "a.mp4"}).Args.Files,
              (std::vector<std::string>{"", "a.mp4"}));
    // "--info=" gives an empty first file, and "-" is the next file.
    EXPECT_EQ(Parse({"--info=", "-"}).Args.Files, (std::vector<std::string>{"", "-"}));
}

// A second profile in any form is refused, whether -p, --profile= or --show-profile. The check
// uses find, so the phrase may sit anywhere in the message.
TEST(CliArgs, OneProfilePerRun) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-p", "200", "-p", "200", "a.mp4"},
             {"-p", "200", "--profile=300", "a.mp4"},
             {"--show-profile", "200", "--show-profile", "300"}}) {
        const TParseResult parsed = Parse(args);
        EXPECT_FALSE(parsed.Ok()) << testing::PrintToString(args);
        EXPECT_NE(parsed.Error.find("repeats the profile"), std::string::npos) << parsed.Error;
    }
}

TEST(CliArgs, ClipRange) {
    std::array<std::string, TimeFieldCount> fields;
    // The digits stay as written: minutes "90" are not carried into hours, and "00" keeps both
    // zeros.
    ASSERT_TRUE(ParseClipRange("0:90:5-1:0:00", fields)); // the fields take any digit count
    EXPECT_EQ(fields, (std::array<std::string, TimeFieldCount>{"0", "90", "5", "1", "0", "00"}));
    // Refused forms include a missing stop time, too few or too many fields, a wrong separator, a
    // non-digit, an empty field, a trailing dash and a leading space.
    for (const char* bad :
         {"", "00:00:10", "00:00:10-00:00", "00:00:10-00:00:40:00", "00-00-10-00:00:40",
          "00:00:1a-00:00:40", "00::10-00:00:40", "00:00:10-00:00:40-", " 00:00:10-00:00:40"})
        EXPECT_FALSE(ParseClipRange(bad, fields)) << bad;
}

TEST(CliArgs, UsageTextNamesEveryOption) {
    // The usage text is built for the program name given, and every option and the list names must
    // appear in it.
    const std::string usage = UsageText("kestrix-cli");
    for (const char* option : {"--list-profiles", "--show-profile", "--info", "-p N", "--out",
                               "--set", "--hflip", "--vflip", "--negative", "--clip", "--overwrite",
                               "--jobs", "--threads", "--json", "ve vb fs fr ae ab sr ch am vol"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
} // namespace kx::cli

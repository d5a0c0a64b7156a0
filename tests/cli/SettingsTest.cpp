// The settings file "system.ini": where it lives, reading and writing keys,
// and the output folder setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/AppSettings.h"
#include "platform/StrUtils.h"
#include "support/TestEnv.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Section and key names match regardless of case. Spaces around "=" and around the value are
// dropped, and enclosing double quotes are removed. CRLF endings and ";" lines are accepted. An
// empty value reads as "" rather than the default, and a key is found only in its own section.
TEST(IniFile, ReadsKeysWithoutRegardToCase) {
    test::TempDir dir;
    test::WriteFile(dir.File("system.ini"), "; settings\r\n"
                                            "[skin]\r\n"
                                            "SetSkin = skin3 \r\n"
                                            "\r\n"
                                            "[OUTPATH]\r\n"
                                            "outpath=\"/home/u/视频\"\r\n"
                                            "Empty=\r\n");
    const TIniFile ini(dir.File("system.ini"));
    EXPECT_TRUE(ini.Exists());
    EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error"), "/home/u/视频");
    EXPECT_EQ(ini.ReadString("SKIN", "setskin", "Error"), "skin3");
    EXPECT_EQ(ini.ReadString("OutPath", "Empty", "Error"), "");
    EXPECT_EQ(ini.ReadString("OutPath", "SetSkin", "Error"), "Error"); // another section's key
    EXPECT_EQ(ini.ReadString("SnapShot", "Dir", "Error"), "Error");
    EXPECT_EQ(TIniFile(dir.File("missing.ini")).ReadString("skin", "SetSkin", "Error"), "Error");
}

// Only 1 to 64 pin the count; values out of range, with trailing characters or empty, read as 0,
// as does a missing file.
TEST(IniFile, CodecThreadsArePinnedOnlyByACountInRange) {
    test::TempDir dir;
    const std::pair<const char*, int> cases[] = {{"4", 4},  {"1", 1},  {"64", 64}, {"0", 0},
                                                 {"65", 0}, {"-2", 0}, {"4x", 0},  {"", 0}};
    for (const auto& [text, expected] : cases) {
        // Each case rewrites the same file, so each pass reads a single value.
        test::WriteFile(dir.File("system.ini"),
                        std::string("[Performance]\nCodecThreads=") + text + "\n");
        EXPECT_EQ(ReadCodecThreads(TIniFile(dir.File("system.ini"))), expected) << text;
    }
    EXPECT_EQ(ReadCodecThreads(TIniFile(dir.File("missing.ini"))), 0);
}

TEST(IniFile, WritesKeyByKeyAndKeepsTheRest) {
    test::TempDir dir;
    const std::string path = dir.File("sub/folder/system.ini");
    TIniFile ini(path);
    EXPECT_FALSE(ini.Exists());
    // The first write creates both the missing folders and the file.
    ASSERT_TRUE(ini.WriteString("OutPath", "OutPath", "/a")); // creates file and folders
    ASSERT_TRUE(ini.WriteString("skin", "SetSkin", "skin1"));
    // Another case finds the existing section and key, and the file keeps their first spelling, as
    // the expected text shows.
    ASSERT_TRUE(ini.WriteString("OUTPATH", "OUTPATH", "/b")); // replaces, any case
    ASSERT_TRUE(ini.WriteString("outpath", "Other", "x"));    // joins the existing section
    // Writes use LF endings with no spaces around "="; a key added to an existing section goes
    // inside that section, not after later ones.
    EXPECT_EQ(test::ReadFile(path), "[OutPath]\nOutPath=/b\nOther=x\n[skin]\nSetSkin=skin1\n");
    EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error"), "/b");
    // No ".tmp" file may be left beside the settings after a write.
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // The object is made before its parent path exists; the regular file put there afterwards
    // makes the write fail and return false.
    TIniFile blocked(dir.File("file-not-folder/system.ini"));
    test::WriteFile(dir.File("file-not-folder"), "x");
    EXPECT_FALSE(blocked.WriteString("OutPath", "OutPath", "/a"));
}

// A value with a control character would break the file into lines and keys
// of its own: it is refused and the file keeps every byte.
TEST(IniFile, RefusesControlCharactersAndKeepsTheFile) {
    test::TempDir dir;
    TIniFile ini(dir.File("system.ini"));
    ASSERT_TRUE(ini.WriteString("SnapShot", "Dir", "/home/u/视频/快照 (1)"));
    const std::string before = test::ReadFile(ini.FileName());
    // Control characters in ASCII and multi-byte form, and a zero byte; the last string is built
    // with length 4, or the zero would end it early.
    for (const std::string& value :
         {std::string("/a\n[OutPath]\nOutPath=/evil"), std::string("/a\rb"), std::string("/a\tb"),
          std::string("/a\x7f"),
          std::string("/a\xc2\x85"
                      "b"),
          std::string("/a\0b", 4)}) {
        EXPECT_FALSE(ini.WriteString("SnapShot", "Dir", value)) << value;
        // Keys are checked too: a newline in a key is refused.
        EXPECT_FALSE(ini.WriteString("OutPath", "Out\nPath", "/b"));
        EXPECT_EQ(test::ReadFile(ini.FileName()), before) << value;
    }
    EXPECT_EQ(ini.ReadString("SnapShot", "Dir", "Error"), "/home/u/视频/快照 (1)");
    // Non-ASCII text is not flagged, so only control characters are refused, not every byte above
    // ASCII.
    EXPECT_FALSE(HasControlCharacter("视频 ÿ \xc2\xa0 ~"));
}

// Runs a test body with HOME, XDG_CONFIG_HOME and KESTRIX_APP_DIR pointed
// into a private folder, restoring them afterwards.
class SettingsPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "KESTRIX_APP_DIR"}) {
            const char* value = std::getenv(name);
            // The absence of a variable is saved too, so TearDown can unset it rather than set it
            // to an empty string.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        home = dir.File("home");
        app = dir.File("app");
        fs::create_directories(home);
        fs::create_directories(app);
        setenv("HOME", home.c_str(), 1);
        // With it unset, the fallback location is under HOME/.config.
        unsetenv("XDG_CONFIG_HOME");
        setenv("KESTRIX_APP_DIR", app.c_str(), 1);
    }
    void TearDown() override {
        // Restores every variable, including the ones a test body changed itself.
        for (const auto& [name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

    test::TempDir dir;
    std::string home, app;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Lookup order: the KESTRIX_APP_DIR folder if it can take the file, then XDG_CONFIG_HOME/kestrix
// when that variable is set, else HOME/.config/kestrix.
TEST_F(SettingsPlaces, TheFileLiesBesideTheProgramWhenThatFolderIsWritable) {
    EXPECT_EQ(SettingsFileName(), app + "/system.ini");
    EXPECT_EQ(DefaultOutputFolder(), home + "/Video_Directory");

    // A program folder that cannot take the file (here: one that is not there).
    setenv("KESTRIX_APP_DIR", dir.File("not-there").c_str(), 1);
    EXPECT_EQ(SettingsFileName(), home + "/.config/kestrix/system.ini");
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    EXPECT_EQ(SettingsFileName(), dir.File("config") + "/kestrix/system.ini");
}

// With no saved value, reading gives the default, creates that folder and saves it as the setting.
TEST_F(SettingsPlaces, FirstStartWritesAndCreatesTheDefaultFolder) {
    TIniFile ini(SettingsFileName());
    EXPECT_EQ(ReadOutputFolder(ini), home + "/Video_Directory");
    EXPECT_TRUE(fs::is_directory(home + "/Video_Directory"));
    EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error"), home + "/Video_Directory");
}

// A saved folder three levels below missing parents is created whole.
TEST_F(SettingsPlaces, ASetFolderIsCreatedWithItsParents) {
    TIniFile ini(SettingsFileName());
    const std::string folder = dir.File("deep/er/out");
    ini.WriteString("OutPath", "OutPath", folder);
    EXPECT_EQ(ReadOutputFolder(ini), folder);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(SettingsPlaces, UnsetFoldersFallBackToTheDefaultWhichIsSaved) {
    TIniFile ini(SettingsFileName());
    // Both "Error" and an empty value are treated as unset: the default is used, written back, and
    // nothing is reported as unusable.
    for (const std::string& value : {std::string("Error"), std::string("")}) {
        ini.WriteString("OutPath", "OutPath", value);
        const TOutputFolder chosen = ChooseOutputFolder(ini);
        EXPECT_EQ(chosen.Folder, home + "/Video_Directory") << value;
        EXPECT_TRUE(chosen.Unusable.empty()) << value;
        EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error"), home + "/Video_Directory");
    }
}

// A saved folder that cannot be made (here: below a file, and on a path the
// user may not write) is kept for the next start; this run uses the default.
TEST_F(SettingsPlaces, AnUnusableSavedFolderIsKeptAndTheDefaultUsedThisOnce) {
    // A regular file, so that a folder below it fails with "Not a directory".
    test::WriteFile(dir.File("a-file"), "x");
    const struct {
        std::string value;
        const char* reason;
    } cases[] = {
        {dir.File("a-file/below"), "Not a directory"},
        {"/proc/kestrix-drive/out", "No such file or directory"},
    };
    // For each case, the default is used and created, Unusable holds the saved value, Reason holds
    // the system's error text, and the settings file stays unchanged byte for byte.
    for (const auto& c : cases) {
        TIniFile ini(SettingsFileName());
        ini.WriteString("OutPath", "OutPath", c.value);
        const std::string before = test::ReadFile(ini.FileName());
        const TOutputFolder chosen = ChooseOutputFolder(ini);
        EXPECT_EQ(chosen.Folder, home + "/Video_Directory") << c.value;
        EXPECT_TRUE(fs::is_directory(chosen.Folder));
        EXPECT_EQ(chosen.Unusable, c.value);
        EXPECT_EQ(chosen.Reason, c.reason) << c.value;
        EXPECT_EQ(test::ReadFile(ini.FileName()), before) << c.value;
    }
}

} // namespace
} // namespace kx

// Picking choice-list entries from the command line, and the profile texts
// of --list-profiles and --show-profile.
#include <gtest/gtest.h>

#include "JsonReader.h"
#include "app/cli/BatchRun.h"
#include "app/cli/ChoiceNames.h"
#include "app/cli/ProfileText.h"

namespace kx::cli {
namespace {

// The cases show the order in which a value is tried: the exact text, then a position, then the
// unique start of a text.
TEST(ChoiceEntry, ByTextPositionOrUniqueStart) {
    // VB2, the PSP bit rates, and FS2, the PSP frame sizes.
    const std::vector<std::string> rates = {"216 kbps(超低质量)", "384 kbps(低质量)",
                                            "512 kbps(中等质量)", "768 kbps(高质量)",
                                            "1500 kbps(很高质量)"};
    const std::vector<std::string> numbers = {"64", "96", "128"}; // AB2
    std::string error;
    EXPECT_EQ(FindChoiceEntry(rates, "768 kbps(高质量)", error), 3);
    EXPECT_EQ(FindChoiceEntry(rates, "4", error), 4);     // a position
    EXPECT_EQ(FindChoiceEntry(rates, "768", error), 3);   // no position 768: the start of a text
    EXPECT_EQ(FindChoiceEntry(numbers, "128", error), 2); // the exact text before a position
    EXPECT_EQ(FindChoiceEntry(numbers, "1", error), 1);   // the position before a start

    struct Refused {
        std::vector<std::string> entries;
        const char* value;
        const char* error;
    };
    // "9" and "1000" match no text, position or start. "320" starts two frame sizes. An empty list
    // refuses even position 0.
    const Refused refused[] = {
        {rates, "9", "no entry '9'"},
        {rates, "1000", "no entry '1000'"},
        {{"320*240", "320*208", "640*480"}, "320", "'320' fits more than one entry"},
        {{}, "0", "the list is empty"},
    };
    for (const Refused& r : refused) {
        // Cleared before each call so that a message left by an earlier case cannot pass the
        // check.
        error.clear();
        EXPECT_EQ(FindChoiceEntry(r.entries, r.value, error), -1) << r.value;
        // rfind(prefix, 0) == 0 holds only when the message begins with the expected text, so
        // detail may follow it.
        EXPECT_EQ(error.rfind(r.error, 0), 0u) << error;
    }
}

TEST(ChoiceEntry, NamesFollowTheWindowsLists) {
    // The list names come in a fixed order, lowercase, separated by single spaces.
    EXPECT_EQ(ChoiceListNamesText(), "ve vb fs fr ae ab sr ch am vol");
    EXPECT_EQ(ChoiceBoxByName("sr"), cbSampleRate);
    EXPECT_EQ(ChoiceBoxByName("vol"), cbVolume);
    EXPECT_EQ(ChoiceBoxByName("VE"), std::nullopt); // the parser lowers the case first
    EXPECT_EQ(ChoiceListNameOf(cbChannels).Label, "声道设置");
}

// The model is bound to chosen, so accepting the model writes the choices into chosen. Fill picks
// a profile and calls Show, so the lists exist before any choice is applied.
class RequestOptions : public ::testing::Test {
protected:
    void Fill(int profile) {
        chosen.ChosenProfile = profile;
        model.Show();
    }
    TChosenOptions chosen;
    TOptionsModel model{chosen};
    TConvertRequest request;
};

TEST_F(RequestOptions, TheVideoEncoderIsPickedFirstAndRunsTheEncoderRule) {
    // Profile 2: "Mjpeg 视频压缩器" brings the long bit-rate list (VB6), where
    // "9000 kbps" lives; given after vb on the line, it still comes first.
    Fill(2);
    // vb is given before ve, yet the check only passes when ve is applied first, since 9000 kbps
    // exists only in Mjpeg's list.
    request.Choices = {{"vb", "9000"}, {"ve", "Mjpeg"}};
    EXPECT_EQ(ApplyRequestOptions(model, request), "");
    EXPECT_EQ(model.Box(cbVideoEncoder).Text(), "Mjpeg 视频压缩器");
    EXPECT_EQ(model.Box(cbVideoBitRate).Text(), "9000 kbps(极高质量)");
    EXPECT_TRUE(model.Accept().Accepted);
    EXPECT_EQ(chosen.ChosenVideoCodec, "mjpeg");
    // The kbps label becomes bits per second: 9000 kbps gives 9000000.
    EXPECT_EQ(chosen.ChosenVideoBitRate, 9000000);
}

TEST_F(RequestOptions, FiltersClipAndTheOtherLists) {
    Fill(300);
    // Each kind of match appears: "480*272" as the start of a longer text, the volume as an exact
    // text, and "1" as a position, which in the channels list is 单声道.
    request.Choices = {{"fs", "480*272"}, {"vol", "音量增加1.5倍"}, {"ch", "1"}};
    request.Filters = {true, true, true};
    request.HasClip = true;
    // Hours, minutes and seconds of the start, then of the stop: 00:00:01 to 00:00:02. The fields
    // stay text.
    request.ClipFields = {"00", "00", "01", "00", "00", "02"};
    EXPECT_EQ(ApplyRequestOptions(model, request), "");
    EXPECT_TRUE(model.ClipTicked());
    EXPECT_EQ(model.TimeField(tfStopSeconds), "02");
    EXPECT_EQ(model.Box(cbFrameSize).Text(), "480*272  (PSP 3.03或更高固件版本适用)");
    EXPECT_EQ(model.Box(cbVolume).Text(), "音量增加1.5倍");
    EXPECT_EQ(model.Box(cbChannels).Text(), "单声道");
    EXPECT_TRUE(model.Filter(vfHorizontalFlip) && model.Filter(vfNegative));
}

// CheckRequestOptions works from the request alone, without a model. Each error begins with the
// list name when one list is at fault.
TEST_F(RequestOptions, SettingsThatDoNotFitTheProfileAreRefused) {
    struct Case {
        int profile;
        std::vector<TChoiceSetting> choices;
        bool filter;
        const char* error;
    };
    const Case cases[] = {
        {300, {{"ve", "Mjpeg"}}, false, "ve: no entry 'Mjpeg'"},
        {300, {{"sr", "44100"}}, false, "sr: no entry '44100'"}, // SR2 holds only 24000
        {200, {{"ve", "0"}}, false, "ve: 视频编码器 is not available with this profile"},
        {209, {{"fs", "0"}}, false, "fs: 视频分辨率 is not available"},
        {209, {}, true, "this profile converts sound only"},
    };
    for (const Case& c : cases) {
        TConvertRequest r;
        r.Profile = c.profile;
        r.Choices = c.choices;
        // Only the vertical flip is set. Profile 209 converts sound only, so it refuses any
        // filter.
        r.Filters[vfVerticalFlip] = c.filter;
        const std::string error = CheckRequestOptions(r);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.profile << ": " << error;
    }
    // A sound-only profile still takes its audio lists: an audio bit rate by its text and a volume
    // entry.
    TConvertRequest plain;
    plain.Profile = 209;
    plain.Choices = {{"ab", "12.2"}, {"vol", "无声音"}};
    EXPECT_EQ(CheckRequestOptions(plain), "");
}

// Plain lines are each tab caption followed by its profiles, shown as an indented number and
// caption. JSON gives one object per profile and no captions or blank lines, hence 82.
TEST(ProfileText, ListShowsEveryTabAndProfile) {
    const std::vector<std::string> lines = ProfileListLines(false);
    // Four tab captions, 82 profiles, three blank lines between the tabs.
    EXPECT_EQ(lines.size(), 4u + 82u + 3u);
    EXPECT_EQ(lines[0], "PSP及常用视频格式");
    EXPECT_EQ(lines[1], "  300  标准PSP视频格式");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  209  AMR（手机）音频格式"), lines.end());

    const std::vector<std::string> json = ProfileListLines(true);
    ASSERT_EQ(json.size(), 82u);
    const test::JsonValue first = test::ParseJson(json[0]);
    EXPECT_EQ(first["tab"].text, "PSP及常用视频格式");
    EXPECT_EQ(first["profile"].number, 300);
    EXPECT_EQ(first["caption"].text, "标准PSP视频格式");
}

TEST(ProfileText, DetailMarksTheDefaults) {
    const std::vector<std::string> lines = ProfileDetailLines(209, false);
    ASSERT_GE(lines.size(), 2u);
    // The first line gives the profile number, its caption and, in brackets, the tab it sits on.
    EXPECT_EQ(lines[0], "209  AMR（手机）音频格式  (更多音频格式)");
    EXPECT_EQ(lines[1], "output: .amr, sound only");
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("ve  视频编码器  (not used)"));
    // Entry lines are the position right-aligned, the text, and "(default)" on the list's default
    // entry.
    EXPECT_TRUE(has("    4  7.4  (default)"));
    EXPECT_TRUE(has("    3  6.7"));
    EXPECT_TRUE(has("   10  音量保持不变  (default)"));

    const std::vector<std::string> json = ProfileDetailLines(19, true);
    // In JSON the first object carries the output suffix and disc kind. Each list object carries
    // its name, the default position and its entries.
    ASSERT_EQ(json.size(), 11u); // the profile, then its ten lists
    const test::JsonValue head = test::ParseJson(json[0]);
    EXPECT_EQ(head["suffix"].text, ".mpg");
    EXPECT_EQ(head["disc"].text, "dvd");
    const test::JsonValue ve = test::ParseJson(json[1]);
    EXPECT_EQ(ve["list"].text, "ve");
    EXPECT_EQ(ve["default"].number, 0);
    ASSERT_EQ(ve["entries"].items.size(), 2u);
    EXPECT_EQ(ve["entries"].items[1].text, "NTSC_DVD视频压缩器");
}

} // namespace
} // namespace kx::cli

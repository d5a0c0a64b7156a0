// The profile catalogue and the chooser model.
#include <gtest/gtest.h>

#include <set>

#include "profiles/ProfileCatalogue.h"

namespace kx {
namespace {

// Entry i of a tab has index ProfileIndexOf(base, i). The counts sum to 28+20+24+10 = 82, so a set
// of 82 indices shows that no two entries share one. The smallest index is 1 and the largest
// 300+27 = 327.
TEST(Catalogue, FourTabsWithBasesCaptionsAndCounts) {
    struct Row {
        const char* caption;
        int base;
        size_t count;
    };
    const Row expected[] = {{"PSP及常用视频格式", 300, 28},
                            {"智能设备常用视频格式", 100, 20},
                            {"更多电脑常用视频格式", 1, 24},
                            {"更多音频格式", 200, 10}};
    const auto tabs = ProfileTabs();
    ASSERT_EQ(tabs.size(), 4u);
    std::set<int> indices;
    for (size_t t = 0; t < tabs.size(); ++t) {
        EXPECT_EQ(tabs[t].Caption, expected[t].caption);
        EXPECT_EQ(tabs[t].Base, expected[t].base);
        EXPECT_EQ(tabs[t].Captions.size(), expected[t].count);
        for (size_t i = 0; i < tabs[t].Captions.size(); ++i)
            indices.insert(ProfileIndexOf(tabs[t].Base, static_cast<int>(i)));
    }
    EXPECT_EQ(indices.size(), 82u);
    EXPECT_EQ(*indices.begin(), 1);
    EXPECT_EQ(*indices.rbegin(), 327);
}

TEST(Catalogue, CaptionsOfSampleIndices) {
    const std::pair<int, const char*> samples[] = {
        {300, "标准PSP视频格式"},
        {321, "VCD视频格式"},
        {327, "MPEG2视频格式"},
        {100, "智能手机视频格式"},
        {119, "网络机顶盒AVI视频格式"},
        {1, "电脑上使用的AVI/MPEG视频"},
        {14, "FLV视频格式(视频网站专用的FLV文件)(如土豆网)"},
        {24, "Motion Jpeg(MJpeg)视频格式"},
        {200, "MP3音频格式"},
        {209, "AMR（手机）音频格式"},
    };
    for (const auto& [index, caption] : samples)
        EXPECT_EQ(ProfileCaption(index), caption) << index;
    // Each value sits just outside a tab's range. For example, 25 is one past the last entry of
    // the base-1 tab (1..24), and 328 is one past 300..327.
    for (int outside : {0, 25, 99, 120, 199, 210, 299, 328})
        EXPECT_TRUE(ProfileCaption(outside).empty()) << outside;
}

// An earlier profile of -7 matches no entry, so the chooser opens on tab 0 with entry 0, profile
// 300. The other video tabs preselect their first entry, the audio tab nothing, and the result
// reads "1" while shown.
TEST(Chooser, FirstUseSelectsStandardPspAndAudioTabStartsEmpty) {
    TChosenOptions chosen;
    chosen.ChosenProfile = -7;
    TProfileChooser chooser(chosen);
    EXPECT_EQ(chooser.ActiveTab(), 0);
    EXPECT_EQ(chooser.ChosenProfile(), 300);
    EXPECT_EQ(chooser.Selection(0), 0);
    EXPECT_EQ(chooser.Selection(1), 0);
    EXPECT_EQ(chooser.Selection(2), 0);
    EXPECT_EQ(chooser.Selection(3), -1);
    EXPECT_EQ(chooser.ChooserResult(), "1");
}

// Switching to a tab with no selection selects its first entry, so the profile becomes base 200.
// Entry 21 on tab 0 gives 300+21 = 321, and a double click with a selection returns true.
TEST(Chooser, TabChangeSelectsFirstEntryEvenWithoutEarlierSelection) {
    TChosenOptions chosen;
    TProfileChooser chooser(chosen);
    chooser.TabChanged(3);
    EXPECT_EQ(chosen.ChosenProfile, 200);
    EXPECT_EQ(chooser.Selection(3), 0);
    chooser.SelectionChanged(0, 21); // "VCD视频格式"
    EXPECT_EQ(chosen.ChosenProfile, 321);
    TUserMessage message;
    EXPECT_TRUE(chooser.ListDoubleClicked(0, message));
}

// A cleared selection gives base − 1: 100−1 = 99, and likewise 299, 0 and 199 on the other tabs.
// Without a selection, a click returns the prompt message, and a double click returns false and
// fills in the same message.
TEST(Chooser, ClearedSelectionGivesBaseMinusOneAndTheMessage) {
    TChosenOptions chosen;
    TProfileChooser chooser(chosen);
    chooser.TabChanged(1);
    chooser.SelectionChanged(1, -1);
    EXPECT_EQ(chosen.ChosenProfile, 99);
    const auto message = chooser.ListClicked(1);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->Text, "请选择一个要转换的类型,然后点击“下一步”按钮！");
    EXPECT_EQ(message->Caption, "提示");
    EXPECT_EQ(message->Icon, miInformation);
    TUserMessage doubleClick;
    EXPECT_FALSE(chooser.ListDoubleClicked(1, doubleClick));
    EXPECT_EQ(doubleClick.Text, message->Text);
    for (const auto& [tab, expected] : {std::pair{0, 299}, {2, 0}, {3, 199}}) {
        chooser.SelectionChanged(tab, -1);
        EXPECT_EQ(chosen.ChosenProfile, expected);
    }
}

// Cancel sets the result to "2" and Shown resets it to "1". The per-tab selections survive, so the
// profile stays 305, and a click with a selection gives no message.
TEST(Chooser, CancelGivesTwoAndShowingAgainKeepsTheSelection) {
    TChosenOptions chosen;
    TProfileChooser chooser(chosen);
    chooser.SelectionChanged(0, 5);
    chooser.Cancel();
    EXPECT_EQ(chooser.ChooserResult(), "2");
    chooser.Shown();
    EXPECT_EQ(chooser.ChooserResult(), "1");
    EXPECT_EQ(chooser.Selection(0), 5);
    EXPECT_EQ(chosen.ChosenProfile, 305);
    EXPECT_FALSE(chooser.ListClicked(0).has_value());
}

} // namespace
} // namespace kx

// The compiled-in choice lists and option-set table.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "profiles/OptionSets.h"
#include "profiles/ProfileCatalogue.h"

namespace kx {
namespace {

// Each list id must be in the expected map with its exact entry count, and the table must hold 88
// lists in all.
TEST(ChoiceLists, EightyEightListsWithTheirLengths) {
    // clang-format off
    const std::map<std::string_view, size_t> lengths = {
        {"VE1", 7}, {"VE2", 5}, {"VE3", 5}, {"VE4", 5}, {"VE5", 1}, {"VE6", 1}, {"VE7", 2},
        {"VE8", 1}, {"VE9", 1}, {"VE10", 2}, {"VE11", 2}, {"VE12", 2}, {"VE13", 1}, {"VE14", 1},
        {"VE15", 1}, {"VE16", 1}, {"VE17", 6}, {"VE18", 6}, {"VE19", 5}, {"VE20", 7}, {"VE21", 1},
        {"VB1", 8}, {"VB2", 5}, {"VB3", 12}, {"VB4", 9}, {"VB5", 11}, {"VB6", 15}, {"VB7", 1},
        {"VB8", 11}, {"VB9", 13}, {"VB10", 10}, {"VB11", 10}, {"VB12", 14}, {"VB13", 13},
        {"VB14", 11}, {"FS1", 16}, {"FS2", 4}, {"FS3", 7}, {"FS4", 7}, {"FS5", 1}, {"FS6", 25},
        {"FS7", 13}, {"FS8", 16}, {"FS9", 11}, {"FS10", 17}, {"FS11", 25}, {"FR1", 12}, {"FR2", 3},
        {"FR3", 7}, {"FR4", 9}, {"FR5", 11}, {"FR6", 1}, {"AE1", 4}, {"AE2", 1}, {"AE3", 1},
        {"AE4", 4}, {"AE5", 5}, {"AE6", 1}, {"AE7", 2}, {"AE8", 1}, {"AE9", 1}, {"AE10", 1},
        {"AE11", 1}, {"AE12", 1}, {"AE13", 1}, {"AE14", 1}, {"AE15", 1}, {"AE16", 1}, {"AE17", 2},
        {"AB1", 17}, {"AB2", 3}, {"AB3", 9}, {"AB4", 1}, {"AB5", 8}, {"SR1", 6}, {"SR2", 1},
        {"SR3", 4}, {"SR4", 2}, {"SR5", 3}, {"SR6", 1}, {"SR7", 4}, {"SR8", 5}, {"SR9", 1},
        {"CH1", 2}, {"CH2", 1}, {"AM1", 2}, {"AM2", 1}, {"VL1", 28},
    };
    // clang-format on
    ASSERT_EQ(ChoiceLists().size(), 88u);
    for (const TChoiceList& list : ChoiceLists()) {
        ASSERT_TRUE(lengths.count(list.Id)) << list.Id;
        EXPECT_EQ(list.Entries.size(), lengths.at(list.Id)) << list.Id;
        // Identity is compared, so FindChoiceList returns a pointer into this same table, not a
        // copy.
        EXPECT_EQ(FindChoiceList(list.Id), &list);
    }
    // An id past the last VE list finds nothing.
    EXPECT_EQ(FindChoiceList("VE22"), nullptr);
}

// The samples pin spacing exactly, such as the two spaces before a parenthesis in FS2 and FS3, and
// "1800 kbps(" with no space beside "192 kbps (" with one. The mapping lookups take these texts as
// they stand.
TEST(ChoiceLists, EntriesKeepTheirExactTexts) {
    const struct {
        const char* id;
        size_t position;
        const char* text;
    } samples[] = {
        {"FS2", 2, "480*272  (PSP 3.03或更高固件版本适用)"},
        {"FS3", 6, "1920*1080  (高清晰HD格式)"},
        {"VB4", 0, "192 kbps (超低质量)"},
        {"VB4", 7, "1800 kbps(极高质量)"},
        {"FR1", 7, "23.97"},
        {"FR4", 4, "23.98"},
        {"AB5", 4, "7.4"},
        {"VL1", 21, "音量增加1.5倍"},
        {"FS7", 12, "4096*3112"},
        {"VE21", 0, "MPEG2视频压缩器"},
        {"AE3", 0, "自动音频编码器"},
    };
    for (const auto& s : samples) {
        const TChoiceList* list = FindChoiceList(s.id);
        ASSERT_NE(list, nullptr) << s.id;
        // The position is checked first so that the indexing on the next line cannot read past the
        // list.
        ASSERT_LT(s.position, list->Entries.size()) << s.id;
        EXPECT_EQ(list->Entries[s.position], s.text) << s.id;
    }
}

// Each row's range is counted profile by profile: 77 rows must cover 82 distinct profiles, with no
// profile in two rows. For every box, the row's default must name an existing list and a position
// inside it.
TEST(OptionSetTable, SeventySevenRowsCoverTheEightyTwoProfilesOnce) {
    ASSERT_EQ(OptionSets().size(), 77u);
    std::map<int, int> rowsPerProfile;
    for (const TOptionSet& set : OptionSets()) {
        for (int p = set.FirstProfile; p <= set.LastProfile; ++p)
            ++rowsPerProfile[p];
        for (int box = 0; box < ChoiceBoxCount; ++box) {
            const TListDefault list = set.ListFor(static_cast<TChoiceBox>(box));
            const TChoiceList* entries = FindChoiceList(list.ListId);
            ASSERT_NE(entries, nullptr) << set.FirstProfile << " " << list.ListId;
            EXPECT_LT(static_cast<size_t>(list.Position), entries->Entries.size())
                << set.FirstProfile << " " << list.ListId;
        }
    }
    EXPECT_EQ(rowsPerProfile.size(), 82u);
    for (const auto& [profile, rows] : rowsPerProfile) {
        EXPECT_EQ(rows, 1) << profile;
        // Each covered profile must also have a non-empty caption in the catalogue.
        EXPECT_FALSE(ProfileCaption(profile).empty()) << profile;
    }
    // These numbers lie outside every range and must find no row.
    for (int none : {0, 99, 199, 299, 25, 120})
        EXPECT_EQ(FindOptionSet(none), nullptr) << none;
}

// Profiles 1 and 3 share one row, as do 6 and 9, while 4 and 5 do not. OutputFileKind can hold a
// double suffix such as ".psp.mp4", while Suffix is a single extension like ".flac".
TEST(OptionSetTable, SharedRowsAndKinds) {
    EXPECT_EQ(FindOptionSet(1), FindOptionSet(3));
    EXPECT_EQ(FindOptionSet(6), FindOptionSet(9));
    EXPECT_NE(FindOptionSet(4), FindOptionSet(5));
    EXPECT_EQ(FindOptionSet(300)->OutputFileKind(), ".psp.mp4");
    EXPECT_EQ(FindOptionSet(7)->OutputFileKind(), ".ipod.mp4");
    EXPECT_EQ(FindOptionSet(314)->OutputFileKind(), ".avi");
    EXPECT_EQ(FindOptionSet(207)->Suffix, ".flac");
    EXPECT_TRUE(FindOptionSet(209)->AudioMode);
    EXPECT_FALSE(FindOptionSet(119)->AudioMode);
    EXPECT_EQ(FindOptionSet(106)->ChosenFormat, "mov");
    EXPECT_EQ(FindOptionSet(320)->DiscTarget, "svcd");
}

} // namespace
} // namespace kx

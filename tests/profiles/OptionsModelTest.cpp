// The options window's model: filling from the table, modes, the encoder-change rule.
#include <gtest/gtest.h>

#include <vector>

#include "ProfileTestSupport.h"

namespace kx {
namespace {

using test::ShownOptions;
using Strings = std::vector<std::string>;

// Showing profile 300 builds the output from the folder, the source stem and the proposed ".mp4",
// and copies the row's kind ".psp.mp4" into chosen, so kind and suffix differ. Boxes are filled
// from the row's lists, each with the row's default selected.
TEST(OptionsModel, Profile300WithClipAvi) {
    ShownOptions s(300, "/media/clip.avi");
    EXPECT_EQ(s.chosen.OutputFile, "/home/user/Video_Directory/clip.mp4");
    EXPECT_EQ(s.chosen.OutputFileKind, ".psp.mp4");
    EXPECT_EQ(s.model.SourceLine(), "/media/clip.avi");
    EXPECT_EQ(s.model.ProposedSuffix(), ".mp4");
    EXPECT_EQ(s.Box(cbVideoEncoder).Entries.size(), 5u);
    EXPECT_EQ(s.Box(cbVideoEncoder).Text(), "MPEG4视频压缩器");
    EXPECT_EQ(
        s.Box(cbFrameSize).Entries,
        (Strings{"320*240 (PSP所有固件版本适用)", "368*208 (PSP 2.0或更高固件版本适用)",
                 "480*272  (PSP 3.03或更高固件版本适用)", "720*480  (PSP 3.4或更高固件版本适用)"}));
    EXPECT_EQ(s.Box(cbFrameSize).Text(), "320*240 (PSP所有固件版本适用)");
    EXPECT_EQ(s.Box(cbSampleRate).Entries, Strings{"24000"});
    // "Vedio" is the kind text of a video row, as it stands.
    EXPECT_EQ(s.model.MediaKind(), "Vedio");
    EXPECT_TRUE(s.Box(cbVideoEncoder).Enabled);
    EXPECT_TRUE(s.model.FiltersEnabled());
}

// Profile 209 is an audio row: video boxes and filters are disabled, and the video encoder box
// holds a single placeholder entry. The audio boxes stay enabled, with the AMR rate list and "7.4"
// selected, and the output takes ".amr".
TEST(OptionsModel, Profile209IsAnAudioSetWithAmrChoices) {
    ShownOptions s(209, "/media/song.wav");
    EXPECT_EQ(s.model.MediaKind(), "Music");
    for (TChoiceBox box : {cbVideoEncoder, cbVideoBitRate, cbFrameSize, cbFrameRate, cbAspectMode})
        EXPECT_FALSE(s.Box(box).Enabled) << box;
    EXPECT_FALSE(s.model.FiltersEnabled());
    for (TChoiceBox box : {cbAudioEncoder, cbAudioBitRate, cbSampleRate, cbChannels, cbVolume})
        EXPECT_TRUE(s.Box(box).Enabled) << box;
    EXPECT_EQ(s.Box(cbVideoEncoder).Entries, Strings{"该格式无视频"});
    EXPECT_EQ(s.Box(cbAudioBitRate).Entries,
              (Strings{"4.75", "5.15", "5.9", "6.7", "7.4", "7.95", "10.2", "12.2"}));
    EXPECT_EQ(s.Box(cbAudioBitRate).Text(), "7.4");
    EXPECT_EQ(s.Box(cbSampleRate).Text(), "8000");
    EXPECT_EQ(s.Box(cbChannels).Entries, Strings{"单声道"});
    EXPECT_EQ(s.chosen.OutputFile, "/home/user/Video_Directory/song.amr");
}

// A bare model with no output folder or duration source is used. Showing a video profile after an
// audio one must re-enable what the audio row disabled, so Show sets the enabled state from each
// row, not only disabling.
TEST(OptionsModel, VideoModeAfterAnAudioSetEnablesTheVideoChoicesAgain) {
    TChosenOptions chosen;
    TOptionsModel model(chosen);
    chosen.ChosenProfile = 209;
    model.Show();
    chosen.ChosenProfile = 14;
    model.Show();
    EXPECT_EQ(model.MediaKind(), "Vedio");
    EXPECT_TRUE(model.Box(cbFrameSize).Enabled);
    EXPECT_TRUE(model.FiltersEnabled());
}

// Profiles 19 and 319 both offer the PAL and NTSC DVD entries and report the "dvd" target. Profile
// 318 is a mov row with an empty disc target.
TEST(OptionsModel, DvdProfilesOfferPalAndNtscWithTheDiscTarget) {
    for (int profile : {19, 319}) {
        ShownOptions s(profile);
        EXPECT_EQ(s.Box(cbVideoEncoder).Entries,
                  (Strings{"PAL_DVD视频压缩器", "NTSC_DVD视频压缩器"}))
            << profile;
        EXPECT_EQ(s.model.DiscTarget(), "dvd") << profile;
        EXPECT_EQ(s.Box(cbSampleRate).Text(), "44100") << profile;
        EXPECT_EQ(s.Box(cbFrameSize).Text(), "720*480") << profile;
    }
    ShownOptions mov(318);
    EXPECT_EQ(mov.chosen.ChosenFormat, "mov");
    EXPECT_EQ(mov.model.DiscTarget(), "");
}

// Profile 115 has 13 frame sizes, and its default is the last one.
TEST(OptionsModel, Profile115FrameSizes) {
    ShownOptions s(115);
    const auto& sizes = s.Box(cbFrameSize).Entries;
    ASSERT_EQ(sizes.size(), 13u);
    EXPECT_EQ(sizes[11], "3656*2664");
    EXPECT_EQ(sizes[12], "4096*3112");
    EXPECT_EQ(s.Box(cbFrameSize).Text(), "4096*3112");
}

// For profile 2, a user pick of Mjpeg swaps the 8-entry bit-rate list for a 15-entry one with 3000
// kbps selected. Going back to Divx 5 restores the 8 entries with 528 kbps selected.
TEST(OptionsModel, EncoderChangeRuleForProfile2ReplacesTheBitRates) {
    ShownOptions s(2);
    EXPECT_EQ(s.Box(cbVideoBitRate).Entries.size(), 8u);
    ASSERT_TRUE(s.model.PickEntryText(cbVideoEncoder, "Mjpeg 视频压缩器"));
    EXPECT_EQ(s.Box(cbVideoBitRate).Entries.size(), 15u);
    EXPECT_EQ(s.Box(cbVideoBitRate).Text(), "3000 kbps(高质量)");
    ASSERT_TRUE(s.model.PickEntryText(cbVideoEncoder, "Divx 5 视频压缩器"));
    EXPECT_EQ(s.Box(cbVideoBitRate).Entries.size(), 8u);
    EXPECT_EQ(s.Box(cbVideoBitRate).Text(), "528 kbps(中等质量)");
}

// For profile 100, the Divx and H264 picks both load the same four sizes with 176*144 selected.
// XviD 2 loads an 11-entry list starting at 112*96, and 176*144 stays selected.
TEST(OptionsModel, EncoderChangeRuleForProfile100ReplacesTheFrameSizes) {
    ShownOptions s(100);
    ASSERT_TRUE(s.model.PickEntryText(cbVideoEncoder, "Divx 视频压缩器"));
    const Strings h263{"128*96", "176*144", "352*288", "704*576"};
    EXPECT_EQ(s.Box(cbFrameSize).Entries, h263);
    EXPECT_EQ(s.Box(cbFrameSize).Text(), "176*144");
    ASSERT_TRUE(s.model.PickEntryText(cbVideoEncoder, "H264/AVC高清视频压缩器"));
    EXPECT_EQ(s.Box(cbFrameSize).Entries, h263);
    ASSERT_TRUE(s.model.PickEntryText(cbVideoEncoder, "XviD 视频压缩器2"));
    EXPECT_EQ(s.Box(cbFrameSize).Entries.size(), 11u);
    EXPECT_EQ(s.Box(cbFrameSize).Entries.front(), "112*96");
    EXPECT_EQ(s.Box(cbFrameSize).Text(), "176*144");
    // Filling again brings the table's list back.
    s.model.Show();
    EXPECT_EQ(s.Box(cbFrameSize).Entries.size(), 25u);
}

// Profile 103 shares profile 100's encoder list but is outside the rule, so its 25 frame sizes
// stay. SelectEntry with the same entry does not run the rule either; only PickEntryText does.
TEST(OptionsModel, EncoderChangeRuleLeavesOtherProfilesAlone) {
    ShownOptions s(103); // same encoder list as 100, not in the rule
    ASSERT_TRUE(s.model.PickEntryText(cbVideoEncoder, "Divx 视频压缩器"));
    EXPECT_EQ(s.Box(cbFrameSize).Entries.size(), 25u);
    ShownOptions programmatic(100);
    programmatic.model.SelectEntry(cbVideoEncoder, 4); // "Divx 视频压缩器", no rule
    EXPECT_EQ(programmatic.Box(cbFrameSize).Entries.size(), 25u);
}

// A source with no dot simply gets the suffix appended: movie → movie.mpg.
TEST(OptionsModel, SourceWithoutExtensionGetsTheSuffixAppended) {
    ShownOptions s(18, "/media/movie");
    EXPECT_EQ(s.chosen.OutputFile, "/home/user/Video_Directory/movie.mpg");
}

// Every row's volume box holds the 28-entry list with the unchanged entry selected, which Accept
// maps to 256.
TEST(OptionsModel, EveryRowHasTheVolumeListWithUnchangedSelected) {
    for (const TOptionSet& set : OptionSets()) {
        ShownOptions s(set.FirstProfile);
        EXPECT_EQ(s.Box(cbVolume).Entries.size(), 28u) << set.FirstProfile;
        EXPECT_EQ(s.Box(cbVolume).Text(), "音量保持不变") << set.FirstProfile;
    }
}

// Profile 99 has no row, so every box is empty and OptionSet is null, yet the source line is still
// shown.
TEST(OptionsModel, ProfileWithoutSetLeavesEveryListEmpty) {
    ShownOptions s(99);
    for (int box = 0; box < ChoiceBoxCount; ++box)
        EXPECT_TRUE(s.Box(static_cast<TChoiceBox>(box)).Entries.empty()) << box;
    EXPECT_EQ(s.model.OptionSet(), nullptr);
    EXPECT_EQ(s.model.SourceLine(), "/media/clip.avi");
}

// Show clears the ticked filters and the chosen filter string and tag, so values from an earlier
// Accept cannot carry into the next one.
TEST(OptionsModel, ShowingClearsFiltersAndTheChosenTag) {
    ShownOptions s(1);
    s.model.SetFilter(vfNegative, true);
    s.chosen.ChosenFilters = "negate";
    s.chosen.ChosenVideoTag = "DX50";
    s.model.Show();
    EXPECT_FALSE(s.model.Filter(vfNegative));
    EXPECT_EQ(s.chosen.ChosenFilters, "");
    EXPECT_EQ(s.chosen.ChosenVideoTag, "");
}

// The duration source is called with the source file and the format name "mpeg" for a .DAT file,
// and it returns microseconds. 3725900000 µs is 3725.9 s, shown truncated as "3725". Since 3725 =
// 3600 + 120 + 5, the stop fields read 01:02:05, and the start fields are 00:00:00.
TEST(OptionsModel, SourceDurationPresetsTheClipFields) {
    std::string askedFile, askedFormat;
    ShownOptions s(300, "/media/x.DAT", [&](const TInputOptions& input) {
        askedFile = input.FileName;
        askedFormat = input.FormatName;
        return int64_t{3725'900'000}; // 1 h 2 min 5.9 s
    });
    EXPECT_EQ(askedFile, "/media/x.DAT");
    EXPECT_EQ(askedFormat, "mpeg");
    EXPECT_EQ(s.model.SourceSeconds(), "3725");
    const Strings fields{s.model.TimeField(tfStartHours),   s.model.TimeField(tfStartMinutes),
                         s.model.TimeField(tfStartSeconds), s.model.TimeField(tfStopHours),
                         s.model.TimeField(tfStopMinutes),  s.model.TimeField(tfStopSeconds)};
    EXPECT_EQ(fields, (Strings{"00", "00", "00", "01", "02", "05"}));
}

// A -1 duration leaves the seconds text empty and the stop fields blank, while the start fields
// still get "00".
TEST(OptionsModel, FailedDurationReadLeavesTheStopFieldsEmpty) {
    ShownOptions s(300, "/media/clip.avi", [](const TInputOptions&) { return int64_t{-1}; });
    EXPECT_EQ(s.model.SourceSeconds(), "");
    EXPECT_EQ(s.model.TimeField(tfStartHours), "00");
    EXPECT_EQ(s.model.TimeField(tfStopHours), "");
    EXPECT_EQ(s.model.TimeField(tfStopSeconds), "");
}

// The clip box starts unticked with the time fields disabled, and ticking it enables them.
// PrepareClipOption(false) unticks and disables the box, so later clicks are ignored. TimeFieldKey
// returns no message for keys it lets through, and the digits-only message otherwise.
TEST(OptionsModel, ClipBoxAndTimeFieldKeys) {
    ShownOptions s(300);
    EXPECT_FALSE(s.model.ClipTicked());
    EXPECT_FALSE(s.model.TimeFieldsEnabled());
    s.model.ClickClipBox(true);
    EXPECT_TRUE(s.model.TimeFieldsEnabled());
    s.model.PrepareClipOption(false);
    EXPECT_FALSE(s.model.ClipTicked());
    s.model.ClickClipBox(true); // disabled: a click does nothing
    EXPECT_FALSE(s.model.ClipTicked());
    // Digits, and the codes of keys that type nothing: Backspace, Enter,
    // Delete, Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+Z, a C1 control.
    for (int key : {int{'0'}, int{'5'}, int{'9'}, 8, 13, 127, 1, 3, 22, 26, 0x85})
        EXPECT_FALSE(TOptionsModel::TimeFieldKey(key).has_value()) << key;
    // Printable keys beyond ASCII are refused too: 0xA0 and 0x4E00 get the message, while the C1
    // code 0x85 passes.
    for (int key : {int{'a'}, int{' '}, int{'-'}, int{':'}, 0xA0, 0x4E00}) {
        const auto message = TOptionsModel::TimeFieldKey(key);
        ASSERT_TRUE(message.has_value()) << key;
        EXPECT_EQ(message->Text, "对不起，这里只能输入数字！");
        EXPECT_EQ(message->Caption, "提示");
    }
}

} // namespace
} // namespace kx

// Accepting the options window: the chosen texts mapped to engine values,
// the disc rule, the volume table and the clip range.
#include <gtest/gtest.h>

#include "ProfileTestSupport.h"
#include "profiles/OptionMapping.h"

namespace kx {
namespace {

using test::FixedDuration;
using test::ShownOptions;

// Profile 1's default entries are accepted without a message box, and each chosen field holds the
// engine value its selected text maps to. Bit rates are the text's number times 1000 (528 →
// 528000, 128 → 128000). The clip stays unselected with start 0, and the empty target and filters
// show that no disc rule or filter applied.
TEST(AcceptOptions, Profile1Defaults) {
    ShownOptions s(1);
    const TAcceptResult result = s.model.Accept();
    ASSERT_TRUE(result.Accepted);
    EXPECT_FALSE(result.Message.has_value());
    const TChosenOptions& c = s.chosen;
    EXPECT_EQ(c.ChosenVideoCodec, "mpeg4");
    EXPECT_EQ(c.ChosenVideoTag, "DX50");
    EXPECT_EQ(c.ChosenVideoBitRate, 528000);
    EXPECT_EQ(c.ChosenFrameSize, "320*240");
    EXPECT_EQ(c.ChosenFrameRate, "25.00");
    EXPECT_EQ(c.ChosenAudioCodec, "libmp3lame");
    EXPECT_EQ(c.ChosenAudioBitRate, 128000);
    EXPECT_EQ(c.ChosenSampleRate, "44100");
    EXPECT_EQ(c.ChosenChannels, "2");
    EXPECT_EQ(c.ChosenAspect, "4:3");
    EXPECT_EQ(c.ChosenVolume, "256");
    EXPECT_EQ(c.ClipMode, "NoSelect");
    EXPECT_EQ(c.ClipStart, 0);
    EXPECT_FALSE(c.ChosenAudioOnly);
    EXPECT_EQ(c.ChosenTarget, "");
    EXPECT_EQ(c.ChosenFilters, "");
}

// Profile 15's defaults leave frame size and rate empty, while audio codec and sample rate take
// the literal "AUTO" and the audio bit rate maps to -1000.
TEST(AcceptOptions, Profile15Defaults) {
    ShownOptions s(15);
    ASSERT_TRUE(s.model.Accept().Accepted);
    EXPECT_EQ(s.chosen.ChosenVideoCodec, "rv10");
    EXPECT_EQ(s.chosen.ChosenFrameSize, "");
    EXPECT_EQ(s.chosen.ChosenFrameRate, "");
    EXPECT_EQ(s.chosen.ChosenAudioCodec, "AUTO");
    EXPECT_EQ(s.chosen.ChosenAudioBitRate, -1000);
    EXPECT_EQ(s.chosen.ChosenSampleRate, "AUTO");
}

// Picking the NTSC DVD entry turns on the disc rule. Target and standard are set, codec, frame
// size, sample rate and channels are blanked, and both bit rates become -1000, yet audio codec and
// volume keep their values. The output is the folder, the source stem, "_", the standard and
// ".mpg": clip → clip_NTSC.mpg.
TEST(AcceptOptions, Profile319WithNtscDvd) {
    ShownOptions s(319, "/media/clip.avi");
    ASSERT_TRUE(s.model.PickEntryText(cbVideoEncoder, "NTSC_DVD视频压缩器"));
    ASSERT_TRUE(s.model.Accept().Accepted);
    const TChosenOptions& c = s.chosen;
    EXPECT_EQ(c.ChosenTarget, "dvd");
    EXPECT_EQ(c.ChosenStandard, "NTSC");
    EXPECT_EQ(c.ChosenVideoCodec, "");
    EXPECT_EQ(c.ChosenFrameSize, "");
    EXPECT_EQ(c.ChosenSampleRate, "");
    EXPECT_EQ(c.ChosenChannels, "");
    EXPECT_EQ(c.ChosenAudioCodec, "libmp3lame");
    EXPECT_EQ(c.ChosenVideoBitRate, -1000);
    EXPECT_EQ(c.ChosenAudioBitRate, -1000);
    EXPECT_EQ(c.ChosenVolume, "256");
    EXPECT_EQ(c.OutputFile, "/home/user/Video_Directory/clip_NTSC.mpg");
}

// Volume and filters chosen before Accept survive the disc rule. The source "a.b.mkv" keeps "a.b",
// because only the text after the last dot is replaced, which gives a.b_PAL.mpg.
TEST(AcceptOptions, DiscRuleKeepsVolumeAndFiltersChosenAfterIt) {
    ShownOptions s(21, "/media/a.b.mkv");
    ASSERT_TRUE(s.model.PickEntryText(cbVolume, "音量增加2倍"));
    s.model.SetFilter(vfVerticalFlip, true);
    ASSERT_TRUE(s.model.Accept().Accepted); // "PAL_VCD视频压缩器" is the default
    EXPECT_EQ(s.chosen.ChosenTarget, "vcd");
    EXPECT_EQ(s.chosen.ChosenStandard, "PAL");
    EXPECT_EQ(s.chosen.ChosenVolume, "768");
    EXPECT_EQ(s.chosen.ChosenFilters, "vflip");
    EXPECT_EQ(s.chosen.OutputFile, "/home/user/Video_Directory/a.b_PAL.mpg");
}

// Profile 209 is audio-only: the AMR text "7.4" maps to 7400 (7.4 × 1000), the video bit rate gets
// -1000 and ChosenAudioOnly is set.
TEST(AcceptOptions, Profile209WithAmr74) {
    ShownOptions s(209);
    ASSERT_TRUE(s.model.Accept().Accepted);
    EXPECT_EQ(s.chosen.ChosenAudioBitRate, 7400);
    EXPECT_EQ(s.chosen.ChosenAudioCodec, "libopencore_amrnb");
    EXPECT_EQ(s.chosen.ChosenSampleRate, "8000");
    EXPECT_EQ(s.chosen.ChosenChannels, "1");
    EXPECT_EQ(s.chosen.ChosenVideoBitRate, -1000);
    EXPECT_TRUE(s.chosen.ChosenAudioOnly);
}

// Bit-rate texts map by their leading number times 1000, so "4.75" → 4750 and "3500 kbps(...)" →
// 3500000, with or without a space before the parenthesis. Both non-numeric texts tested give
// -1000, while an empty text gives no value at all.
TEST(AcceptOptions, AmrRatesAndOtherBitRateTexts) {
    const std::pair<const char*, int> audio[] = {
        {"4.75", 4750},  {"5.15", 5150},
        {"5.9", 5900},   {"6.7", 6700},
        {"7.4", 7400},   {"7.95", 7950},
        {"10.2", 10200}, {"12.2", 12200},
        {"128", 128000}, {"自动音频比特率", -1000},
    };
    for (const auto& [text, bits] : audio)
        EXPECT_EQ(AudioBitRateFor(text), bits) << text;
    EXPECT_EQ(VideoBitRateFor("192 kbps (超低质量)"), 192000);
    EXPECT_EQ(VideoBitRateFor("3500 kbps(极高质量)"), 3500000);
    EXPECT_EQ(VideoBitRateFor("无"), -1000);
    EXPECT_FALSE(VideoBitRateFor("").has_value());
    EXPECT_FALSE(AudioBitRateFor("").has_value());
}

// Rows may hold an empty codec or tag, which is not the same as a missing row. The FLV entry finds
// a row with an empty codec, but the PAL DVD entry finds none, since disc entries go through the
// disc rule.
TEST(AcceptOptions, EncoderTables) {
    const std::tuple<const char*, const char*, const char*> video[] = {
        {"XviD 视频压缩器1", "mpeg4", "XVID"}, {"XviD 视频压缩器2", "libxvid", ""},
        {"Divx 视频压缩器", "msmpeg4", ""},    {"MPEG4 视频压缩器", "mpeg4", ""},
        {"Mjpeg 视频压缩器", "mjpeg", ""},     {"RM视频压缩器2", "rv20", ""},
        {"WMV视频压缩器", "wmv2", ""},         {"MPEG视频压缩器", "mpeg1video", ""},
        {"MPEG2视频压缩器", "mpeg2video", ""}, {"FLV格式视频压缩器", "", ""},
    };
    for (const auto& [entry, codec, tag] : video) {
        // ASSERT ends this iteration before a null row could be dereferenced.
        const TVideoEncoderEntry* row = FindVideoEncoderEntry(entry);
        ASSERT_NE(row, nullptr) << entry;
        EXPECT_EQ(row->Codec, codec) << entry;
        EXPECT_EQ(row->Tag, tag) << entry;
    }
    // Only some rows carry a container format; ASF's row holds "asf", which Accept copies into
    // ChosenFormat.
    EXPECT_EQ(FindVideoEncoderEntry("ASF视频压缩器")->Format, "asf");
    EXPECT_EQ(FindVideoEncoderEntry("PAL_DVD视频压缩器"), nullptr);
    const std::pair<const char*, const char*> audio[] = {
        {"AAC音频编码器", "libfaac"},   {"ASF音频编码器2", "wmav1"}, {"WMA音频编码器", "wmav2"},
        {"OGG音频编码器", "libvorbis"}, {"MP2音频编码器", ""},       {"自动音频编码器", "AUTO"},
    };
    // Audio encoder texts map the same way: MP2 gives an empty codec string, which still counts as
    // a value, unlike an unknown text.
    for (const auto& [entry, codec] : audio)
        EXPECT_EQ(AudioCodecFor(entry), codec) << entry;
    EXPECT_FALSE(AudioCodecFor("MP3 音频编码器").has_value()); // spaces count
}

// Profile 327's default MPEG2 entry must reach the engine as mpeg2video, not as the codec of the
// plain MPEG entry.
TEST(AcceptOptions, Mpeg2ProfileEncodesMpeg2) {
    ShownOptions s(327);
    ASSERT_TRUE(s.model.Accept().Accepted);
    EXPECT_EQ(s.chosen.ChosenVideoCodec, "mpeg2video");
}

// Profile 23's default encoder sets the codec and also overrides ChosenFormat with its row's
// "asf".
TEST(AcceptOptions, AsfEncoderForcesTheAsfFormat) {
    ShownOptions s(23);
    ASSERT_TRUE(s.model.Accept().Accepted);
    EXPECT_EQ(s.chosen.ChosenVideoCodec, "msmpeg4");
    EXPECT_EQ(s.chosen.ChosenFormat, "asf");
    EXPECT_EQ(s.chosen.ChosenAudioCodec, "wmav2");
}

// One model is reused, so each pick is checked after the previous Accept, and the last case brings
// the volume back to 256. 640, 2048 and 26 are 2.5, 8 and 0.1 times 256, the last rounded from
// 25.6.
TEST(AcceptOptions, Volumes) {
    ShownOptions s(1);
    for (const auto& [entry, volume] : {std::pair{"音量增加1.5倍", "640"},
                                        {"无声音", "0"},
                                        {"音量降低90%", "26"},
                                        {"音量增加7倍", "2048"},
                                        {"音量保持不变", "256"}}) {
        ASSERT_TRUE(s.model.PickEntryText(cbVolume, entry));
        ASSERT_TRUE(s.model.Accept().Accepted);
        EXPECT_EQ(s.chosen.ChosenVolume, volume) << entry;
    }
}

// Filters ticked as negative, horizontal, vertical come out as hflip, vflip, negate, so the join
// uses a fixed order, not tick order. The first Accept is refused because a 6 min stop lies past
// the 300 s source. The second must still list each filter once, so a refused Accept leaves
// nothing half-joined behind.
TEST(AcceptOptions, FiltersJoinedOnceAfterARefusedClip) {
    ShownOptions s(1, "/media/clip.avi", FixedDuration(300));
    for (TVideoFilter f : {vfNegative, vfHorizontalFlip, vfVerticalFlip})
        s.model.SetFilter(f, true);
    s.model.ClickClipBox(true);
    s.model.SetTimeField(tfStopMinutes, "06"); // after the end
    const TAcceptResult refused = s.model.Accept();
    EXPECT_FALSE(refused.Accepted);
    s.model.SetTimeField(tfStopMinutes, "02");
    ASSERT_TRUE(s.model.Accept().Accepted);
    EXPECT_EQ(s.chosen.ChosenFilters, "hflip,vflip,negate");
}

// One clip attempt: start and stop as hours, minutes and seconds texts, the expected outcome, the
// refusal text, and the expected start and length in milliseconds.
struct ClipCase {
    const char* start[3];
    const char* stop[3];
    bool accepted;
    const char* message;
    int64_t startMs;
    int64_t lengthMs;
};

// Each case gets a fresh 300 s source. A stop equal to the length (00:05:00 = 300 s) passes, but
// 00:05:01 is refused, and a start equal to or after the stop is refused with one shared message.
// Fields are not capped at 59: 0:0:90 starts at 90000 ms and 0:3:120 stops at 180 + 120 = 300 s,
// so the length is 210000. A stop too large for 64 bits is still refused as past the length.
TEST(AcceptOptions, ClipBoundsAndMessages) {
    const ClipCase cases[] = {
        {{"00", "01", "30"}, {"00", "02", "00"}, true, "", 90000, 30000},
        {{"00", "00", "00"}, {"00", "05", "00"}, true, "", 0, 300000},
        {{"00", "00", "00"},
         {"00", "05", "01"},
         false,
         "截取时间设置错误，不允许停止时间大于时间长度！",
         0,
         0},
        {{"00", "02", "00"},
         {"00", "02", "00"},
         false,
         "截取时间设置错误，不允许起始时间大于等于停止时间！",
         0,
         0},
        {{"00", "03", "00"},
         {"00", "02", "00"},
         false,
         "截取时间设置错误，不允许起始时间大于等于停止时间！",
         0,
         0},
        {{"", "", ""},
         {"", "", ""},
         false,
         "截取时间设置错误，不允许起始时间大于等于停止时间！",
         0,
         0},
        {{"0", "0", "90"}, {"0", "3", "120"}, true, "", 90000, 210000},
        {{"0", "0", "0"},
         {"99999999999999999999", "0", "0"},
         false,
         "截取时间设置错误，不允许停止时间大于时间长度！",
         0,
         0},
    };
    for (const ClipCase& c : cases) {
        ShownOptions s(1, "/media/clip.avi", FixedDuration(300));
        s.model.ClickClipBox(true);
        for (int i = 0; i < 3; ++i) {
            s.model.SetTimeField(static_cast<TTimeField>(tfStartHours + i), c.start[i]);
            s.model.SetTimeField(static_cast<TTimeField>(tfStopHours + i), c.stop[i]);
        }
        const TAcceptResult result = s.model.Accept();
        // The label built from start minutes, start seconds and stop minutes names the case in
        // failure output.
        const std::string label = std::string(c.start[1]) + ":" + c.start[2] + "-" + c.stop[1];
        EXPECT_EQ(result.Accepted, c.accepted) << label;
        // Accepted cases must switch ClipMode to "Select", and refused ones carry the message
        // under the same caption used by every message box here.
        if (c.accepted) {
            EXPECT_EQ(s.chosen.ClipMode, "Select") << label;
            EXPECT_EQ(s.chosen.ClipStart, c.startMs) << label;
            EXPECT_EQ(s.chosen.ClipLength, c.lengthMs) << label;
        } else {
            ASSERT_TRUE(result.Message.has_value()) << label;
            EXPECT_EQ(result.Message->Text, c.message) << label;
            EXPECT_EQ(result.Message->Caption, "提示");
        }
    }
}

// Emptied fields are rewritten to "00" in the model itself. With start 0 and stop 0, the
// start-before-stop check then refuses.
TEST(AcceptOptions, EmptyClipFieldsBecomeZeroAndAreRefused) {
    ShownOptions s(1, "/media/clip.avi", FixedDuration(300));
    s.model.ClickClipBox(true);
    for (int i = 0; i < TimeFieldCount; ++i)
        s.model.SetTimeField(static_cast<TTimeField>(i), "");
    const TAcceptResult result = s.model.Accept();
    EXPECT_FALSE(result.Accepted);
    ASSERT_TRUE(result.Message.has_value());
    EXPECT_EQ(result.Message->Text, "截取时间设置错误，不允许起始时间大于等于停止时间！");
    for (int i = 0; i < TimeFieldCount; ++i)
        EXPECT_EQ(s.model.TimeField(static_cast<TTimeField>(i)), "00");
}

// When the duration source returns -1, even a 10 s stop counts as past the length, so no clip can
// be accepted.
TEST(AcceptOptions, FailedDurationReadRefusesEveryClip) {
    ShownOptions s(1, "/media/clip.avi", [](const TInputOptions&) { return int64_t{-1}; });
    s.model.ClickClipBox(true);
    s.model.SetTimeField(tfStopSeconds, "10");
    const TAcceptResult result = s.model.Accept();
    EXPECT_FALSE(result.Accepted);
    ASSERT_TRUE(result.Message.has_value());
    EXPECT_EQ(result.Message->Text, "截取时间设置错误，不允许停止时间大于时间长度！");
}

// A non-digit field refuses Accept with the digits-only message and leaves chosen ClipMode empty.
// After the field is corrected to "01", a stop of 1 min minus a start of 0 gives a length of 60000
// ms.
TEST(AcceptOptions, NonDigitTimeTextIsRefusedAndTheModelStaysUsable) {
    ShownOptions s(1, "/media/clip.avi", FixedDuration(300));
    s.model.ClickClipBox(true);
    s.model.SetTimeField(tfStopMinutes, "1a");
    const TAcceptResult refused = s.model.Accept();
    EXPECT_FALSE(refused.Accepted);
    ASSERT_TRUE(refused.Message.has_value());
    EXPECT_EQ(refused.Message->Text, "对不起，这里只能输入数字！");
    EXPECT_EQ(s.chosen.ClipMode, "");
    s.model.SetTimeField(tfStopMinutes, "01");
    ASSERT_TRUE(s.model.Accept().Accepted);
    EXPECT_EQ(s.chosen.ClipLength, 60000);
    // Digits in an unticked clip box do not matter.
    s.model.ClickClipBox(false);
    s.model.SetTimeField(tfStopMinutes, "x");
    EXPECT_TRUE(s.model.Accept().Accepted);
}

// Profile 199 has no option set, so Accept refuses with a non-empty message and maps nothing: the
// video bit rate still holds -1. After the profile is switched and Show is called again, the model
// is refilled and Accept succeeds.
TEST(AcceptOptions, ProfileWithoutOptionSetIsRefusedAndTheModelStaysUsable) {
    ShownOptions s(199);
    const TAcceptResult refused = s.model.Accept();
    EXPECT_FALSE(refused.Accepted);
    ASSERT_TRUE(refused.Message.has_value());
    EXPECT_EQ(refused.Message->Caption, "提示");
    EXPECT_FALSE(refused.Message->Text.empty());
    EXPECT_EQ(s.chosen.ChosenVideoBitRate, -1);
    s.chosen.ChosenProfile = 200;
    s.model.Show();
    ASSERT_TRUE(s.model.Accept().Accepted);
    EXPECT_EQ(s.chosen.ChosenAudioCodec, "libmp3lame");
}

// Walks every row's inclusive profile range, so a shared row is tested once for each profile that
// uses it.
TEST(AcceptOptions, EveryProfileDefaultIsAccepted) {
    for (const TOptionSet& set : OptionSets())
        for (int profile = set.FirstProfile; profile <= set.LastProfile; ++profile) {
            ShownOptions s(profile);
            EXPECT_TRUE(s.model.Accept().Accepted) << profile;
        }
}

} // namespace
} // namespace kx

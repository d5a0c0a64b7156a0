// Every profile converts generated clips with its defaults, through the same
// logic as kestrix-cli, and the output holds what the profile names: the
// container, the video encoder, frame size and rate, the audio encoder,
// sample rate and channels. Every entry of every video and audio encoder list
// converts at least once in each container it is offered for. Each case runs
// as its own test process, so the matrix spreads over the cores.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "app/cli/BatchRun.h"
#include "media/FFmpegApi.h"
#include "profiles/OptionSets.h"
#include "profiles/ProfileCatalogue.h"
#include "MatrixSources.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "support/TestMediaFacts.h"

namespace kx::cli {
namespace {

// ---- the two sources -------------------------------------------------------------------------

using Source = test::MatrixSource;
using test::kFourThree;
using test::kWide;

// ---- what each profile's defaults name ----------------------------------------------------

// Container names as the demuxers read them back.
constexpr const char* MP4 = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char* AVI = "avi";
constexpr const char* MKV = "matroska,webm";
constexpr const char* ASF = "asf";
constexpr const char* MPG = "mpeg";

constexpr int Keep = 0; // frame size, frame rate or sample rate of the source

// Tag expectations for MPEG-4 video: DivX and XviD tags only in AVI outputs.
constexpr const char* NoDivxTag = "no DX50/XVID";

struct Expectation {
    int profile;
    const char* format;
    const char* video; // codec; nullptr: no video stream
    int width, height; // Keep: the source's size, brought down to `sizeMultiple`
    double frameRate;  // Keep: the source's rate
    const char* audio;
    int sampleRate; // Keep: the source's rate
    int channels;
    const char* tag = nullptr; // nullptr: not checked
    int sizeMultiple = 1;
    const char* list = nullptr; // a list whose entry is picked instead of its default
    const char* entry = nullptr;
};

std::ostream& operator<<(std::ostream& os, const Expectation& e) {
    return os << e.profile << (e.entry ? std::string(" ") + e.list + "=" + e.entry : "");
}

// Read from the option-set table and the mapping tables: the default entries
// of each profile and the encoders, sizes, rates and targets they map to.
// Where an entry names no encoder ("FLASH格式视频压缩器", "QuickTime视频压缩器",
// "自动音频编码器", "WAVE音频编码器", "MP2音频编码器", "RM音频编码器") the
// container's own default applies: flv1 (SWF, FLV), h264 (MOV), ac3 (RM),
// pcm_s16le (WAV), mp2 (MPEG). "AAC音频编码器" names libfaac, whose successor
// is the native aac encoder. Disc profiles take size, rate and sample rate
// from their target (PAL DVD 720x576, SVCD 480x576, VCD 352x288, 25 fps;
// DVD 48000 Hz, SVCD and VCD 44100 Hz; always two channels) and keep their
// audio encoder entry. RealVideo 1 takes sizes in whole macroblocks.
const Expectation kDefaults[] = {
    {1, AVI, "mpeg4", 320, 240, 25, "mp3", 44100, 2, "DX50"},
    {2, AVI, "mpeg4", 320, 240, 25, "mp3", 44100, 2, "DX50"},
    {3, AVI, "mpeg4", 320, 240, 25, "mp3", 44100, 2, "DX50"},
    {4, MP4, "mpeg4", 320, 240, 29.97, "aac", 24000, 2},
    {5, MP4, "mpeg4", 720, 480, 29.97, "aac", 48000, 2},
    {6, MP4, "mpeg4", 320, 240, 25, "aac", 48000, 2},
    {7, MP4, "mpeg4", 320, 240, 25, "aac", 48000, 2},
    {8, MP4, "mpeg4", 320, 240, 25, "aac", 48000, 2},
    {9, MP4, "mpeg4", 320, 240, 25, "aac", 48000, 2},
    {10, MP4, "mpeg4", 320, 240, 25, "mp3", 44100, 2},
    {11, MP4, "h264", 320, 240, 25, "mp3", 48000, 2},
    {12, MP4, "mpeg4", 320, 240, 25, "mp3", 44100, 2},
    {13, "swf", "flv1", 320, 240, 25, "mp3", 22050, 2},
    {14, "flv", "flv1", 320, 240, 25, "mp3", 22050, 2},
    {15, "rm", "rv10", Keep, Keep, Keep, "ac3", Keep, 2, nullptr, 16},
    {16, MKV, "mpeg4", 320, 240, 25, "mp3", 22050, 2},
    {17, MP4, "h264", Keep, Keep, 25, "aac", 22050, 2},
    {18, MPG, "mpeg1video", 320, 240, 25, "mp2", 44100, 2},
    {19, MPG, "mpeg2video", 720, 576, 25, "mp3", 48000, 2},
    {20, MPG, "mpeg2video", 480, 576, 25, "mp3", 44100, 2},
    {21, MPG, "mpeg1video", 352, 288, 25, "mp3", 44100, 2},
    {22, ASF, "wmv2", 320, 240, 25, "wmav2", 48000, 2},
    {23, ASF, "msmpeg4v3", 320, 240, 25, "wmav2", 48000, 2},
    {24, AVI, "mjpeg", 320, 240, Keep, "mp3", 44100, 2},
    {100, AVI, "mpeg4", Keep, Keep, 25, "aac", 44100, 2, "DX50"},
    {101, AVI, "h264", Keep, Keep, Keep, "aac", 48000, 2},
    {102, MP4, "mpeg4", 704, 480, 25, "mp3", 44100, 2, NoDivxTag},
    {103, AVI, "mpeg4", Keep, Keep, 25, "mp3", 44100, 2, NoDivxTag},
    {104, MP4, "mpeg4", 1024, 768, 25, "aac", 44100, 2},
    {105, MP4, "mpeg4", 1920, 1080, 29.97, "mp3", 44100, 2},
    {106, MP4, "h264", Keep, Keep, Keep, "aac", 22050, 2},
    {107, MKV, "mpeg4", Keep, Keep, Keep, "aac", 22050, 2},
    {108, AVI, "h264", Keep, Keep, Keep, "aac", 44100, 2},
    {109, MP4, "mpeg4", Keep, Keep, 25, "mp3", 44100, 2},
    {110, AVI, "mpeg4", 1280, 1024, 30, "mp3", 44100, 2, "XVID"},
    {111, MP4, "h264", 1024, 768, 25, "aac", 44100, 2},
    {112, MP4, "mpeg4", 1024, 768, 25, "mp3", 44100, 2},
    {113, MP4, "h264", 1920, 1080, 30, "aac", 44100, 2},
    {114, AVI, "mpeg4", 1920, 1080, 29.97, "aac", 44100, 2, "DX50"},
    {115, AVI, "mpeg4", 4096, 3112, 29.97, "aac", 44100, 2, NoDivxTag},
    {116, MP4, "mpeg4", Keep, Keep, 25, "mp3", 44100, 2},
    {117, MKV, "h264", 1920, 1080, Keep, "aac", 22050, 2},
    {118, MP4, "mpeg4", 1024, 768, 29.97, "aac", 44100, 2, NoDivxTag},
    {119, AVI, "mpeg4", 1280, 1024, 29.97, "mp3", 44100, 2},
    {200, "mp3", nullptr, 0, 0, 0, "mp3", 48000, 2},
    {201, ASF, nullptr, 0, 0, 0, "wmav2", 48000, 2},
    {202, "wav", nullptr, 0, 0, 0, "pcm_s16le", 48000, 2},
    {203, MP4, nullptr, 0, 0, 0, "aac", 48000, 2},
    {204, "ac3", nullptr, 0, 0, 0, "ac3", 48000, 2},
    {205, "ogg", nullptr, 0, 0, 0, "vorbis", 48000, 2},
    {206, "mp3", nullptr, 0, 0, 0, "mp2", 44100, 2},
    {207, "flac", nullptr, 0, 0, 0, "flac", 48000, 2},
    {208, "rm", nullptr, 0, 0, 0, "ac3", 48000, 2},
    {209, "amr", nullptr, 0, 0, 0, "amr_nb", 8000, 1},
    {300, MP4, "mpeg4", 320, 240, 29.97, "aac", 24000, 2},
    {301, MP4, "mpeg4", 368, 208, 29.97, "aac", 24000, 2},
    {302, MP4, "mpeg4", 320, 240, 29.97, "aac", 24000, 2},
    {303, MP4, "mpeg4", 320, 240, 29.97, "aac", 24000, 2},
    {304, MP4, "h264", 720, 480, 29.97, "aac", 24000, 2},
    {305, MP4, "h264", 320, 240, 29.97, "aac", 24000, 2},
    {306, MP4, "mpeg4", 720, 480, 29.97, "aac", 48000, 2},
    {307, MP4, "mpeg4", 1280, 720, 29.97, "aac", 48000, 2},
    {308, MP4, "mpeg4", 640, 480, 29.97, "aac", 48000, 2},
    {309, MP4, "h264", 720, 480, 29.97, "aac", 48000, 2},
    {310, MP4, "mpeg4", 720, 480, 29.97, "aac", 48000, 2, NoDivxTag},
    {311, MP4, "mpeg4", 320, 240, 25, "mp3", 44100, 2},
    {312, ASF, "wmv2", Keep, Keep, 25, "wmav2", 48000, 2},
    {313, ASF, "msmpeg4v3", Keep, Keep, 25, "wmav2", 48000, 2},
    {314, AVI, "mpeg4", Keep, Keep, 25, "mp3", 44100, 2, "DX50"},
    {315, AVI, "mpeg4", Keep, Keep, 25, "mp3", 44100, 2, "XVID"},
    {316, AVI, "msmpeg4v3", Keep, Keep, 25, "mp3", 44100, 2},
    {317, AVI, "h264", 1280, 720, 25, "mp3", 44100, 2},
    {318, MP4, "h264", Keep, Keep, 25, "aac", 22050, 2},
    {319, MPG, "mpeg2video", 720, 576, 25, "mp3", 48000, 2},
    {320, MPG, "mpeg2video", 480, 576, 25, "mp3", 44100, 2},
    {321, MPG, "mpeg1video", 352, 288, 25, "mp3", 44100, 2},
    {322, MP4, "mpeg4", 320, 240, 25, "aac", 48000, 2},
    {323, MP4, "mpeg4", 704, 480, 25, "aac", 48000, 2},
    {324, "flv", "flv1", Keep, Keep, 25, "mp3", 22050, 2},
    {325, "swf", "flv1", Keep, Keep, 25, "mp3", 22050, 2},
    {326, MP4, "mpeg4", Keep, Keep, 25, "mp3", 44100, 2},
    {327, MPG, "mpeg2video", Keep, Keep, 30, "mp2", 44100, 2},
};

// The entries the defaults above leave out, each in a container that offers it
// (on the 640x480 source); the other fields as the profile's defaults give them.
// The AC-3 encoder takes 32000, 44100 and 48000 Hz only: a 22050 Hz choice
// gets the nearest of them.
const Expectation kEntries[] = {
    // MP4 (lists VE2, VE3, VE4, VE19)
    {300, MP4, "mpeg4", 320, 240, 29.97, "aac", 24000, 2, NoDivxTag, 1, "ve", "Divx 5 视频压缩器"},
    {300, MP4, "mpeg4", 320, 240, 29.97, "aac", 24000, 2, nullptr, 1, "ve", "XviD 视频压缩器2"},
    // Matroska (VE4)
    {16, MKV, "mpeg4", 320, 240, 25, "mp3", 22050, 2, NoDivxTag, 1, "ve", "Divx 5 视频压缩器"},
    {16, MKV, "mpeg4", 320, 240, 25, "mp3", 22050, 2, NoDivxTag, 1, "ve", "XviD 视频压缩器1"},
    {16, MKV, "mpeg4", 320, 240, 25, "mp3", 22050, 2, nullptr, 1, "ve", "XviD 视频压缩器2"},
    // The NTSC discs: 720x480, 480x480, 352x240 at 29.97 fps
    {19, MPG, "mpeg2video", 720, 480, 29.97, "mp3", 48000, 2, nullptr, 1, "ve",
     "NTSC_DVD视频压缩器"},
    {20, MPG, "mpeg2video", 480, 480, 29.97, "mp3", 44100, 2, nullptr, 1, "ve",
     "NTSC_SVCD视频压缩器"},
    {21, MPG, "mpeg1video", 352, 240, 29.97, "mp3", 44100, 2, nullptr, 1, "ve",
     "NTSC_VCD视频压缩器"},
    // RealVideo 2 (VE7)
    {15, "rm", "rv20", Keep, Keep, Keep, "ac3", Keep, 2, nullptr, 4, "ve", "RM视频压缩器2"},
    // Audio encoders of AVI (AE1, AE4)
    {1, AVI, "mpeg4", 320, 240, 25, "flac", 44100, 2, "DX50", 1, "ae", "Flac音频编码器"},
    {1, AVI, "mpeg4", 320, 240, 25, "ac3", 44100, 2, "DX50", 1, "ae", "AC3音频编码器"},
    // of MP4 (AE1, AE4, AE17)
    {12, MP4, "mpeg4", 320, 240, 25, "ac3", 44100, 2, nullptr, 1, "ae", "AC3音频编码器"},
    // of Matroska (AE1, AE4)
    {16, MKV, "mpeg4", 320, 240, 25, "flac", 22050, 2, nullptr, 1, "ae", "Flac音频编码器"},
    {16, MKV, "mpeg4", 320, 240, 25, "ac3", 32000, 2, nullptr, 1, "ae", "AC3音频编码器"},
    // of MOV (AE4, AE17)
    {17, MP4, "h264", Keep, Keep, 25, "mp3", 22050, 2, nullptr, 1, "ae", "MP3音频编码器"},
    {17, MP4, "h264", Keep, Keep, 25, "ac3", 32000, 2, nullptr, 1, "ae", "AC3音频编码器"},
    // of FLV (AE1)
    {14, "flv", "flv1", 320, 240, 25, "aac", 22050, 2, nullptr, 1, "ae", "AAC音频编码器"},
    // of MPEG (AE5)
    {18, MPG, "mpeg1video", 320, 240, 25, "mp3", 44100, 2, nullptr, 1, "ae", "MP3音频编码器"},
    {18, MPG, "mpeg1video", 320, 240, 25, "ac3", 44100, 2, nullptr, 1, "ae", "AC3音频编码器"},
    // of ASF (AE7)
    {23, ASF, "msmpeg4v3", 320, 240, 25, "wmav1", 48000, 2, nullptr, 1, "ae", "ASF音频编码器2"},
};

// Entries the lists offer for a container that cannot hold them with this
// generation of the libraries (the muxer refuses the header). Such an output
// takes the container's own audio encoder instead and converts.
struct Refusal {
    int profile;
    const char* entry;    // of the audio encoder list
    const char* fallback; // the container's default audio codec
    const char* why;      // what the muxer says (for the reader)
};

std::ostream& operator<<(std::ostream& os, const Refusal& r) {
    return os << r.profile << " ae=" << r.entry;
}

const Refusal kRefused[] = {
    {12, "Flac音频编码器", "aac", "flac in MP4 support is experimental"},
    {17, "Flac音频编码器", "aac", "flac only supported in MP4"},
    {13, "Flac音频编码器", "mp3", "SWF muxer only supports MP3"},
    {13, "AAC音频编码器", "mp3", "SWF muxer only supports MP3"},
    {13, "AC3音频编码器", "mp3", "SWF muxer only supports MP3"},
    {14, "Flac音频编码器", "mp3", "Audio codec flac not compatible with flv"},
    {14, "AC3音频编码器", "mp3", "Audio codec ac3 not compatible with flv"},
    {18, "Flac音频编码器", "mp2", "MPEG-PS: must be one of mp1, mp2, mp3, pcm, ac3 or dts"},
    {18, "AAC音频编码器", "mp2", "MPEG-PS: must be one of mp1, mp2, mp3, pcm, ac3 or dts"},
};

// ---- running and checking --------------------------------------------------------------------

class NoNews : public IBatchObserver {
public:
    void Progress(const TProgressState&) override {}
    void FileEnded(int, const TFileResult&) override {}
};

TFileResult Convert(int profile, const char* list, const char* entry, const Source& source,
                    const std::string& outFolder) {
    TConvertRequest request;
    request.Profile = profile;
    request.Files = {test::MatrixSourceClip(source)};
    request.OutputFolder = outFolder;
    if (entry)
        request.Choices.push_back({list, entry});
    NoNews news;
    const std::atomic<bool> noStop{false};
    const std::vector<TFileResult> results = RunConversions(request, news, noStop);
    return results.at(0);
}

// The four characters of the first video stream's codec tag; empty when it has none.
std::string VideoTagOf(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (lav::avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return "?";
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> context(
        raw, [](AVFormatContext* c) { lav::avformat_close_input(&c); });
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* par = context->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO || par->codec_tag == 0)
            continue;
        std::string tag;
        for (int shift = 0; shift < 32; shift += 8)
            tag += static_cast<char>((par->codec_tag >> shift) & 0xFF);
        return tag;
    }
    return {};
}

void ExpectVideo(const test::TestStreamFacts* video, const Expectation& e, const Source& source) {
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, e.video);
    const int multiple = e.sizeMultiple;
    EXPECT_EQ(video->width, e.width != Keep ? e.width : source.width / multiple * multiple);
    EXPECT_EQ(video->height, e.height != Keep ? e.height : source.height / multiple * multiple);
    double rate =
        e.frameRate != Keep ? e.frameRate : static_cast<double>(source.rateNum) / source.rateDen;
    // RealMedia records whole frames per second in its header.
    if (std::string(e.format) == "rm")
        rate = std::floor(rate);
    ASSERT_GT(video->frameRateNum, 0);
    EXPECT_NEAR(static_cast<double>(video->frameRateNum) / video->frameRateDen, rate, 0.02);
}

void ExpectOutput(const TFileResult& result, const Expectation& e, const Source& source) {
    ASSERT_EQ(result.Status, fsCompleted) << result.Message;
    ASSERT_EQ(test::MediaOpenFailure(result.Output), "") << result.Output;
    const test::TestMediaFacts facts = test::ReadMediaFacts(result.Output);
    EXPECT_EQ(facts.format, e.format);
    const test::TestStreamFacts* video = facts.First("video");
    if (e.video == nullptr)
        EXPECT_EQ(video, nullptr) << "a sound-only profile writes no picture";
    else
        ExpectVideo(video, e, source);
    const test::TestStreamFacts* audio = facts.First("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codec, e.audio);
    int sampleRate = e.sampleRate != Keep ? e.sampleRate : source.sampleRate;
    // The AC-3 encoder takes 32000, 44100 and 48000 Hz only; a kept lower rate gets 32000.
    if (std::string(e.audio) == "ac3" && sampleRate < 32000)
        sampleRate = 32000;
    EXPECT_EQ(audio->sampleRate, sampleRate);
    EXPECT_EQ(audio->channels, e.channels);
    if (e.tag == nullptr)
        return;
    const std::string tag = VideoTagOf(result.Output);
    if (std::string(e.tag) == NoDivxTag) {
        EXPECT_NE(tag, "DX50");
        EXPECT_NE(tag, "XVID");
    } else {
        EXPECT_EQ(tag, e.tag);
    }
}

class ProfileMatrix : public ::testing::TestWithParam<Expectation> {
protected:
    void SetUp() override { test::LoadLibrariesOrDie(); }
    test::TempDir out;
};

TEST_P(ProfileMatrix, DefaultsConvertBothSources) {
    const Expectation& e = GetParam();
    for (const Source* source : {&kFourThree, &kWide}) {
        SCOPED_TRACE(source->name);
        const std::string folder = out.File(source == &kWide ? "wide" : "four-three");
        ExpectOutput(Convert(e.profile, e.list, e.entry, *source, folder), e, *source);
    }
}

std::string CaseName(const ::testing::TestParamInfo<Expectation>& info) {
    std::string name = "P" + std::to_string(info.param.profile);
    if (info.param.entry)
        name += "_" + std::string(info.param.list) + std::to_string(info.index);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfileMatrix, ::testing::ValuesIn(kDefaults), CaseName);

using EntryMatrix = ProfileMatrix;

TEST_P(EntryMatrix, EntryConverts) {
    const Expectation& e = GetParam();
    ExpectOutput(Convert(e.profile, e.list, e.entry, kFourThree, out.Path()), e, kFourThree);
}

INSTANTIATE_TEST_SUITE_P(Entries, EntryMatrix, ::testing::ValuesIn(kEntries), CaseName);

class RefusedEntry : public ::testing::TestWithParam<Refusal> {
protected:
    void SetUp() override { test::LoadLibrariesOrDie(); }
    test::TempDir out;
};

TEST_P(RefusedEntry, FallsBackToTheContainersAudioEncoder) {
    const Refusal& r = GetParam();
    const TFileResult result = Convert(r.profile, "ae", r.entry, kFourThree, out.Path());
    ASSERT_EQ(result.Status, fsCompleted) << r.why << ": " << result.Message;
    const test::TestMediaFacts facts = test::ReadMediaFacts(result.Output);
    const test::TestStreamFacts* audio = facts.First("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codec, r.fallback);
}

INSTANTIATE_TEST_SUITE_P(Containers, RefusedEntry, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return "P" + std::to_string(info.param.profile) + "_ae" +
                                    std::to_string(info.index);
                         });

// ---- the tables cover everything -------------------------------------------------------------

TEST(MatrixTables, CoverEveryProfileAndEveryOfferedEncoderEntry) {
    std::set<int> profiles;
    std::set<std::pair<std::string, std::string>> covered; // (suffix, entry)
    auto cover = [&](int profile, const char* list, const char* entry) {
        const TOptionSet* set = FindOptionSet(profile);
        ASSERT_NE(set, nullptr) << profile;
        for (TChoiceBox box : {cbVideoEncoder, cbAudioEncoder}) {
            const TListDefault def = set->ListFor(box);
            const TChoiceList* choices = FindChoiceList(def.ListId);
            ASSERT_NE(choices, nullptr);
            const bool picked = entry && std::string(list) == (box == cbVideoEncoder ? "ve" : "ae");
            covered.emplace(set->Suffix,
                            picked ? entry : choices->Entries[static_cast<size_t>(def.Position)]);
        }
    };
    for (const Expectation& e : kDefaults) {
        profiles.insert(e.profile);
        cover(e.profile, nullptr, nullptr);
    }
    for (const Expectation& e : kEntries)
        cover(e.profile, e.list, e.entry);
    for (const Refusal& r : kRefused)
        cover(r.profile, "ae", r.entry);

    for (const TProfileTab& tab : ProfileTabs())
        for (size_t i = 0; i < tab.Captions.size(); ++i)
            EXPECT_TRUE(profiles.count(ProfileIndexOf(tab.Base, static_cast<int>(i))))
                << ProfileIndexOf(tab.Base, static_cast<int>(i));
    EXPECT_EQ(profiles.size(), 82u);
    for (const TOptionSet& set : OptionSets())
        for (TChoiceBox box : {cbVideoEncoder, cbAudioEncoder})
            for (std::string_view entry : FindChoiceList(set.ListFor(box).ListId)->Entries)
                EXPECT_TRUE(covered.count({std::string(set.Suffix), std::string(entry)}))
                    << set.Suffix << " " << entry;
}

} // namespace
} // namespace kx::cli

// Output creation through SetOutputFile: streams, fields, joining and limits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "engine/FFmpegVCL.h"
#include "engine/detail/FFmpeg.h"
#include "media/FFmpegApi.h"
#include "support/TestMedia.h"
#include "tests/engine/EngineTestUtil.h"

using namespace kx;
using namespace kx::test;

namespace {

// The first stream of a media type in an output, or null.
const TOutputStream* StreamOf(const TOutputFile& output, AVMediaType type, int nth = 0) {
    // nth counts down only on streams of the wanted type, and the post-decrement means nth 0 takes
    // the first match. For example, with streams video, audio, audio and nth 1, the first audio
    // sees 1 (not 0) and leaves 0, so the second audio is returned.
    for (const auto& stream : output.Streams)
        if (stream->Enc->codec_type == type && nth-- == 0)
            return stream.get();
    // Null also comes back when the output has fewer than nth+1 streams of the type, so a missing
    // stream can be checked with EXPECT_EQ against nullptr.
    return nullptr;
}

// Gives a readable marker instead of dereferencing null, so a failed EXPECT_EQ prints "(no
// stream)" rather than crashing the test run.
std::string EncoderName(const TOutputStream* stream) {
    if (stream == nullptr)
        return "(no stream)";
    // Prefers the encoder already picked for the stream. Otherwise it asks the library, through
    // the lav entry point, for its default encoder for the context's codec id. That is how a
    // stream whose encoder is not yet set still reports a name.
    const AVCodec* codec = stream->Encoder != nullptr
                               ? stream->Encoder
                               : lav::avcodec_find_encoder(stream->Enc->codec_id);
    // "(none)" separates a stream whose codec id has no known encoder from a missing stream.
    return codec != nullptr ? codec->name : "(none)";
}

// av_dict_get with flags 0 matches the whole key. A null dictionary or an absent key both end in
// the empty string, which the language checks rely on for "no language".
std::string MetadataOf(AVDictionary* dict, const char* key) {
    const AVDictionaryEntry* entry = lav::av_dict_get(dict, key, nullptr, 0);
    return entry != nullptr ? entry->value : "";
}

// Reads an integer private option of the muxer (such as muxrate or preload) from the format
// context's private data. The start value of -1 keeps an unread value from matching a positive
// expectation, since the call's status is not checked.
int64_t PrivateInt(const TOutputFile& output, const char* name) {
    int64_t value = -1;
    lav::av_opt_get_int(output.Context->priv_data, name, 0, &value);
    return value;
}

} // namespace

// Each test gets a fresh temp folder, a one-second H.264/AAC MP4 clip and its own engine, so tasks
// and output names never carry over between tests.
class OutputTest : public ::testing::Test {
protected:
    // The libraries must be loaded before the clip is made or any task is added, since both go
    // through them.
    void SetUp() override {
        LoadLibrariesOrDie();
        clip_ = dir_.File("clip.mp4");
        MakeTestMedia(clip_, H264AacMp4(1.0));
    }

    // Writes generated media under the temp folder and returns its full path, for tests that need
    // inputs other than the default clip.
    std::string Make(const std::string& name, const TestMediaSpec& spec) {
        const std::string path = dir_.File(name);
        MakeTestMedia(path, spec);
        return path;
    }

    // A failed add is recorded through EXPECT with the engine's last error text, and the index is
    // returned either way.
    int AddClip() {
        const int index = engine_.AddTask(clip_);
        EXPECT_GE(index, 0) << engine_.LastErrorText();
        return index;
    }

    // A queued task holds no output: its outputs are made when its run
    // starts. The task as its run builds it, before the conversion.
    TFFmpeg& Built(int task) {
        // Runs the same opening step a run performs, so the checks see the encoder and muxer
        // contexts a conversion would use, without converting anything.
        engine_.Task(task)->OpenFilesForRun();
        return *engine_.Task(task);
    }

    // Declared before engine_, so the folder exists for the engine's whole life.
    TempDir dir_;
    std::string clip_;
    TFFmpegVCL engine_;
};

// Each case adds its own task and writes to a numbered AVI, so the stream set depends only on the
// input and the option text. "vn=1" drops video, "an" with no value drops audio, and "vn=0" keeps
// video.
TEST_F(OutputTest, StreamKindsFollowInputFormatAndDisabling) {
    const std::string wav = Make("tone.wav", PcmWav(1.0));
    struct Case {
        std::string input;
        std::string extra;
        bool video, audio;
    };
    const Case cases[] = {
        {wav, "", false, true}, // the AVI default video codec, but no video input
        {clip_, "", true, true},    {clip_, "vn=1", false, true},
        {clip_, "an", true, false}, {clip_, "vn=0", true, true},
    };
    // Numbers the outputs kinds0.avi to kinds4.avi so that no two cases share a file name.
    int n = 0;
    for (const Case& c : cases) {
        const int task = engine_.AddTask(c.input);
        ASSERT_GE(task, 0) << engine_.LastErrorText();
        TOutputOptions options;
        options.ExtraOptions = c.extra;
        ASSERT_TRUE(engine_.SetOutputFile(task, dir_.File("kinds" + std::to_string(n++) + ".avi"),
                                          &options))
            << engine_.LastErrorText();
        // The first output of the freshly built task, the one SetOutputFile just added.
        const TOutputFile& output = Built(task).Output(0);
        EXPECT_EQ(StreamOf(output, AVMEDIA_TYPE_VIDEO) != nullptr, c.video) << c.extra;
        EXPECT_EQ(StreamOf(output, AVMEDIA_TYPE_AUDIO) != nullptr, c.audio) << c.extra;
        // No case yields a subtitle stream: neither input gives one to map.
        EXPECT_EQ(StreamOf(output, AVMEDIA_TYPE_SUBTITLE), nullptr);
    }
}

// Two outputs on one task: the first asks to copy audio, the second to encode it as mp2. The check
// is that the copy choice stays with the first output and does not reach the second.
TEST_F(OutputTest, StreamCopyIsConsumedByTheFirstOutput) {
    const int task = AddClip();
    TOutputOptions first;
    first.AudioCodecName = "copy";
    ASSERT_TRUE(engine_.SetOutputFile(task, dir_.File("copy.mkv"), &first))
        << engine_.LastErrorText();
    TOutputOptions second;
    second.AudioCodecName = "mp2";
    ASSERT_TRUE(engine_.SetOutputFile(task, dir_.File("mp2.mkv"), &second))
        << engine_.LastErrorText();
    // Outputs keep the order they were added in, so index 0 is copy.mkv and index 1 is mp2.mkv.
    EXPECT_TRUE(StreamOf(Built(task).Output(0), AVMEDIA_TYPE_AUDIO)->StreamCopy);
    const TOutputStream* encoded = StreamOf(Built(task).Output(1), AVMEDIA_TYPE_AUDIO);
    EXPECT_FALSE(encoded->StreamCopy);
    EXPECT_EQ(EncoderName(encoded), "mp2");
}

// mpeg1video accepts only a fixed list of frame rates. An unlisted rate is moved to the closest
// one unless force_fps is set, in which case the requested rate is kept.
TEST_F(OutputTest, NearestFrameRateUnlessForced) {
    struct Case {
        const char* rate;
        const char* extra;
        AVRational expected;
    };
    const Case cases[] = {
        {"30000/1001", "", {30000, 1001}}, // listed by mpeg1video
        {"27", "", {25, 1}},               // nearest listed
        {"27", "force_fps=1", {27, 1}},
    };
    int n = 0;
    // A fresh task for each case, so one case's rate cannot affect the next.
    for (const Case& c : cases) {
        const int task = AddClip();
        TOutputOptions options;
        options.VideoCodecName = "mpeg1video";
        options.FrameRate = c.rate;
        options.ExtraOptions = c.extra;
        ASSERT_TRUE(
            engine_.SetOutputFile(task, dir_.File("rate" + std::to_string(n++) + ".mpg"), &options))
            << engine_.LastErrorText();
        const AVCodecContext* enc = StreamOf(Built(task).Output(0), AVMEDIA_TYPE_VIDEO)->Enc;
        // The encoder time base is the inverse of the frame rate, hence num is compared with den.
        // For example, 30000/1001 fps gives a time base of 1001/30000, and a forced 27 fps gives
        // 1/27.
        EXPECT_EQ(enc->time_base.num, c.expected.den) << c.rate << " " << c.extra;
        EXPECT_EQ(enc->time_base.den, c.expected.num) << c.rate << " " << c.extra;
    }
}

// 44100 is not among the rates libopus accepts, so the closest supported one, 48000, is taken and
// a warning is logged. LogCapture collects the log lines for the check below.
TEST_F(OutputTest, NearestSampleRateWarns) {
    LogCapture log;
    const int task = AddClip();
    TOutputOptions options;
    options.AudioCodecName = "libopus"; // 48000, 24000, 16000, 12000, 8000
    options.AudioSampleRate = 44100;
    ASSERT_TRUE(engine_.SetOutputFile(task, dir_.File("opus.mkv"), &options))
        << engine_.LastErrorText();
    const AVCodecContext* enc = StreamOf(Built(task).Output(0), AVMEDIA_TYPE_AUDIO)->Enc;
    EXPECT_EQ(enc->sample_rate, 48000);
    // For audio the time base is one over the sample rate, so its denominator follows the adjusted
    // rate rather than the requested 44100.
    EXPECT_EQ(enc->time_base.den, 48000);
    EXPECT_TRUE(log.Contains("Requested sampling rate unsupported using closest supported (48000)",
                             llWarning));
}

// rc_override takes start,end,q groups separated by '/'. A positive q is a fixed qscale with
// quality factor 1.0. A negative q is a percentage that sets the quality factor with qscale 0. So
// 20 gives qscale 20 and factor 1.0, while -50 gives qscale 0 and factor 0.5.
TEST_F(OutputTest, RateControlOverrideGroups) {
    const int task = AddClip();
    TOutputOptions options;
    options.ExtraOptions = "rc_override=0,100,20/101,200,-50";
    ASSERT_TRUE(engine_.SetOutputFile(task, dir_.File("rc.avi"), &options))
        << engine_.LastErrorText();
    const AVCodecContext* enc = StreamOf(Built(task).Output(0), AVMEDIA_TYPE_VIDEO)->Enc;
    ASSERT_EQ(enc->rc_override_count, 2);
    EXPECT_EQ(enc->rc_override[0].end_frame, 100);
    EXPECT_EQ(enc->rc_override[0].qscale, 20);
    EXPECT_FLOAT_EQ(enc->rc_override[0].quality_factor, 1.0f);
    EXPECT_EQ(enc->rc_override[1].start_frame, 101);
    EXPECT_EQ(enc->rc_override[1].qscale, 0);
    EXPECT_FLOAT_EQ(enc->rc_override[1].quality_factor, 0.5f);

    // A group with only two numbers fails to parse. The message carries the stream-creation
    // prefix, which shows the error comes from building the video stream.
    const int bad = AddClip();
    options.ExtraOptions = "rc_override=0,100";
    EXPECT_FALSE(engine_.SetOutputFile(bad, dir_.File("rcbad.avi"), &options));
    EXPECT_EQ(engine_.LastErrorText(), "new_video_stream fail: error parsing rc_override");
}

// All failures are tried on one task. Each must return false, set the exact message and add
// nothing, so the task still takes a good output at the end.
TEST_F(OutputTest, OutputFailuresLeaveTheirMessages) {
    const int task = AddClip();
    struct Case {
        std::string file;
        std::string extra;
        std::string message;
    };
    const Case cases[] = {
        {dir_.File("out.nosuchext"), "",
         "Unable to find a suitable output format for '" + dir_.File("out.nosuchext") + "'"},
        {dir_.File("out.avi"), "f=nosuchformat",
         "Requested output format 'nosuchformat' is not a suitable output format"},
        {dir_.File("chunk.chk"), "f=webm_chunk",
         dir_.File("chunk.chk") + ": Number syntax expected in filename"},
        {dir_.File("nodir/out.avi"), "",
         dir_.File("nodir/out.avi") + ": No such file or directory"},
        // The option text's codec reaches the stream through the defaults list.
        {dir_.File("out.avi"), "vcodec=nosuchcodec",
         "new_video_stream fail: Unknown encoder 'nosuchcodec'"},
    };
    for (const Case& c : cases) {
        TOutputOptions options;
        options.ExtraOptions = c.extra;
        EXPECT_FALSE(engine_.SetOutputFile(task, c.file, &options)) << c.file;
        EXPECT_EQ(engine_.LastErrorText(), c.message);
    }
    // Naming an unknown codec through the field gives the same message as naming it in the option
    // text.
    TOutputOptions named;
    named.VideoCodecName = "nosuchcodec";
    EXPECT_FALSE(engine_.SetOutputFile(task, dir_.File("named.avi"), &named));
    EXPECT_EQ(engine_.LastErrorText(), "new_video_stream fail: Unknown encoder 'nosuchcodec'");
    // None of the six failed calls left an output entry behind.
    EXPECT_EQ(engine_.Task(task)->OutputCount(), 0); // failed outputs leave no entry
    EXPECT_TRUE(engine_.SetOutputFile(task, dir_.File("good.avi"))) << engine_.LastErrorText();
}

// Twenty outputs are accepted on one task. The next one is refused with a message that names the
// limit.
TEST_F(OutputTest, TwentyFirstOutputIsRefused) {
    const int task = AddClip();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(engine_.SetOutputFile(task, dir_.File("out" + std::to_string(i) + ".wav")))
            << engine_.LastErrorText();
    EXPECT_FALSE(engine_.SetOutputFile(task, dir_.File("out20.wav")));
    EXPECT_EQ(engine_.LastErrorText(), "max output files 20 reached");
}

// The default video and audio streams plus 18 "newaudio" lines make exactly 20 streams in one
// output.
TEST_F(OutputTest, AnOutputHoldsAtMostTwentyStreams) {
    const int task = AddClip();
    TOutputOptions options;
    for (int i = 0; i < 18; ++i)
        options.ExtraOptions += "newaudio\n"; // with video and audio: 20 streams
    ASSERT_TRUE(engine_.SetOutputFile(task, dir_.File("full.mkv"), &options))
        << engine_.LastErrorText();
    EXPECT_EQ(Built(task).Output(0).Streams.size(), 20u);

    // options is reused, so the added line makes 19 "newaudio" lines, or 21 streams, and the new
    // task must refuse it.
    const int over = AddClip();
    options.ExtraOptions += "newaudio\n";
    EXPECT_FALSE(engine_.SetOutputFile(over, dir_.File("over.mkv"), &options));
    EXPECT_EQ(engine_.LastErrorText(), "An output file cannot hold more than 20 streams");
}

// Three inputs of 1, 2 and 3 seconds are joined into one output. The opening call returns 3 slots
// that all point to the same output object, and the total length is the sum of the inputs,
// 6,000,000 µs, within 0.2 s.
TEST_F(OutputTest, JoinSumsTheInputsAndHoldsTheOutputOncePerInput) {
    auto task = PreparedTask();
    for (double seconds : {1.0, 2.0, 3.0}) {
        // int(seconds) names the parts part1.mp4, part2.mp4 and part3.mp4.
        const std::string file =
            Make("part" + std::to_string(int(seconds)) + ".mp4", H264AacMp4(seconds));
        ASSERT_TRUE(task->OpenInputFile(file)) << task->LastErrorText();
    }
    ASSERT_EQ(task->OpenOutputFile(dir_.File("joined.avi"), true), 3) << task->LastErrorText();
    EXPECT_TRUE(task->Joining());
    EXPECT_EQ(&task->Output(0), &task->Output(2));
    EXPECT_NEAR(task->TotalLengthUs(), 6000000, 200000);
    // While joining, a task takes no second output: the call returns -1 with the message below.
    EXPECT_EQ(task->OpenOutputFile(dir_.File("second.avi"), false), -1);
    EXPECT_EQ(task->LastErrorText(), "Cannot join more than one output file.");
}

// The field picks mp2 as the audio default, "streamid=1:301" gives output stream 1 the id 301, the
// two "newaudio" lines add two more audio streams, and "alang" sets a language.
TEST_F(OutputTest, ExtraStreamsTakeTheirOwnCodecs) {
    const int task = AddClip();
    TOutputOptions options;
    options.AudioCodecName = "mp2";
    options.ExtraOptions = "streamid=1:301\nnewaudio=\nacodec=ac3\nnewaudio\nalang=ger";
    ASSERT_TRUE(engine_.SetOutputFile(task, dir_.File("multi.mkv"), &options))
        << engine_.LastErrorText();
    const TOutputFile& output = Built(task).Output(0);
    // Four streams: the default video and audio, plus one for each "newaudio".
    ASSERT_EQ(output.Streams.size(), 4u);
    EXPECT_EQ(EncoderName(StreamOf(output, AVMEDIA_TYPE_AUDIO, 0)), "mp2");
    // The id is applied to stream index 1, the first audio stream.
    EXPECT_EQ(output.Streams[1]->Stream->id, 301);
    // The first "newaudio" takes the "acodec" line of the text (the field
    // already gave the default); the second finds none left and takes the default.
    EXPECT_EQ(EncoderName(StreamOf(output, AVMEDIA_TYPE_AUDIO, 1)), "ac3");
    EXPECT_EQ(EncoderName(StreamOf(output, AVMEDIA_TYPE_AUDIO, 2)), "mp2");
    EXPECT_EQ(output.Streams[2]->Stream->id, 0); // the id map was cleared with the file
    // The language is consumed by the first audio stream.
    EXPECT_EQ(MetadataOf(output.Streams[1]->Stream->metadata, "language"), "ger");
    // The last added audio stream gets no language, because the single "alang" was already used.
    EXPECT_EQ(MetadataOf(output.Streams[3]->Stream->metadata, "language"), "");
}

// Every field of the output options reaches the setting or library option it stands for.
TEST_F(OutputTest, EveryOutputFieldReachesItsSetting) {
    // One preset file serves three cases: the audio preset takes "ab", the video preset "bf" and
    // the subtitle preset "scodec".
    const std::string presetFile = dir_.File("p.ffpreset");
    WriteFile(presetFile, "ab=96000\nbf=2\nscodec=ass\n");
    // A 24-frame-per-second input, used only by the cases marked filmInput, which are the
    // fallback-norm cases.
    const std::string film = Make("film.mp4", [] {
        TestMediaSpec spec = H264AacMp4(1.0);
        spec.frameRateNum = 24;
        return spec;
    }());
    // tzset makes the new TZ take effect for the local-time conversion the engine does on the
    // metadata timestamp.
    setenv("TZ", "CET-1", 1); // one hour east of UTC, no daylight saving
    tzset();
    // 2009-02-14 00:31:30 local = 2009-02-13 23:31:30 UTC, as days since 1899-12-30.
    const double localDays = (1234567890.0 + 3600.0) / 86400.0 + 25569.0;

    using Set = std::function<void(TOutputOptions&)>;
    using Check = std::function<void(TFFmpeg&, const TOutputFile&)>;
    // Shorthands for the first video and the first audio stream of an output, so each check stays
    // on one line.
    const auto video = [](const TOutputFile& o) { return StreamOf(o, AVMEDIA_TYPE_VIDEO); };
    const auto audio = [](const TOutputFile& o) { return StreamOf(o, AVMEDIA_TYPE_AUDIO); };
    // field labels the failure trace, file's extension picks the container, set fills in the
    // options, check inspects the built task and its first output, and filmInput switches to the
    // 24 fps input.
    struct Case {
        const char* field;
        const char* file;
        Set set;
        Check check;
        bool filmInput = false;
    };
    const std::vector<Case> cases = {
        {"FormatName", "a.xyz", [](auto& o) { o.FormatName = "mov"; },
         [](auto&, auto& f) { EXPECT_STREQ(f.Context->oformat->name, "mov"); }},
        {"PacketSize", "a.mpg", [](auto& o) { o.PacketSize = 2324; },
         [](auto&, auto& f) { EXPECT_EQ(f.Context->packet_size, 2324u); }},
        {"MuxRate", "a.mpg", [](auto& o) { o.MuxRate = 1411200; },
         [](auto&, auto& f) { EXPECT_EQ(PrivateInt(f, "muxrate"), 1411200); }},
        {"MuxDelay", "a.avi", [](auto& o) { o.MuxDelay = 0.5f; },
         [](auto&, auto& f) { EXPECT_EQ(f.Context->max_delay, 500000); }},
        {"MuxPreload", "a.mpg", [](auto& o) { o.MuxPreload = 0.25f; },
         [](auto&, auto& f) { EXPECT_EQ(PrivateInt(f, "preload"), 250000); }},
        {"AudioCodecName", "a.avi", [](auto& o) { o.AudioCodecName = "mp2"; },
         [&](auto&, auto& f) { EXPECT_EQ(EncoderName(audio(f)), "mp2"); }},
        {"AudioPresetName", "a.avi", [&](auto& o) { o.AudioPresetName = presetFile; },
         [&](auto&, auto& f) { EXPECT_EQ(audio(f)->Enc->bit_rate, 96000); }},
        {"AudioDisabled", "a.avi", [](auto& o) { o.AudioDisabled = true; },
         [&](auto&, auto& f) { EXPECT_EQ(audio(f), nullptr); }},
        {"AudioVolume", "a.avi", [](auto& o) { o.AudioVolume = 512; },
         [](TFFmpeg& t, auto&) { EXPECT_EQ(t.Settings().AudioVolume, 512); }},
        {"AudioChannels", "a.avi", [](auto& o) { o.AudioChannels = 1; },
         [&](auto&, auto& f) { EXPECT_EQ(audio(f)->Enc->ch_layout.nb_channels, 1); }},
        {"AudioSampleRate", "a.avi", [](auto& o) { o.AudioSampleRate = 22050; },
         [&](auto&, auto& f) { EXPECT_EQ(audio(f)->Enc->sample_rate, 22050); }},
        {"AudioBitRate", "a.avi", [](auto& o) { o.AudioBitRate = 64000; },
         [&](auto&, auto& f) { EXPECT_EQ(audio(f)->Enc->bit_rate, 64000); }},
        {"AudioBitRateTolerance", "a.avi", [](auto& o) { o.AudioBitRateTolerance = 5000; },
         [&](auto&, auto& f) { EXPECT_EQ(audio(f)->Enc->bit_rate_tolerance, 5000); }},
        {"AudioLanguage", "a.mkv", [](auto& o) { o.AudioLanguage = "ger"; },
         [&](auto&, auto& f) {
             // Language is written as stream metadata, which the Matroska cases read back.
             EXPECT_EQ(MetadataOf(audio(f)->Stream->metadata, "language"), "ger");
         }},
        {"AudioSyncMethod", "a.avi", [](auto& o) { o.AudioSyncMethod = 1; },
         [](TFFmpeg& t, auto&) { EXPECT_EQ(t.Settings().AudioSyncMethod, 1); }},
        {"AudioTag", "a.avi", [](auto& o) { o.AudioTag = "abcd"; },
         [&](auto&, auto& f) { EXPECT_EQ(audio(f)->Enc->codec_tag, MKTAG('a', 'b', 'c', 'd')); }},
        {"VideoCodecName", "a.avi", [](auto& o) { o.VideoCodecName = "mjpeg"; },
         [&](auto&, auto& f) { EXPECT_EQ(EncoderName(video(f)), "mjpeg"); }},
        {"VideoPresetName", "a.avi", [&](auto& o) { o.VideoPresetName = presetFile; },
         [&](auto&, auto& f) { EXPECT_EQ(video(f)->Enc->max_b_frames, 2); }},
        {"VideoDisabled", "a.avi", [](auto& o) { o.VideoDisabled = true; },
         [&](auto&, auto& f) { EXPECT_EQ(video(f), nullptr); }},
        {"FrameRate", "a.avi", [](auto& o) { o.FrameRate = "15"; },
         [&](auto&, auto& f) { EXPECT_EQ(video(f)->Enc->time_base.den, 15); }},
        {"FrameSize", "a.avi", [](auto& o) { o.FrameSize = "160x120"; },
         [&](auto&, auto& f) {
             // The frame size is applied directly to the encoder's width and height.
             EXPECT_EQ(video(f)->Enc->width, 160);
             EXPECT_EQ(video(f)->Enc->height, 120);
         }},
        {"AspectRatio", "a.avi", [](auto& o) { o.AspectRatio = "16:9"; },
         [&](auto&, auto& f) {
             // The 320x240 input is 4:3, so a 16:9 display needs a sample aspect of
             // (16×240):(9×320) = 3840:2880 = 4:3.
             EXPECT_EQ(video(f)->Enc->sample_aspect_ratio.num, 4);
             EXPECT_EQ(video(f)->Enc->sample_aspect_ratio.den, 3);
         }},
        {"CropTop", "a.avi", [](auto& o) { o.CropTop = 8; },
         [&](TFFmpeg& t, auto& f) {
             // Crop values are kept in the task settings and taken off the encoder size: 240 - 8 =
             // 232 lines.
             EXPECT_EQ(t.Settings().CropTop, 8);
             EXPECT_EQ(video(f)->Enc->height, 232);
         }},
        {"CropBottom", "a.avi", [](auto& o) { o.CropBottom = 8; },
         [&](TFFmpeg& t, auto& f) {
             // Bottom crop takes off the same 8 lines as the top crop: 240 - 8 = 232.
             EXPECT_EQ(t.Settings().CropBottom, 8);
             EXPECT_EQ(video(f)->Enc->height, 232);
         }},
        {"CropLeft", "a.avi", [](auto& o) { o.CropLeft = 16; },
         [&](TFFmpeg& t, auto& f) {
             // Left crop takes columns off the width: 320 - 16 = 304.
             EXPECT_EQ(t.Settings().CropLeft, 16);
             EXPECT_EQ(video(f)->Enc->width, 304);
         }},
        {"CropRight", "a.avi", [](auto& o) { o.CropRight = 16; },
         [&](TFFmpeg& t, auto& f) {
             // Right crop likewise leaves 320 - 16 = 304 columns.
             EXPECT_EQ(t.Settings().CropRight, 16);
             EXPECT_EQ(video(f)->Enc->width, 304);
         }},
        {"GopSize", "a.avi", [](auto& o) { o.GopSize = 30; },
         [&](auto&, auto& f) { EXPECT_EQ(video(f)->Enc->gop_size, 30); }},
        {"VideoBitRate", "a.avi", [](auto& o) { o.VideoBitRate = 300000; },
         [&](auto&, auto& f) { EXPECT_EQ(video(f)->Enc->bit_rate, 300000); }},
        {"MaxRate", "a.avi", [](auto& o) { o.MaxRate = 400000; },
         [&](auto&, auto& f) { EXPECT_EQ(video(f)->Enc->rc_max_rate, 400000); }},
        {"MinRate", "a.avi", [](auto& o) { o.MinRate = 100000; },
         [&](auto&, auto& f) { EXPECT_EQ(video(f)->Enc->rc_min_rate, 100000); }},
        {"VideoBitRateTolerance", "a.avi", [](auto& o) { o.VideoBitRateTolerance = 7000; },
         [&](auto&, auto& f) { EXPECT_EQ(video(f)->Enc->bit_rate_tolerance, 7000); }},
        {"BufferSize", "a.avi", [](auto& o) { o.BufferSize = 800000; },
         [&](auto&, auto& f) {
             // The initial buffer occupancy is set to three quarters of the buffer size: 800000 ×
             // 3 / 4 = 600000.
             EXPECT_EQ(video(f)->Enc->rc_buffer_size, 800000);
             EXPECT_EQ(video(f)->Enc->rc_initial_buffer_occupancy, 600000);
         }},
        {"VideoSyncMethod", "a.avi", [](auto& o) { o.VideoSyncMethod = 2; },
         [](TFFmpeg& t, auto&) { EXPECT_EQ(t.Settings().VideoSyncMethod, 2); }},
        {"VideoTag", "a.avi", [](auto& o) { o.VideoTag = "XVID"; },
         [&](auto&, auto& f) { EXPECT_EQ(video(f)->Enc->codec_tag, MKTAG('X', 'V', 'I', 'D')); }},
        {"VideoFilters", "a.avi", [](auto& o) { o.VideoFilters = "hflip,negate"; },
         [](TFFmpeg& t, auto&) {
             // A filter chain is stored in the settings and also turns on the filter path.
             EXPECT_EQ(t.Settings().VideoFilters, "hflip,negate");
             EXPECT_TRUE(t.UsingFilters());
         }},
        {"VideoLanguage", "a.mkv", [](auto& o) { o.VideoLanguage = "fre"; },
         [&](auto&, auto& f) {
             // Video language is written as stream metadata, just like audio.
             EXPECT_EQ(MetadataOf(video(f)->Stream->metadata, "language"), "fre");
         }},
        {"SubtitleCodecName", "a.mkv", [](auto& o) { o.SubtitleCodecName = "ass"; },
         [](TFFmpeg& t, auto&) { EXPECT_EQ(t.Settings().SubtitleCodecName, "ass"); }},
        {"SubtitlePresetName", "a.mkv", [&](auto& o) { o.SubtitlePresetName = presetFile; },
         [](TFFmpeg& t, auto&) { EXPECT_EQ(t.Settings().SubtitleCodecName, "ass"); }},
        {"SubtitleDisabled", "a.mkv", [](auto& o) { o.SubtitleDisabled = true; },
         [](TFFmpeg& t, auto&) { EXPECT_TRUE(t.Settings().SubtitleDisabled); }},
        {"SubtitleLanguage", "a.mkv", [](auto& o) { o.SubtitleLanguage = "ita"; },
         [](TFFmpeg& t, auto&) { EXPECT_EQ(t.Settings().SubtitleLanguage, "ita"); }},
        {"InputSync", "a.avi", [](auto& o) { o.InputSync = true; },
         [](TFFmpeg& t, auto&) { EXPECT_TRUE(t.Settings().InputSync); }},
        {"CopyTimestamps", "a.avi", [](auto& o) { o.CopyTimestamps = true; },
         [](TFFmpeg& t, auto&) { EXPECT_TRUE(t.Settings().CopyTimestamps); }},
        {"StartTime", "a.avi", [](auto& o) { o.StartTime = 500000; },
         [](TFFmpeg& t, auto&) { EXPECT_EQ(t.Settings().StartTimeUs, 500000); }},
        {"Duration", "a.avi", [](auto& o) { o.Duration = 30000000; },
         [](TFFmpeg& t, auto&) {
             // A duration longer than the one-second clip still sets the total length, which shows
             // the total follows the recording time and not the input length.
             EXPECT_EQ(t.Settings().RecordingTimeUs, 30000000);
             EXPECT_EQ(t.TotalLengthUs(), 30000000);
         }},
        {"Metadata", "a.mkv",
         [&](auto& o) {
             // Timestamp is in days since 1899-12-30, in local time. The engine must turn it into
             // UTC for creation_time.
             o.Metadata.Timestamp = localDays;
             o.Metadata.Year = 2009;
             o.Metadata.Track = 3;
             o.Metadata.Title = "T";
             o.Metadata.Author = "A";
             o.Metadata.Copyright = "C";
             o.Metadata.Comment = "N";
             o.Metadata.Album = "L";
             o.Metadata.Genre = "G";
         },
         [](auto&, auto& f) {
             // The six text fields are joined so that one comparison checks them all, each with
             // its own letter.
             AVDictionary* m = f.Context->metadata;
             EXPECT_EQ(MetadataOf(m, "creation_time"), "2009-02-13T23:31:30.000000Z");
             EXPECT_EQ(MetadataOf(m, "year"), "2009");
             EXPECT_EQ(MetadataOf(m, "track"), "3");
             // Any field that is missing or swapped changes the joined string "TACNLG".
             EXPECT_EQ(MetadataOf(m, "title") + MetadataOf(m, "author") +
                           MetadataOf(m, "copyright") + MetadataOf(m, "comment") +
                           MetadataOf(m, "album") + MetadataOf(m, "genre"),
                       "TACNLG");
         }},
        {"TargetKind", "a.mpg", [](auto& o) { o.TargetKind = 3; },
         [&](auto&, auto& f) {
             // Target kind 3 is expected to set the encoder, the frame height and the muxer
             // together.
             EXPECT_EQ(EncoderName(video(f)), "mpeg2video");
             EXPECT_EQ(video(f)->Enc->height, 576);
             EXPECT_STREQ(f.Context->oformat->name, "dvd");
         }},
        {"TargetNorm", "a.mpg",
         [](auto& o) {
             // Kind 2 with norm 2 is expected to give the svcd muxer at 480 lines.
             o.TargetKind = 2;
             o.TargetNorm = 2;
         },
         [&](auto&, auto& f) {
             // The explicit norm decides the height here, with no fallback involved.
             EXPECT_EQ(video(f)->Enc->height, 480);
             EXPECT_STREQ(f.Context->oformat->name, "svcd");
         }},
        {"TargetFallbackNorm", "a.mpg",
         [](auto& o) {
             // With the 24 fps input, the fallback norm decides the height: norm 2 gives 240 lines
             // here.
             o.TargetKind = 1;
             o.TargetFallbackNorm = 2;
         },
         [&](auto&, auto& f) { EXPECT_EQ(video(f)->Enc->height, 240); }, true},
        {"TargetFallbackNorm", "a.mpg",
         [](auto& o) {
             // The same input with fallback norm 1 gives 288 lines, so the two cases differ only
             // by the fallback.
             o.TargetKind = 1;
             o.TargetFallbackNorm = 1;
         },
         [&](auto&, auto& f) { EXPECT_EQ(video(f)->Enc->height, 288); }, true},
        {"CustomHook", "a.avi", [](auto& o) { o.CustomHook = true; },
         [](TFFmpeg& t, auto&) { EXPECT_TRUE(static_cast<bool>(t.OnCustomHook)); }},
        {"JoinInputs", "a.avi", [](auto& o) { o.JoinInputs = true; },
         [](TFFmpeg& t, auto&) {
             // Asking to join with only one input neither joins nor adds extra output slots.
             EXPECT_FALSE(t.Joining());
             EXPECT_EQ(t.OutputCount(), 1);
         }},
        {"ExtraOptions", "a.avi", [](auto& o) { o.ExtraOptions = "g=7<CRLF>newvideo"; },
         [&](auto&, auto& f) {
             // The literal "<CRLF>" token splits the text into two options: "g=7" sets the GOP
             // size and "newvideo" adds a second video stream.
             EXPECT_EQ(video(f)->Enc->gop_size, 7);
             EXPECT_NE(StreamOf(f, AVMEDIA_TYPE_VIDEO, 1), nullptr);
         }},
    };
    // n numbers a fresh folder for each case, so cases that share a file name such as a.avi never
    // collide.
    int n = 0;
    for (const Case& c : cases) {
        // Failures inside the shared check lambdas are labelled with the field under test.
        SCOPED_TRACE(c.field);
        const int task = engine_.AddTask(c.filmInput ? film : clip_);
        ASSERT_GE(task, 0) << engine_.LastErrorText();
        TOutputOptions options;
        c.set(options);
        const std::string folder = dir_.File(std::to_string(n++));
        // mkdir must succeed, which shows the folder is new and empty for this case.
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(engine_.SetOutputFile(task, folder + "/" + c.file, &options))
            << engine_.LastErrorText();
        // The built task and its first output are passed together, so a check can read settings or
        // contexts.
        c.check(Built(task), Built(task).Output(0));
    }
    // FileName: an empty record name is filled in from the argument.
    const int task = engine_.AddTask(clip_);
    // Default options, whose FileName starts empty.
    TOutputOptions options;
    ASSERT_TRUE(engine_.SetOutputFile(task, dir_.File("named.avi"), &options));
    // The stored record's FileName is filled in with the path passed to SetOutputFile.
    EXPECT_EQ(engine_.Task(task)->OutputOptions(0).FileName, dir_.File("named.avi"));
}

// With no options record, the output takes the task's own settings: mpeg4 video at the input width
// of 320, and 44100 Hz audio.
TEST_F(OutputTest, OutputWithoutOptionsUsesTheTaskSettings) {
    const int task = AddClip();
    ASSERT_TRUE(engine_.SetOutputFile(task, dir_.File("plain.avi"))) << engine_.LastErrorText();
    const TOutputFile& output = Built(task).Output(0);
    EXPECT_EQ(EncoderName(StreamOf(output, AVMEDIA_TYPE_VIDEO)), "mpeg4");
    EXPECT_EQ(StreamOf(output, AVMEDIA_TYPE_VIDEO)->Enc->width, 320);
    EXPECT_EQ(StreamOf(output, AVMEDIA_TYPE_AUDIO)->Enc->sample_rate, 44100);
}

// "vglobal" bit 1 asks for global headers, bit 2 for local ones, 0 follows the
// container; audio follows the container. The template keeps the flags too.
TEST_F(OutputTest, HeaderFlagsFollowVglobalAndTheContainer) {
    // Each case gives the container (by extension), the vglobal text and the flags expected on the
    // video and audio encoders.
    struct Case {
        const char* file;
        const char* extra;
        bool videoGlobal, videoLocal, audioGlobal;
    };
    // mp4 asks for global headers on both streams and avi on neither. vglobal=2 on mp4 gives local
    // video headers, while audio still follows the container. vglobal=3 sets both video flags.
    const Case cases[] = {
        {"a.mp4", "", true, false, true},           {"b.avi", "", false, false, false},
        {"c.avi", "vglobal=1", true, false, false}, {"d.mp4", "vglobal=2", false, true, true},
        {"e.avi", "vglobal=3", true, true, false},
    };
    // A fresh task for each case, so flags from one container do not carry over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int task = AddClip();
        TOutputOptions options;
        options.ExtraOptions = c.extra;
        ASSERT_TRUE(engine_.SetOutputFile(task, dir_.File(c.file), &options))
            << engine_.LastErrorText();
        TFFmpeg& built = Built(task);
        const TOutputFile& output = built.Output(0);
        const AVCodecContext* video = StreamOf(output, AVMEDIA_TYPE_VIDEO)->Enc;
        const AVCodecContext* audio = StreamOf(output, AVMEDIA_TYPE_AUDIO)->Enc;
        EXPECT_EQ((video->flags & AV_CODEC_FLAG_GLOBAL_HEADER) != 0, c.videoGlobal);
        EXPECT_EQ((video->flags2 & AV_CODEC_FLAG2_LOCAL_HEADER) != 0, c.videoLocal);
        EXPECT_EQ((audio->flags & AV_CODEC_FLAG_GLOBAL_HEADER) != 0, c.audioGlobal);
        // The video option template in OptionContexts must carry the same global-header flag as
        // the built encoder, so streams made from it later agree.
        const AVCodecContext* videoTemplate = built.OptionContexts().Codec[AVMEDIA_TYPE_VIDEO];
        EXPECT_EQ((videoTemplate->flags & AV_CODEC_FLAG_GLOBAL_HEADER) != 0, c.videoGlobal);
    }
}

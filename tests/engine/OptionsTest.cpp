// The option table: ParseOption, ApplyOptionLines and SetGenericOption.
#include <gtest/gtest.h>

#include "engine/detail/FFmpeg.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "tests/engine/EngineTestUtil.h"

using namespace kx;
using namespace kx::test;

namespace {

// Reads one integer option from the task's codec option context for the given media type. The
// lookup searches that object alone, with no child search. A failed lookup fails the test through
// the check and leaves the result at 0.
int64_t TemplateInt(const TCustomFFmpeg& task, int mediaType, const char* name) {
    int64_t value = 0;
    EXPECT_GE(lav::av_opt_get_int(task.OptionContexts().Codec[mediaType], name, 0, &value), 0);
    return value;
}

} // namespace

// Each case names an option, a refused value and the exact text it must raise. Some limits the
// cases pin down: a streamid index must be 0 to 19, so 20 fails. An aspect ratio with a zero or
// negative part is refused. qscale must lie in (0, 255], so both 0 and 256 fail.
TEST(Options, RejectedValuesRaiseTheirMessages) {
    struct Case {
        const char* name;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"threads", "2", "TODO: option - threads"},
        {"streamid", "5",
         "Invalid value \"5\" for option \"streamid\", required syntax is \"index:value\""},
        {"streamid", ":5",
         "Invalid value \":5\" for option \"streamid\", required syntax is \"index:value\""},
        {"streamid", "20:1", "Invalid stream index 20 for option \"streamid\" (0 to 19)"},
        {"metadata", "title", "Missing ="},
        {"aspect", "4:0", "Incorrect aspect ratio specification."},
        {"aspect", "wide", "Incorrect aspect ratio specification."},
        {"aspect", "-4:3", "Incorrect aspect ratio specification."},
        {"croptop", "10",
         "Vertical crop dimensions are outside the range of the original image.\n"
         "Remember to crop first and scale second."},
        {"cropleft", "10",
         "Horizontal crop dimensions are outside the range of the original "
         "image.\nRemember to crop first and scale second."},
        {"padtop", "8", "Please use vfilters=pad"},
        {"qscale", "0", "qscale must be > 0.0 and <= 255"},
        {"qscale", "256", "qscale must be > 0.0 and <= 255"},
        {"pass", "3", "pass number can be only 1 or 2"},
        {"r", "fast", "Incorrect frame rate"},
        {"s", "big", "Incorrect frame size"},
        {"pix_fmt", "nosuchformat", "Unknown pixel format requested: nosuchformat"},
        {"t", "later", "Invalid duration specification for t: later"},
        {"timestamp", "someday", "Invalid date specification for timestamp: someday"},
        {"intra_matrix", "1,2", "Syntax error in matrix \"1,2\" at coeff 1"},
        {"itsscale", "20:2", "stream index over MAX_STREAMS(20)"},
        {"target", "pal-tape", "Unknown target type"},
        {"target", "dvd", "frame_rate is invalid."},
        {"vbsf", "nosuchfilter=x", "Unknown bitstream filter nosuchfilter=x"},
        {"newaudio", "", "At least one output file must be specified"},
        {"vhook", "hook.so", "Failed to add video hook function: hook.so"},
        {"vtag", "DX5", "video tag parameter must be 4 chars"},
        {"atag", "mp4a1", "audio tag parameter must be 4 chars"},
        {"stag", "", "subtitle tag parameter must be 4 chars"},
        {"v", "loud", "'loud' is not a valid integer value"},
    };
    // A fresh prepared task for each case keeps an earlier refusal from changing the state a later
    // case starts from.
    for (const Case& c : cases) {
        auto task = PreparedTask();
        EXPECT_EQ(MessageOf([&] { task->ParseOption(c.name, c.value); }), c.message)
            << c.name << "=" << c.value;
    }
}

// Settings() is held as a const reference and read after each ParseOption, so each check sees the
// latest parse. Later values of an option replace earlier ones, as with aspect and r.
TEST(Options, SettingsTakeTheParsedValues) {
    auto task = PreparedTask();
    const TFFmpegSettings& s = task->Settings();
    // 16:9 is stored as the quotient 16 / 9 = 1.7777778.
    task->ParseOption("aspect", "16:9");
    EXPECT_FLOAT_EQ(s.FrameAspectRatio, 1.7777778f);
    task->ParseOption("aspect", "1.5");
    EXPECT_FLOAT_EQ(s.FrameAspectRatio, 1.5f);
    // Only the leading size counts: the text after "320*240" still yields 320 by 240.
    task->ParseOption("s", "320*240 (PSP所有固件版本适用)");
    EXPECT_EQ(s.FrameWidth, 320);
    EXPECT_EQ(s.FrameHeight, 240);
    task->ParseOption("s", "vga");
    EXPECT_EQ(s.FrameWidth, 640);
    task->ParseOption("r", "30000/1001");
    EXPECT_EQ(s.FrameRate.num, 30000);
    EXPECT_EQ(s.FrameRate.den, 1001);
    task->ParseOption("r", "ntsc");
    EXPECT_EQ(s.FrameRate.num, 30000);
    // The value is split at its first '=' only, so "title=a=b" gives the key "title" and the value
    // "a=b".
    task->ParseOption("metadata", "title=a=b");
    ASSERT_EQ(s.Metadata.size(), 1u);
    EXPECT_EQ(s.Metadata[0].first, "title");
    EXPECT_EQ(s.Metadata[0].second, "a=b");
    task->ParseOption("streamid", "3:77");
    EXPECT_EQ(s.StreamIdMap[3], 77);
    task->ParseOption("vtag", "DX50");
    EXPECT_EQ(s.VideoCodecTag, 0x30355844u); // 'D' in the lowest byte
    // Thirty seconds is stored in microseconds, 30 × 1,000,000. The same figure becomes the task's
    // total length.
    task->ParseOption("t", "00:00:30");
    EXPECT_EQ(s.RecordingTimeUs, 30000000);
    EXPECT_EQ(task->TotalLengthUs(), 30000000);
    task->ParseOption("ss", "1.5");
    EXPECT_EQ(s.StartTimeUs, 1500000);
    task->ParseOption("timestamp", "2009-02-13T23:31:30Z");
    EXPECT_EQ(s.RecordingTimestamp, 1234567890);
    // Nothing is read back here. The call must only not raise for stream index 1, which is below
    // the limit of 20.
    task->ParseOption("itsscale", "1:2.5");
    task->ParseOption("f", "pgmyuv");
    EXPECT_EQ(s.ForcedFormatName, "image2");
    EXPECT_TRUE(s.PgmyuvCompat);
    // A rate of 0 and a channel count of -1 are read back as 44100 and 2, not as the values given.
    task->ParseOption("ar", "0");
    EXPECT_EQ(s.AudioSampleRate, 44100);
    task->ParseOption("ac", "-1");
    EXPECT_EQ(s.AudioChannels, 2);
    task->ParseOption("vbsf", "h264_mp4toannexb");
    ASSERT_EQ(s.VideoBitstreamFilters.size(), 1u);
    EXPECT_EQ(s.VideoBitstreamFilters[0].Name, "h264_mp4toannexb");
    // A value that starts with '=' has an empty filter name, and no filter is added.
    task->ParseOption("absf", "=ignored");
    EXPECT_TRUE(s.AudioBitstreamFilters.empty());
}

// Three tables map an option name to a plain function that reads its setting back. The lambdas
// capture nothing, so they convert to function pointers.
TEST(Options, PlainOptionsStoreTheirValueInTheirOwnSetting) {
    using S = TFFmpegSettings;
    // Numbers are compared as doubles so integer and fractional settings share one loop. The "fs"
    // case, 5,000,000,000, is above 2^32, so FileSizeLimit must hold more than 32 bits to read
    // back 5e9.
    struct NumberCase {
        const char* name;
        const char* value;
        double (*read)(const S&);
        double expected;
    };
    // clang-format off
    const NumberCase numbers[] = {
        {"loop_output", "3", [](const S& s) -> double { return s.LoopOutput; }, 3},
        {"v", "2", [](const S& s) -> double { return s.Verbosity; }, 2},
        {"vsync", "2", [](const S& s) -> double { return s.VideoSyncMethod; }, 2},
        {"async", "1", [](const S& s) -> double { return s.AudioSyncMethod; }, 1},
        {"vglobal", "3", [](const S& s) -> double { return s.VideoGlobalHeader; }, 3},
        {"programid", "7", [](const S& s) -> double { return s.ProgramId; }, 7},
        {"copyinkf", "1", [](const S& s) -> double { return s.CopyInitialNonKeyframes; }, 1},
        {"vdt", "8", [](const S& s) -> double { return s.VideoDiscard; }, 8},
        {"me_threshold", "5", [](const S& s) -> double { return s.MeThreshold; }, 5},
        {"top", "1", [](const S& s) -> double { return s.TopFieldFirst; }, 1},
        {"dc", "10", [](const S& s) -> double { return s.IntraDcPrecision; }, 10},
        {"vol", "512", [](const S& s) -> double { return s.AudioVolume; }, 512},
        {"vc", "1", [](const S& s) -> double { return s.VideoChannel; }, 1},
        {"fs", "5000000000", [](const S& s) -> double { return static_cast<double>(s.FileSizeLimit); }, 5e9},
        {"vframes", "100", [](const S& s) -> double { return s.MaxFrames[fkVideo]; }, 100},
        {"aframes", "200", [](const S& s) -> double { return s.MaxFrames[fkAudio]; }, 200},
        {"dframes", "300", [](const S& s) -> double { return s.MaxFrames[fkData]; }, 300},
        {"adrift_threshold", "0.25", [](const S& s) -> double { return s.AudioDriftThreshold; }, 0.25},
        {"dts_delta_threshold", "2.5", [](const S& s) -> double { return s.DtsDeltaThreshold; }, 2.5},
        {"aq", "4", [](const S& s) -> double { return s.AudioQScale; }, 4},
        {"muxdelay", "0.25", [](const S& s) -> double { return s.MuxMaxDelay; }, 0.25},
        {"muxpreload", "0.125", [](const S& s) -> double { return s.MuxPreload; }, 0.125},
    };
    // clang-format on
    for (const NumberCase& c : numbers) {
        auto task = PreparedTask();
        task->ParseOption(c.name, c.value);
        EXPECT_DOUBLE_EQ(c.read(task->Settings()), c.expected) << c.name;
    }

    // Each flag is set with an empty value and then cleared with "0" on the same task. The second
    // check therefore shows that "0" turns off what the first call turned on.
    struct FlagCase {
        const char* name;
        bool (*read)(const S&);
    };
    const FlagCase flags[] = {
        {"dump", [](const S& s) { return s.PacketDump; }},
        {"hex", [](const S& s) { return s.HexDump; }},
        {"re", [](const S& s) { return s.RateEmulation; }},
        {"loop_input", [](const S& s) { return s.LoopInput; }},
        {"shortest", [](const S& s) { return s.Shortest; }},
        {"intra", [](const S& s) { return s.IntraOnly; }},
        {"vn", [](const S& s) { return s.VideoDisabled; }},
        {"sameq", [](const S& s) { return s.SameQuant; }},
        {"deinterlace", [](const S& s) { return s.Deinterlace; }},
        {"psnr", [](const S& s) { return s.DoPsnr; }},
        {"qphist", [](const S& s) { return s.QpHistogram; }},
        {"force_fps", [](const S& s) { return s.ForceFps; }},
        {"an", [](const S& s) { return s.AudioDisabled; }},
        {"sn", [](const S& s) { return s.SubtitleDisabled; }},
        {"isync", [](const S& s) { return s.InputSync; }},
    };
    for (const FlagCase& c : flags) {
        auto task = PreparedTask();
        task->ParseOption(c.name, ""); // an empty value means true
        EXPECT_TRUE(c.read(task->Settings())) << c.name;
        task->ParseOption(c.name, "0");
        EXPECT_FALSE(c.read(task->Settings())) << c.name;
    }

    // Text options keep their value verbatim, including leading and trailing spaces and an
    // embedded '='.
    struct TextCase {
        const char* name;
        std::string (*read)(const S&);
    };
    const TextCase texts[] = {
        {"rc_override", [](const S& s) { return s.RcOverride; }},
        {"passlogfile", [](const S& s) { return s.PassLogFileName; }},
        {"vstats_file", [](const S& s) { return s.StatsFileName; }},
        {"vlang", [](const S& s) { return s.VideoLanguage; }},
        {"alang", [](const S& s) { return s.AudioLanguage; }},
        {"slang", [](const S& s) { return s.SubtitleLanguage; }},
        {"tvstd", [](const S& s) { return s.TvStandard; }},
    };
    for (const TextCase& c : texts) {
        auto task = PreparedTask();
        task->ParseOption(c.name, " as given= ");
        EXPECT_EQ(c.read(task->Settings()), " as given= ") << c.name;
    }
    // Unlike the flags above, these two are checked only after a "0", on one shared task.
    auto task = PreparedTask();
    task->ParseOption("copyts", "0"); // these two set their flag whatever the value
    task->ParseOption("xerror", "0");
    EXPECT_TRUE(task->Settings().CopyTimestamps);
    EXPECT_TRUE(task->Settings().ExitOnError);
}

// Builds "1,2,...,64", which is exactly the 64 coefficients a matrix needs. The first and last
// entries are checked to show that the order is kept.
TEST(Options, MatrixNeedsAllSixtyFourCoefficients) {
    auto task = PreparedTask();
    std::string full = "1";
    for (int i = 2; i <= 64; ++i)
        full += "," + std::to_string(i);
    task->ParseOption("inter_matrix", full); // 63 commas
    ASSERT_EQ(task->Settings().InterMatrix.size(), 64u);
    EXPECT_EQ(task->Settings().InterMatrix[0], 1);
    EXPECT_EQ(task->Settings().InterMatrix[63], 64);

    // Cutting at the last comma drops ",64" and leaves 63 coefficients. The error names coeff 62,
    // the zero-based index of the last one found. "1,2" names coeff 1 by the same rule.
    const std::string short63 = full.substr(0, full.rfind(',')); // 62 commas
    EXPECT_EQ(MessageOf([&] { task->ParseOption("intra_matrix", short63); }),
              "Syntax error in matrix \"" + short63 + "\" at coeff 62");
}

// Without a sync part, as in "0:1", the map takes its own file and stream, 0 and 1, as its sync
// pair. In "1.2:0.0x1", '.' separates file from stream and ':' introduces the sync pair.
TEST(Options, StreamMapsReadFilesStreamsAndSyncStreams) {
    auto task = PreparedTask();
    task->ParseOption("map", "0:1");
    task->ParseOption("map", "1.2:0.0x1");
    ASSERT_EQ(task->StreamMaps().size(), 2u);
    const TStreamMap a = task->StreamMaps()[0];
    EXPECT_EQ(a.File, 0);
    EXPECT_EQ(a.Stream, 1);
    EXPECT_EQ(a.SyncFile, 0);
    EXPECT_EQ(a.SyncStream, 1);
    const TStreamMap b = task->StreamMaps()[1];
    EXPECT_EQ(b.File, 1);
    EXPECT_EQ(b.Stream, 2);
    EXPECT_EQ(b.SyncFile, 0);
    EXPECT_EQ(b.SyncStream, 1); // "0x1" is read with the base from its prefix
    // The second number of "0:1" is stored as the metadata map's In.
    task->ParseOption("map_meta_data", "0:1");
    ASSERT_EQ(task->MetaDataMaps().size(), 1u);
    EXPECT_EQ(task->MetaDataMaps()[0].In, 1);
}

// This test builds the task directly instead of calling PreparedTask, so it loads the libraries
// and prepares the task itself. With one file the limits are MaxStreams (20) stream maps and one
// metadata map. The 21st map and the second metadata map are refused.
TEST(Options, MapTablesRefuseEntriesBeyondTheirCapacity) {
    LoadLibrariesOrDie();
    TFFmpeg task(1); // one file: 20 stream maps, one metadata map
    task.PrepareTask();
    for (int i = 0; i < MaxStreams; ++i)
        task.ParseOption("map", "0:0");
    EXPECT_EQ(MessageOf([&] { task.ParseOption("map", "0:0"); }),
              "Too many stream maps (at most 20)");
    task.ParseOption("map_meta_data", "0:0");
    EXPECT_EQ(MessageOf([&] { task.ParseOption("map_meta_data", "0:0"); }),
              "Too many metadata maps (at most 1)");
}

// ApplyOptionLines reads name=value lines; a bare name or an empty value counts as set.
// AudioStreamCopy is set for acodec=copy only on the input side. The literal "<CRLF>" separates
// lines like a real line break. Volume starts at 256 unless a line sets it.
TEST(Options, LinesFollowTheirSyntaxAndSideRules) {
    struct Case {
        const char* text;
        bool forInput;
        bool audioDisabled;
        bool audioCopy;
        int volume;
    };
    const Case cases[] = {
        {"an=0", false, false, false, 256},
        {"an=", false, true, false, 256},
        {"an", false, true, false, 256},
        {"acodec=copy", false, false, false, 256}, // output side: left to the defaults list
        {"acodec=copy", true, false, true, 256},
        {"vol=512<CRLF>an=1", false, true, false, 512},
        {"  vol=384\r\nAN=1\r\n", false, true, false, 384}, // names are lower-cased
        {"VOL=128\n\nan=0", false, false, false, 128},      // an empty line is ignored
        {"vpre=nosuchpreset\nnewaudio=\nvf=hflip", false, false, false, 256}, // component's
    };
    for (const Case& c : cases) {
        auto task = PreparedTask();
        task->ApplyOptionLines(c.text, c.forInput);
        EXPECT_EQ(task->Settings().AudioDisabled, c.audioDisabled) << c.text;
        EXPECT_EQ(task->Settings().AudioStreamCopy, c.audioCopy) << c.text;
        EXPECT_EQ(task->Settings().AudioVolume, c.volume) << c.text;
        EXPECT_TRUE(task->Settings().VideoFilters.empty()) << c.text;
    }
}

// ParseOption matches "L" as given and logs that it does nothing at info level. ApplyOptionLines
// lower-cases it first, and that name is not in the table: no raise and no such log.
TEST(Options, NamesAreCaseSensitiveInParseOptionOnly) {
    LogCapture log;
    auto task = PreparedTask();
    task->ParseOption("L", "");
    EXPECT_TRUE(log.Contains("Do nothing: option - L", llInfo));
    // Through the lines "L" becomes "l", which is no option of the table.
    EXPECT_NO_THROW(task->ApplyOptionLines("L=1", false));
    EXPECT_FALSE(log.Contains("Do nothing: option - l"));
}

// "copy" sets the copy flag and stores no name. A real name is stored without clearing the flag,
// and an empty value keeps the name already stored.
TEST(Options, CodecNamesAndCopyFlags) {
    auto task = PreparedTask();
    const TFFmpegSettings& s = task->Settings();
    task->ParseOption("vcodec", "copy");
    EXPECT_TRUE(s.VideoStreamCopy);
    EXPECT_TRUE(s.VideoCodecName.empty());
    task->ParseOption("vcodec", "mpeg4");
    EXPECT_EQ(s.VideoCodecName, "mpeg4");
    EXPECT_TRUE(s.VideoStreamCopy); // a later name does not clear the copy flag
    task->ParseOption("vcodec", "");
    EXPECT_EQ(s.VideoCodecName, "mpeg4");
}

// "b" and "vb" write the video template's "b", and "ab" writes the audio template's "b". Each
// check shows the value is stored unscaled. Values of 64, 500 and 128 warn, while 64000 and 128000
// do not.
TEST(Options, LowBitRateWarnsOnlyBelowOneThousand) {
    struct Case {
        const char* name;
        const char* value;
        int mediaType;
        bool warns;
    };
    const Case cases[] = {{"b", "64", AVMEDIA_TYPE_VIDEO, true},
                          {"b", "64000", AVMEDIA_TYPE_VIDEO, false},
                          {"vb", "500", AVMEDIA_TYPE_VIDEO, true},
                          {"ab", "128", AVMEDIA_TYPE_AUDIO, true},
                          {"ab", "128000", AVMEDIA_TYPE_AUDIO, false}};
    for (const Case& c : cases) {
        LogCapture log;
        auto task = PreparedTask();
        task->ParseOption(c.name, c.value);
        EXPECT_EQ(TemplateInt(*task, c.mediaType, "b"), std::stoll(c.value)) << c.name;
        EXPECT_EQ(log.Contains("WARNING: The bitrate parameter is set too low. It takes bits/s "
                               "as argument, not kbits/s",
                               llWarning),
                  c.warns)
            << c.name << "=" << c.value;
    }
}

// SetGenericOption returns true when some target takes the name and the value. Codec templates
// take options such as g, which reads back as 12 from the video template.
TEST(Options, GenericOptionsReachTemplatesOrEncoderPrivateLists) {
    auto task = PreparedTask();
    const TFFmpegSettings& s = task->Settings();
    EXPECT_TRUE(task->SetGenericOption("g", "12"));
    EXPECT_EQ(TemplateInt(*task, AVMEDIA_TYPE_VIDEO, "g"), 12);
    EXPECT_TRUE(task->SetGenericOption("ar", "22050"));
    EXPECT_TRUE(task->SetGenericOption("packetsize", "2324"));
    EXPECT_TRUE(task->SetGenericOption("sws_flags", "bilinear"));

    // Private to encoders: kept for the streams of that media type.
    EXPECT_TRUE(task->SetGenericOption("motion-est", "umh"));
    // A second "preset" replaces the first instead of adding an entry, so exactly one pair stays
    // in the video list.
    EXPECT_TRUE(task->SetGenericOption("preset", "fast"));
    const TOptionPairs& video = s.EncoderPrivateOptions[AVMEDIA_TYPE_VIDEO];
    EXPECT_NE(std::find(video.begin(), video.end(),
                        std::pair<std::string, std::string>("motion-est", "umh")),
              video.end());
    EXPECT_TRUE(task->SetGenericOption("preset", "slow"));
    EXPECT_EQ(std::count_if(video.begin(), video.end(),
                            [](const auto& p) { return p.first == "preset"; }),
              1);
    // Private to muxers.
    EXPECT_TRUE(task->SetGenericOption("muxrate", "1411200"));
    // muxrate is the only muxer-private option set, so the muxer list holds one entry.
    ASSERT_EQ(s.MuxerPrivateOptions.size(), 1u);

    // False covers an unknown name, a known name with a refused value, and a value that is not an
    // integer, whitespace-only included.
    EXPECT_FALSE(task->SetGenericOption("nosuchoptionanywhere", "1")); // no encoder knows it
    EXPECT_FALSE(task->SetGenericOption("motion-est", "sideways"));    // known, value refused
    EXPECT_FALSE(task->SetGenericOption("g", "many"));
    EXPECT_FALSE(task->SetGenericOption("g", " "));
    // Unknown names never raise from ParseOption.
    EXPECT_NO_THROW(task->ParseOption("nosuchoptionanywhere", "1"));
}

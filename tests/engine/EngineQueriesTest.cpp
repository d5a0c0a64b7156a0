// The engine's answers about containers and encoders, in its own terms.
#include <gtest/gtest.h>

#include "engine/EngineQueries.h"
#include "support/TestEnv.h"

using namespace kx;

namespace {

TOutputOptions Output(const char* formatName, const char* fileName) {
    TOutputOptions output;
    output.FormatName = formatName;
    output.FileName = fileName;
    output.AudioSampleRate = 44100;
    output.AudioChannels = 2;
    return output;
}

} // namespace

TEST(EngineQueries, ContainerAndItsDefaultEncodersComeFromTheFormatNameElseTheFileName) {
    test::LoadLibrariesOrDie();
    const struct {
        const char* formatName;
        const char* fileName;
        const char* container;
        const char* video; // the container's default video encoder
        const char* audio;
    } cases[] = {
        {"", "a.avi", "avi", "mpeg4", "libmp3lame"},
        {"asf", "a.avi", "asf", "msmpeg4", "wmav2"}, // the format name wins
        {"", "a.wav", "wav", "", "pcm_s16le"},       // no video in a wave file
        {"", "a.unknownkind", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        const TOutputOptions output = Output(c.formatName, c.fileName);
        EXPECT_EQ(OutputContainerName(output), c.container) << c.formatName << " " << c.fileName;
        EXPECT_EQ(ContainerDefaultVideoEncoder(output), c.video)
            << c.formatName << " " << c.fileName;
        EXPECT_EQ(ContainerDefaultAudioEncoder(output), c.audio)
            << c.formatName << " " << c.fileName;
    }
}

TEST(EngineQueries, AudioEncoderNamesAndContainerVerdicts) {
    test::LoadLibrariesOrDie();
    EXPECT_EQ(AudioEncoderFor("libmp3lame"), "libmp3lame");
    EXPECT_EQ(AudioEncoderFor("libfaac"), "aac"); // the retired name the profiles still use
    EXPECT_EQ(AudioEncoderFor("no-such-encoder"), "");

    EXPECT_FALSE(
        ContainerTakesAudioEncoder(Output("", "a.mp4"), "flac")); // experimental in MP4 here
    EXPECT_TRUE(ContainerTakesAudioEncoder(Output("", "a.mkv"), "flac"));
    EXPECT_FALSE(ContainerTakesAudioEncoder(Output("", "a.swf"), "aac")); // SWF holds MP3 only
    // Asked again, the verdict stands.
    EXPECT_FALSE(ContainerTakesAudioEncoder(Output("", "a.swf"), "aac"));
    // Nothing to try: the answer is "no objection", the conversion tells.
    EXPECT_TRUE(ContainerTakesAudioEncoder(Output("", "a.unknownkind"), "aac"));
    EXPECT_TRUE(ContainerTakesAudioEncoder(Output("", "a.mkv"), "no-such-encoder"));
}

/*
 * Tests FitAudioEncoderToContainer, which swaps the audio encoder named in the output options for
 * one the output file's container takes. It returns whether it changed the name. The libraries are
 * loaded first because the check consults them.
 */
#include <gtest/gtest.h>

#include "profiles/ContainerFit.h"
#include "support/TestEnv.h"

using namespace kx;

TEST(ContainerFit, AnEncoderTheContainerRefusesGivesWayToTheContainersOwn) {
    test::LoadLibrariesOrDie();
    const struct {
        const char* file;
        const char* encoder;
        const char* expected;
    } cases[] = {
        {"a.mp4", "flac", "aac"},           // experimental in MP4 here
        {"a.swf", "libfaac", "libmp3lame"}, // SWF holds MP3 only
        {"a.flv", "ac3", "libmp3lame"},
        {"a.mpg", "aac", "mp2"},
        {"a.mkv", "flac", "flac"},       // Matroska holds FLAC
        {"a.mp4", "libfaac", "libfaac"}, // kept: the engine maps it to "aac"
        {"a.avi", "libmp3lame", "libmp3lame"},
    };
    for (const auto& c : cases) {
        TOutputOptions output;
        output.FileName = c.file;
        output.AudioCodecName = c.encoder;
        output.AudioSampleRate = 44100;
        output.AudioChannels = 2;
        const bool changed = FitAudioEncoderToContainer(output);
        EXPECT_EQ(output.AudioCodecName, c.expected) << c.file << " " << c.encoder;
        // The change flag must be true exactly when the expected name differs from the given one.
        EXPECT_EQ(changed, std::string(c.encoder) != c.expected) << c.file << " " << c.encoder;
    }
}

// With no encoder named, or with audio disabled, it returns false and leaves the name as it was.
TEST(ContainerFit, NothingToFitWithoutANamedEncoderOrWithAudioOff) {
    test::LoadLibrariesOrDie();
    TOutputOptions output;
    output.FileName = "a.mp4";
    EXPECT_FALSE(FitAudioEncoderToContainer(output)); // the container's default is used anyway
    output.AudioCodecName = "flac";
    output.AudioDisabled = true;
    EXPECT_FALSE(FitAudioEncoderToContainer(output));
    EXPECT_EQ(output.AudioCodecName, "flac");
}

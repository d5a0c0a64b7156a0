// Test media made with the libraries themselves: a moving test pattern and a
// tone, encoded and muxed into a file. No media command-line program is used.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kx::test {

struct TestChapter {
    double startSec = 0;
    double endSec = 0;
    std::string title;
};

struct TestMediaSpec {
    std::string container;            // muxer short name; empty: guessed from the file name
    std::string videoCodec = "libx264"; // encoder name; empty: no video stream
    std::string audioCodec = "aac";     // encoder name; empty: no audio stream
    int width = 320;
    int height = 240;
    int frameRateNum = 25;
    int frameRateDen = 1;
    int sampleAspectNum = 1;
    int sampleAspectDen = 1;
    std::string pixelFormat;          // empty: the encoder's preferred format
    int videoBitRate = 0;             // 0: the encoder's default
    int sampleRate = 44100;
    int channels = 2;
    int audioBitRate = 0;
    double durationSec = 3.0;
    double startTimeSec = 0;          // timestamps of both streams start here
    double audioDelaySec = 0;         // audio starts this much after the video
    std::map<std::string, std::string> metadata; // container metadata
    std::vector<TestChapter> chapters;
};

// Writes the file; throws std::runtime_error with the failing step on any error.
void MakeTestMedia(const std::string& path, const TestMediaSpec& spec);

// Ready-made specs for the common cases.
TestMediaSpec H264AacMp4(double durationSec = 3.0);
TestMediaSpec Mpeg4Mp3Avi(double durationSec = 3.0);

// Broken inputs.
void MakeTruncatedCopy(const std::string& source, const std::string& target, double keepFraction);
void MakeZeroByteFile(const std::string& path);
void MakeTextFile(const std::string& path);

} // namespace kx::test

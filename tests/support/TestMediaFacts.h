// What the libraries read back from a media file, for checking files that
// tests made or converted. Independent of the project's own prober.
#pragma once

#include <string>
#include <vector>

#include "support/TestMedia.h"

namespace kx::test {

struct TestStreamFacts {
    std::string type;  // "video", "audio", "subtitle", "data", ...
    std::string codec; // codec name of the codec id: "h264", "aac", "mp3", "pcm_s16le", ...
    int width = 0;
    int height = 0;
    int sampleAspectNum = 0; // 0/1 when unknown
    int sampleAspectDen = 1;
    int frameRateNum = 0; // the average frame rate, else the real base rate; 0/1 when unknown
    int frameRateDen = 1;
    int sampleRate = 0;
    int channels = 0;
    double startSec = 0;    // NaN when unknown
    double durationSec = 0; // NaN when unknown
    TestTags metadata;
};

struct TestMediaFacts {
    std::string format;     // the demuxer's short name, e.g. "matroska,webm", "mpegts"
    double startSec = 0;    // NaN when unknown
    double durationSec = 0; // NaN when unknown
    TestTags metadata;
    std::vector<TestChapter> chapters;
    std::vector<TestStreamFacts> streams;

    // The first stream of this type, or null.
    const TestStreamFacts* First(const std::string& type) const;
};

// Opens the file and reads its stream information; throws std::runtime_error
// naming the failing step.
TestMediaFacts ReadMediaFacts(const std::string& path);

// Empty when the file opens, its stream information is found and it has an
// audio or video stream with a known codec; otherwise what failed.
std::string MediaOpenFailure(const std::string& path);

} // namespace kx::test

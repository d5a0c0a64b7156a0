// Ready-made test media specs and the broken inputs.
#include "support/TestMedia.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kx::test {

MarkerBox MarkerBoxOf(int pictureWidth, int pictureHeight) {
    // Integer division, so the box stays flush with the right and bottom edges. For example,
    // 320x240 gives 80x60 at (240, 180), and a width of 90 gives a box 22 wide at x 68.
    const int width = pictureWidth / 4;
    const int height = pictureHeight / 4;
    return MarkerBox{pictureWidth - width, pictureHeight - height, width, height};
}

TestMediaSpec H264AacMp4(double durationSec) {
    // Sets only the container and duration and keeps the other defaults. The MKV, TS, PAL, NTSC
    // and chaptered specs build on it, so they inherit any change here.
    TestMediaSpec spec;
    spec.container = "mp4";
    spec.durationSec = durationSec;
    return spec;
}

TestMediaSpec Mpeg4Mp3Avi(double durationSec) {
    TestMediaSpec spec;
    spec.container = "avi";
    spec.videoCodec = "mpeg4";
    spec.audioCodec = "libmp3lame";
    spec.durationSec = durationSec;
    return spec;
}

TestMediaSpec H264AacMkv(double durationSec) {
    TestMediaSpec spec = H264AacMp4(durationSec);
    spec.container = "matroska";
    return spec;
}

TestMediaSpec H264AacTs(double durationSec) {
    TestMediaSpec spec = H264AacMp4(durationSec);
    spec.container = "mpegts";
    spec.startTimeSec = 1.4;
    return spec;
}

TestMediaSpec Flv1Mp3Flv(double durationSec) {
    // Starts from the AVI spec to keep its libmp3lame audio and replaces only the container and
    // the video encoder.
    TestMediaSpec spec = Mpeg4Mp3Avi(durationSec);
    spec.container = "flv";
    spec.videoCodec = "flv";
    return spec;
}

TestMediaSpec PcmWav(double durationSec) {
    TestMediaSpec spec;
    spec.container = "wav";
    // An empty video codec means the file has no video stream.
    spec.videoCodec.clear();
    spec.audioCodec = "pcm_s16le";
    spec.durationSec = durationSec;
    return spec;
}

TestMediaSpec Mp3Tagged(double durationSec) {
    // Built on PcmWav so that it has no video stream.
    TestMediaSpec spec = PcmWav(durationSec);
    spec.container = "mp3";
    spec.audioCodec = "libmp3lame";
    spec.metadata = {{"title", "Test Title"},
                     {"artist", "Test Artist"},
                     {"album", "Test Album"},
                     {"date", "2024"},
                     {"track", "3"}};
    return spec;
}

TestMediaSpec PalAnamorphicMp4(double durationSec) {
    TestMediaSpec spec = H264AacMp4(durationSec);
    spec.width = 720;
    spec.height = 576;
    spec.sampleAspectNum = 16;
    spec.sampleAspectDen = 15;
    return spec;
}

TestMediaSpec NtscMp4(double durationSec) {
    TestMediaSpec spec = H264AacMp4(durationSec);
    spec.frameRateNum = 30000;
    spec.frameRateDen = 1001;
    spec.sampleRate = 48000;
    // A key frame every 15 pictures, which is about half a second at 30000/1001 fps.
    spec.gopSize = 15;
    return spec;
}

TestMediaSpec ChapteredMkv(double durationSec) {
    TestMediaSpec spec = H264AacMkv(durationSec);
    const double part = durationSec / 3;
    for (int i = 0; i < 3; ++i)
        spec.chapters.push_back({i * part, (i + 1) * part, "Chapter " + std::to_string(i + 1)});
    return spec;
}

void MakeTruncatedCopy(const std::string& source, const std::string& target, double keepFraction) {
    std::ifstream in(source, std::ios::binary);
    if (!in)
        throw std::runtime_error("MakeTruncatedCopy: cannot read " + source);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Clamps the fraction to 0..1, and the cast rounds down. For example, 1000 bytes at 0.25 keeps
    // 250, and 0 leaves an empty target.
    const double fraction = std::fmin(std::fmax(keepFraction, 0.0), 1.0);
    const auto keep = static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(keep));
    if (!out)
        throw std::runtime_error("MakeTruncatedCopy: cannot write " + target);
}

void MakeZeroByteFile(const std::string& path) {
    // Opening with trunc creates the file or empties it. Nothing is written.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("MakeZeroByteFile: cannot write " + path);
}

void MakeTextFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "This is a plain text file, not a media file.\n"
           "It has a few lines of words and nothing else.\n"
           "Any program that opens it as a video should say so.\n";
    if (!out)
        throw std::runtime_error("MakeTextFile: cannot write " + path);
}

} // namespace kx::test

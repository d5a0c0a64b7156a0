// The yardstick of the conversion benchmark: the least a conversion can do on
// the same libraries. Demux, decode, scale, resample, encode and mux, nothing
// else: no option parsing, no probing beyond the demuxer's own, no hooks, no
// progress reports.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kx::bench {

using TCodecOptions = std::vector<std::pair<std::string, std::string>>;

// One conversion's settings, as the engine takes them from a profile.
struct TBareSettings {
    std::string VideoEncoder; // encoder name
    int VideoBitRate = 0;     // bit/s
    int Width = 0;
    int Height = 0;
    int FrameRateNum = 25; // constant output rate: pictures are repeated or dropped
    int FrameRateDen = 1;
    int SampleAspectNum = 1;
    int SampleAspectDen = 1;
    // Colour matrix conversion while scaling (SWS_CS_* of source and output);
    // 0: none. The engine gives HD outputs the BT.709 matrix.
    int SourceMatrix = 0;
    int OutputMatrix = 0;
    std::string VideoTag;       // four characters, or empty for the container's
    TCodecOptions VideoOptions; // generic and private encoder options
    std::string AudioEncoder;
    int AudioBitRate = 0; // bit/s
    int SampleRate = 44100;
    int Channels = 2;
    int Threads = 1; // decoder and encoder threads; 0: the library's choice
};

// Converts `input` into `output`, whose container follows from its name.
// Needs avutil, avcodec, avformat, swscale and swresample loaded. An error
// text, empty on success.
std::string RunBarePipeline(const std::string& input, const std::string& output,
                            const TBareSettings& settings);

} // namespace kx::bench

// Converted files decoded with the libraries directly, as a player would:
// the first stream of a type, its frames, and the flashes and beeps of
// flash-and-beep sources (support/TestMedia.h, eventTimesSec).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/FFmpegApi.h"

namespace kx::test {

struct InputCloser {
    void operator()(AVFormatContext* c) const { lav::avformat_close_input(&c); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { lav::avcodec_free_context(&c); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

// A file opened with a decoder for its first stream of one type; index -1
// when there is none or it cannot be decoded.
struct OpenStream {
    InputPtr input;
    CodecPtr decoder;
    int index = -1;
    double TimeOf(int64_t pts) const; // seconds on the file's time line
};
OpenStream OpenFirst(const std::string& path, AVMediaType type);

// Calls `use` for every decoded frame of the stream until it returns false.
void DecodeFrames(OpenStream& s, const std::function<bool(const AVFrame*)>& use);

// Sample `index` of plane `plane` in parts of full scale (2 for formats not handled).
double SampleAt(const AVFrame* f, int plane, int index);

// Times (seconds) of the pictures that are white all over, and of the
// pictures' start: the first picture's time.
struct Flashes {
    double firstPictureSec = -1;
    std::vector<double> timesSec;
};
Flashes FlashesOf(const std::string& path);

// Times (seconds) at which the first channel rises above half the
// beeps' level after a quiet spell, and the first sample's time.
struct Beeps {
    double firstSampleSec = -1;
    std::vector<double> onsetsSec;
};
Beeps BeepsOf(const std::string& path, double beepLevel);

} // namespace kx::test

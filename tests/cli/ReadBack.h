// Converting a generated source with a profile's defaults and reading the
// output back with the libraries, as a viewer's player would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/cli/BatchRecords.h"
#include "media/FFmpegApi.h"
#include "media/LibHandles.h"

namespace kx::cli {

// The output file of one conversion; the test fails when it did not complete.
std::string Converted(const TConvertRequest& request);

TConvertRequest RequestFor(int profile, const std::string& source, const std::string& outFolder);

// The output file of one source converted with a profile's defaults.
std::string ConvertWith(int profile, const std::string& source, const std::string& outFolder);

using InputPtr = TInputPtr;
using CodecPtr = TCodecContextPtr;
using FramePtr = TFramePtr;

// A file opened with a decoder for its first stream of one type.
struct OpenStream {
    InputPtr input;
    CodecPtr decoder;
    int index = -1; // -1: no such stream, or it cannot be decoded

    const AVStream* Stream() const { return input->streams[index]; }
};

OpenStream OpenFirst(const std::string& path, AVMediaType type);

// Calls `use` for every decoded frame of the stream until it returns false.
template <typename Use>
void DecodeFrames(OpenStream& s, Use use) {
    TPacketPtr packet(lav::av_packet_alloc());
    FramePtr frame(lav::av_frame_alloc());
    bool more = true;
    auto drain = [&] {
        while (more && lav::avcodec_receive_frame(s.decoder.get(), frame.get()) >= 0) {
            more = use(frame.get());
            lav::av_frame_unref(frame.get());
        }
    };
    while (more && lav::av_read_frame(s.input.get(), packet.get()) >= 0) {
        if (packet->stream_index == s.index &&
            lav::avcodec_send_packet(s.decoder.get(), packet.get()) >= 0)
            drain();
        lav::av_packet_unref(packet.get());
    }
    lav::avcodec_send_packet(s.decoder.get(), nullptr);
    drain();
}

// Sample `i` of plane `plane` of a decoded audio frame (counted across the
// channels in packed formats), in parts of full scale; 2 for a format this
// does not read, so that level checks fail.
double SampleAt(const AVFrame* frame, int plane, int i);

// Samples per plane of a decoded audio frame.
int SamplesPerPlane(const AVFrame* frame);

// Planes of a decoded audio frame.
int PlaneCount(const AVFrame* frame);

// Flash-and-beep sources (support/TestMedia.h, eventTimesSec), read back in
// seconds of the file's time line: the times at which the top half of the
// picture turns white, and the beeps of the first channel (a loud sample
// after a silence starts one).
std::vector<double> FlashOnsets(const std::string& path);
struct Beep {
    double startSec = 0;
    double endSec = 0; // of its last loud sample
};
std::vector<Beep> Beeps(const std::string& path);
std::vector<double> BeepOnsets(const std::string& path);

// The time of the first decoded frame of the first stream of a type; -1 when none.
double FirstFrameSec(const std::string& path, AVMediaType type);

// Where the decoded frames of the first stream of a type end: the latest
// frame time plus its duration; -1 when there is none.
double DecodedEndSec(const std::string& path, AVMediaType type);

} // namespace kx::cli

// Test media made with the libraries themselves: a moving test pattern and a
// tone, encoded and muxed into a file. No media command-line program is used.
//
// The picture is a libavfilter test source with a marker box in its bottom-right
// corner (MarkerBoxOf below): black during even seconds of pattern time (counted
// from the first frame, whatever startTimeSec says), white during odd seconds,
// so a decoded frame tells which second it belongs to. The sound is a sine tone.
// Audio encoders prime (AAC, MP3): containers that keep negative times (MP4)
// keep the priming before the audio's start; in the others (AVI, TS, MKV, FLV)
// the first audio packet sits at the start and the audio lasts a frame longer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kx::test {

struct TestChapter {
    double startSec = 0;
    double endSec = 0;
    std::string title;
};

using TestTags = std::map<std::string, std::string>;

struct TestMediaSpec {
    std::string container;              // muxer short name; empty: guessed from the file name
    std::string videoCodec = "libx264"; // encoder name; empty: no video stream
    std::string audioCodec = "aac";     // encoder name; empty: no audio stream
    int width = 320;
    int height = 240;
    int frameRateNum = 25;
    int frameRateDen = 1;
    int sampleAspectNum = 1;
    int sampleAspectDen = 1;
    std::string pixelFormat; // empty: the encoder's preferred format
    int videoBitRate = 0;    // 0: the encoder's default
    int sampleRate = 44100;
    int channels = 2; // the default layout for this count (1 mono, 2 stereo, ...)
    int audioBitRate = 0;
    double durationSec = 3.0;
    double startTimeSec = 0;  // timestamps of both streams start here
    double audioDelaySec = 0; // audio starts this much after the video and ends with it
    std::map<std::string, std::string> metadata; // container metadata
    std::vector<TestChapter> chapters;

    // Refinements; the defaults keep the behaviour of the fields above.
    std::string videoPattern = "testsrc2"; // source filter: "testsrc", "testsrc2", "smptebars", ...
    std::string videoChain; // filters applied after the pattern and its marker, e.g. "vflip"
    double toneHz = 440;
    double toneGain = 1;             // the tone's amplitude is toneGain / 8 of full scale
    bool toneInEveryChannel = false; // false: a mono tone spread as the layout's upmix does
    int gopSize = 12;                // key frame distance, small so seeks land near
    TestTags videoOptions;           // encoder options; libx264 gets preset=ultrafast
    TestTags audioOptions;           //   unless these set a preset
    TestTags muxerOptions;           // e.g. {"movflags", "+faststart"}
    TestTags videoStreamMetadata;    // e.g. {"language", "eng"}
    TestTags audioStreamMetadata;

    // Events for measuring sync: at each time (rounded to a whole picture) the
    // top half of the picture turns white and a 1 kHz beep at half of full
    // scale starts, both for eventLengthSec; silence between the beeps
    // replaces the tone. Empty: no events. With events the audio's priming
    // stays before the start wherever the times allow it, so that the file
    // itself is in sync.
    std::vector<double> eventTimesSec;
    double eventLengthSec = 0.2;
};

// Writes the file; throws std::runtime_error with the failing step on any error
// (a partly written file is removed).
void MakeTestMedia(const std::string& path, const TestMediaSpec& spec);

// The marker box of the pattern, in pixels of the coded picture: a quarter of
// the picture's width and height, in its bottom-right corner.
struct MarkerBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
MarkerBox MarkerBoxOf(int pictureWidth, int pictureHeight);

// The times of spec.eventTimesSec as written: each moved to the start of the
// picture it falls in, counted from the start of the streams.
std::vector<double> EventTimesAsWritten(const TestMediaSpec& spec);

// Ready-made specs for the common cases (each a 320x240 25 fps clip with a stereo
// 44.1 kHz tone unless its name says otherwise); adjust fields as needed.
TestMediaSpec H264AacMp4(double durationSec = 3.0);
TestMediaSpec Mpeg4Mp3Avi(double durationSec = 3.0);
TestMediaSpec H264AacMkv(double durationSec = 3.0);
TestMediaSpec H264AacTs(double durationSec = 3.0);  // timestamps start at 1.4 s
TestMediaSpec Flv1Mp3Flv(double durationSec = 3.0); // Sorenson H.263 and MP3 in FLV
TestMediaSpec PcmWav(double durationSec = 3.0);     // pcm_s16le, audio only
// MP3 alone with ID3 tags title "Test Title", artist "Test Artist", album
// "Test Album", date "2024", track "3".
TestMediaSpec Mp3Tagged(double durationSec = 3.0);
TestMediaSpec PalAnamorphicMp4(double durationSec = 3.0); // 720x576, sample aspect 16:15
TestMediaSpec NtscMp4(double durationSec = 3.0);          // 30000/1001 fps, 48 kHz
// Matroska with three chapters "Chapter 1".."Chapter 3" splitting the duration.
TestMediaSpec ChapteredMkv(double durationSec = 3.0);

// Broken inputs.
// The first keepFraction (0..1) of the source's bytes.
void MakeTruncatedCopy(const std::string& source, const std::string& target, double keepFraction);
void MakeZeroByteFile(const std::string& path);
// A few lines of plain text, whatever the file name says.
void MakeTextFile(const std::string& path);
// In place: keeps the bytes up to the first media byte (an MP4's boxes before
// its media box, a WAV's chunk headers).
void CutAfterHeader(const std::string& path);
// In place: every sample table of the MP4's index says it holds no sample.
void EmptyMp4Index(const std::string& path);
// In place: moves the PTS (and with `withDts` the DTS, when it has one) of the
// nth PES packet (from 1) of a transport stream's video or audio `seconds` ahead.
void ShiftPesTimes(const std::string& path, bool video, int nth, double seconds, bool withDts);
// The files' bytes one after the other, as recordings joined end to end.
void JoinFiles(const std::vector<std::string>& parts, const std::string& target);
// In place: the sample rate (and byte rate) of a WAV's format chunk.
void SetWavSampleRate(const std::string& path, uint32_t rate);

} // namespace kx::test

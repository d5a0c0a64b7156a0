// Helpers of the transcode tests: running conversions through the engine
// component, and reading back what a converted file holds (packets, decoded
// pictures and samples) with the libraries directly.
#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/FFmpegRecords.h"
#include "engine/FFmpegVCL.h"

namespace kx::test {

// Every event of a run, recorded from any thread.
class RunRecorder {
public:
    void Attach(TCustomFFmpegVCL& engine);
    std::vector<TTerminateInfo> Terminations() const;
    std::vector<TProgressInfo> Progress() const;
    std::vector<std::thread::id> ProgressThreads() const;
    std::vector<std::thread::id> TerminateThreads() const;
    // Every event in arrival order: 'p' progress or 't' terminate, with its task.
    std::vector<std::pair<char, int>> Sequence() const;
    // Waits (up to `seconds`) for the run's final event (Task -1).
    bool WaitForFinal(int seconds = 60) const;
    // Called for every progress event after it was recorded.
    std::function<void(const TProgressInfo&)> OnProgress;

private:
    mutable std::mutex mutex_; // guards the five lists
    mutable std::condition_variable changed_;
    std::vector<TTerminateInfo> terminations_;
    std::vector<TProgressInfo> progress_;
    std::vector<std::thread::id> progressThreads_;
    std::vector<std::thread::id> terminateThreads_;
    std::vector<std::pair<char, int>> sequence_;
};

// The logger's lines (verbose and up) while alive.
class LogLines {
public:
    LogLines();
    ~LogLines();
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& text) const;

private:
    // On the heap, shared with the logger's handler.
    struct State {
        std::mutex mutex; // guards lines
        std::vector<std::string> lines;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Output options reset to their defaults, with `extra` as the option lines.
TOutputOptions OutputOptions(const std::string& extra = "");

struct Conversion {
    TTerminateInfo Result;               // of the task
    std::vector<TProgressInfo> Progress; // every OnProgress, in order
    bool EventsInCallersThread = false;  // every event ran in the thread that started the run
    std::string SetupError;              // AddTask / SetOutputFile failure
};

// One task, run in the caller's thread: `input` to `output` with the options.
Conversion Convert(const std::string& input, const std::string& output,
                   const TOutputOptions& options, const TInputOptions* inputOptions = nullptr,
                   int progressIntervalMs = 500);

// What a file holds, read packet by packet (and decoded where asked).
struct ScannedStream {
    std::string type; // "video", "audio", ...
    std::string codec;
    int packets = 0;
    bool firstPacketKey = false;
    double firstPtsSec = 0;     // of the first packet in file order
    int64_t decodedSamples = 0; // audio, when decoded
    std::vector<double>
        markerLuma; // video, when decoded: marker box luma per picture, in display order
    // Video, when decoded: luma of marker-box-sized regions in the corners of
    // the first picture: top-left, top-right, bottom-left, bottom-right.
    std::array<double, 4> firstCorners{};
    int width = 0, height = 0; // of the first decoded picture
    double firstCombing = 0;   // mean distance of odd luma rows from their neighbours' mean
};
std::vector<ScannedStream> ScanMedia(const std::string& path, bool decode);
// A copy of the first stream of a type; fails the test when there is none.
ScannedStream StreamOfType(const std::vector<ScannedStream>& streams, const std::string& type);

} // namespace kx::test

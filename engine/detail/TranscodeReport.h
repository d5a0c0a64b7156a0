// The report of one transcode run: the figures counted while it writes, the
// progress line and the OnProgress figures, the size summary at the end and
// the "vstats" statistics file (Report.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/LibHandles.h"

namespace kx {

class TCustomFFmpeg;
struct TEncoderSide;
struct TFFmpegSettings;
struct TOutputStreamState;

class TTranscodeReport {
public:
    // The output streams are the run's table; it is read at every report.
    TTranscodeReport(TCustomFFmpeg& task, const TFFmpegSettings& settings,
                     const std::vector<TOutputStreamState>& outputStreams);

    // The run starts now: the reference of the frame rate and of the interval.
    void Start();
    // A progress line when the progress interval has passed since the last one.
    void ReportIfDue(int inputIndex);
    // The progress line now; `final` adds the summary. `inputIndex` -1: none.
    void Report(bool final, int inputIndex);
    // One line per encoded picture into the statistics file (opened on first use).
    void WriteStatsLine(const TEncoderSide& side, int frameBytes);

    // Figures of the summary and the progress line.
    void CountVideoBytes(int64_t bytes) { videoBytes_ += bytes; }
    void CountAudioBytes(int64_t bytes) { audioBytes_ += bytes; }
    void CountGlobalHeader(int64_t bytes) { globalHeaderBytes_ += bytes; }
    void CountDroppedPicture();
    void CountDuplicatedPictures(int count);

private:
    bool AppendVideoFigures(std::string& line, bool final, int& frame, int& fps, float& q);
    double ReportedTimeSec();
    void LogSummary(int64_t totalSize);

    TCustomFFmpeg& task_;
    const TFFmpegSettings& s_;
    const std::vector<TOutputStreamState>& outputStreams_;

    int64_t videoBytes_ = 0;
    int64_t audioBytes_ = 0;
    int64_t globalHeaderBytes_ = 0;
    int duplicatedFrames_ = 0;
    int droppedFrames_ = 0;
    bool dupOrDropSinceReport_ = false;
    int64_t startUs_ = 0; // transcode start (monotonic clock)
    int64_t lastReportUs_ = 0;
    double lastReportSec_ = 0; // output time of the last report
    TFilePtr statsFile_;
};

} // namespace kx

// Progress and the final report: the status line, the OnProgress figures,
// the size summary, the quantiser histogram, PSNR and the statistics file.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "engine/detail/TranscodeReport.h"
#include "engine/detail/TranscodeTypes.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"

namespace kx {

namespace {

// Quantisers of every "qphist" task of the program; never reset.
std::array<std::atomic<int>, 52>& QuantiserHistogram() {
    // A function-local static, created once and shared by every task. Atomic counters let tasks
    // count at the same time without a lock; relaxed order suffices because only the counts
    // matter.
    static std::array<std::atomic<int>, 52> histogram{};
    return histogram;
}

// d is the squared error divided by its full-scale value, so d = 0.01 gives 20 dB.
double Psnr(double d) {
    return -10.0 * std::log10(d);
}

// Append stops the line at this length: text beyond it is dropped, and once the line is full,
// further appends add nothing.
constexpr size_t MaxLineLength = 1023; // the line is built in 1024 bytes

void Append(std::string& line, const std::string& text) {
    if (line.size() < MaxLineLength)
        line += text.substr(0, MaxLineLength - line.size());
}

// When avio_size fails, as it can on an output that cannot seek, the current write position is
// used instead. No IO context, or a negative result, counts as 0 bytes.
int64_t WrittenBytes(AVFormatContext* oc) {
    AVIOContext* pb = oc->pb;
    if (pb == nullptr)
        return 0;
    int64_t size = lav::avio_size(pb);
    if (size < 0)
        size = lav::avio_seek(pb, 0, SEEK_CUR);
    return std::max<int64_t>(size, 0);
}

// Counts the quantiser when it is from 0 to 51, then prints bins 0 to 31 as one hex digit each:
// the rounded log2(count + 1). So a count of 0 gives 0, 3 gives 2, and 1000 gives A.
std::string HistogramText(int qp) {
    auto& histogram = QuantiserHistogram();
    if (qp >= 0 && qp < 52)
        histogram[qp].fetch_add(1, std::memory_order_relaxed);
    std::string text;
    for (int j = 0; j < 32; ++j)
        text += Format("%X", static_cast<int>(lrint(
                                 std::log2(histogram[j].load(std::memory_order_relaxed) + 1))));
    return text;
}

// Y is scaled by width × height × 255², and U and V by a quarter of that. The final report uses
// the encoder's accumulated error and multiplies each scale by the picture count; otherwise the
// last coded picture's error is used. The * figure is the summed error over the summed scale.
std::string PsnrText(const AVCodecContext* enc, const TCodedPicture& coded, int64_t frames,
                     bool final) {
    std::string text = "PSNR=";
    double errorSum = 0;
    double scaleSum = 0;
    for (int j = 0; j < 3; ++j) {
        const double error = static_cast<double>(final ? enc->error[j] : coded.Error[j]);
        double scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
        if (final)
            scale *= static_cast<double>(frames);
        if (j > 0)
            scale /= 4;
        errorSum += error;
        scaleSum += scale;
        text += Format("%c:%2.2f ", "YUV"[j], Psnr(error / scale));
    }
    return text + Format("*:%2.2f ", Psnr(errorSum / scaleSum));
}

} // namespace

// The picture figures of the report: from the first video stream that may
// supply them; the other video streams add their quantiser. False when that
// stream has written no picture yet (then nothing is reported).
bool TTranscodeReport::AppendVideoFigures(std::string& line, bool final, int& frame, int& fps,
                                          float& q) {
    bool vid = false;
    for (const TOutputStreamState& ost : outputStreams_) {
        const TEncoderSide& side = *ost.Side;
        const AVCodecContext* enc = side.Enc;
        if (enc->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        // Stream copies have no encoder quality and report -1.
        const float quality =
            side.Out->StreamCopy ? -1.0f : static_cast<float>(side.Coded.Quality) / FF_QP2LAMBDA;
        // Once the first reporting stream is found, later video streams add only their q.
        if (vid) {
            Append(line, Format("q=%2.1f ", quality));
            continue;
        }
        if (!ost.ReportFlag)
            continue;
        const double t = (lav::av_gettime_relative() - startUs_) / 1e6;
        frame = static_cast<int>(side.FrameNumber);
        // The first reporting stream has no picture yet: the report is skipped entirely.
        if (frame < 1)
            return false;
        // fps is reported only after the first second and is rounded: 250 pictures in 10 s gives
        // 25.
        fps = t > 1 ? static_cast<int>(frame / t + 0.5) : 0;
        q = quality;
        Append(line, Format("frame=%5d fps=%3d q=%3.1f ", frame, fps, q));
        if (final)
            Append(line, "L");
        if (s_.QpHistogram)
            Append(line, HistogramText(static_cast<int>(lrintf(quality))));
        if ((enc->flags & AV_CODEC_FLAG_PSNR) != 0 && side.Open)
            Append(line, PsnrText(enc, side.Coded, side.FrameNumber, final));
        vid = true;
    }
    // True also when no video stream reports, so outputs without video still get the size and time
    // line.
    return true;
}

// The output time reached: the smallest positive time of the streams.
double TTranscodeReport::ReportedTimeSec() {
    // 1e10 marks that no stream has a positive end time yet.
    double ti = 1e10;
    for (const TOutputStreamState& ost : outputStreams_) {
        const double pts = ost.Side->EndSec;
        if (pts > 0 && pts < ti)
            ti = pts;
    }
    // Nothing written yet: no output time to show.
    if (ti >= 1e10 || ti < 0.01)
        ti = 0.01;
    // A stream whose first packet comes late (an encoder's delay) would pull
    // the smallest time back: the position never goes backwards.
    ti = std::max(ti, lastReportSec_);
    lastReportSec_ = ti;
    return ti;
}

TTranscodeReport::TTranscodeReport(TCustomFFmpeg& task, const TFFmpegSettings& settings,
                                   const std::vector<TOutputStreamState>& outputStreams)
    : task_(task), s_(settings), outputStreams_(outputStreams) {}

void TTranscodeReport::Start() {
    // Both clocks start together, so the first ReportIfDue reports only after a full interval.
    startUs_ = lastReportUs_ = lav::av_gettime_relative();
}

void TTranscodeReport::ReportIfDue(int inputIndex) {
    const int64_t now = lav::av_gettime_relative();
    // An elapsed time equal to the interval does not count as due.
    if (now - lastReportUs_ <= task_.ProgressIntervalUs())
        return;
    lastReportUs_ = now;
    Report(false, inputIndex);
}

void TTranscodeReport::CountDroppedPicture() {
    ++droppedFrames_;
    dupOrDropSinceReport_ = true;
}

void TTranscodeReport::CountDuplicatedPictures(int count) {
    duplicatedFrames_ += count;
    dupOrDropSinceReport_ = true;
}

void TTranscodeReport::Report(bool final, int inputIndex) {
    // The size is taken from the first output only.
    const int64_t totalSize = WrittenBytes(task_.Output(0).Context);
    std::string line;
    int frame = -1;
    int fps = -1;
    float q = -1.0f;
    if (!AppendVideoFigures(line, final, frame, fps, q))
        return;
    const double ti = ReportedTimeSec();
    if (final)
        task_.NoteWrittenLength(static_cast<int64_t>(ti * 1000000));
    const bool callback = static_cast<bool>(task_.OnProgress);
    if (callback || s_.Verbosity > 0 || final) {
        // Bytes are turned into kilobits per second: 1,000,000 bytes over 10 s give 800. ti is at
        // least 0.01, so the division never is by zero.
        const double bitrate = totalSize * 8.0 / ti / 1000.0;
        Append(line, Format("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", totalSize / 1024.0, ti,
                            bitrate));
        if (duplicatedFrames_ != 0 || droppedFrames_ != 0) {
            Append(line, Format(" dup=%d drop=%d", duplicatedFrames_, droppedFrames_));
            // The dup/drop line is logged separately only with a callback, and only once after
            // each new count. Without a callback, the whole line is logged below anyway.
            if (dupOrDropSinceReport_ && s_.Verbosity >= 0 && callback) {
                dupOrDropSinceReport_ = false;
                Log(&task_, llVerbose, line);
            }
        }
        // The callback receives the written time and the total length in microseconds.
        if (callback)
            task_.OnProgress(&task_, inputIndex, frame, fps, q, static_cast<float>(bitrate),
                             totalSize, static_cast<int64_t>(ti * 1000000), task_.TotalLengthUs());
        else if (s_.Verbosity >= 0)
            Log(&task_, llVerbose, line);
    }
    if (final && s_.Verbosity >= 0)
        LogSummary(totalSize);
}

void TTranscodeReport::LogSummary(int64_t totalSize) {
    // Overhead is the file size beyond the encoded payload, as a percentage: 1050 kB written for
    // 1000 kB of payload gives 5%. No payload gives 0.
    const double raw = static_cast<double>(videoBytes_ + audioBytes_ + globalHeaderBytes_);
    const double overhead = raw > 0 ? (totalSize - raw) * 100.0 / raw : 0.0;
    LogFmt(&task_, llVerbose,
           "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
           videoBytes_ / 1024.0, audioBytes_ / 1024.0, globalHeaderBytes_ / 1024.0, overhead);
}

// One line per encoded picture into the "vstats" file.
void TTranscodeReport::WriteStatsLine(const TEncoderSide& side, int frameBytes) {
    const AVCodecContext* enc = side.Enc;
    if (enc->codec_type != AVMEDIA_TYPE_VIDEO)
        return;
    // The file is opened, and truncated, at the first video picture written; a failure to open it
    // throws.
    if (!statsFile_) {
        statsFile_.reset(std::fopen(s_.StatsFileName.c_str(), "w"));
        if (!statsFile_)
            throw FFmpegException("fopen fail: " + s_.StatsFileName);
    }
    std::FILE* file = statsFile_.get();
    std::fprintf(file, "frame= %5d q= %2.1f ", static_cast<int>(side.FrameNumber),
                 static_cast<double>(side.Coded.Quality) / FF_QP2LAMBDA);
    if ((enc->flags & AV_CODEC_FLAG_PSNR) != 0)
        std::fprintf(file, "PSNR= %6.2f ",
                     Psnr(static_cast<double>(side.Coded.Error[0]) /
                          (static_cast<double>(enc->width) * enc->height * 255.0 * 255.0)));
    std::fprintf(file, "f_size= %6d ", frameBytes);
    const double timeBase = av_q2d(enc->time_base);
    // The time comes from the output slots counted so far, times the time base, and is never below
    // 0.01 s.
    const double ti = std::max(side.SyncCounter * timeBase, 0.01);
    // This picture's rate as if it lasted one time-base unit: 5000 bytes at 1/25 gives 1000
    // kbits/s.
    const double bitrate = frameBytes * 8.0 / timeBase / 1000.0;
    const double average = videoBytes_ * 8.0 / ti / 1000.0;
    std::fprintf(file, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                 videoBytes_ / 1024.0, ti, bitrate, average);
    std::fprintf(file, "type= %c\n",
                 lav::av_get_picture_type_char(static_cast<AVPictureType>(side.Coded.PictureType)));
}

} // namespace kx

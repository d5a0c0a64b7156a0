/*
 * Implements the transcode-test helpers in two halves. RunRecorder and Convert drive the engine:
 * Convert runs one task with no worker threads, so every event has arrived by the time StartTask
 * returns, and then copies what the recorder saw. ScanMedia bypasses the engine: it opens a
 * finished file with the libraries, reads every packet in file order and can decode audio and
 * video streams. Decoding yields sample counts and, for pictures, marker-box luma, corner luma and
 * a combing measure. LogLines captures logger output for as long as it lives.
 */
#include "tests/engine/TranscodeTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "media/FFmpegApi.h"
#include "media/LibHandles.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "support/TestMedia.h"

namespace kx::test {

// Every handler takes the one mutex, so the lists stay in step with one another and sequence_
// keeps the true arrival order across threads. Terminate events also wake WaitForFinal.
void RunRecorder::Attach(TCustomFFmpegVCL& engine) {
    engine.SetOnTerminate([this](TCustomFFmpegVCL*, const TTerminateInfo& info) {
        std::lock_guard<std::mutex> lock(mutex_);
        terminations_.push_back(info);
        terminateThreads_.push_back(std::this_thread::get_id());
        sequence_.emplace_back('t', info.Task);
        changed_.notify_all();
    });
    // OnProgress is called only after the lock is released. The callback may then call Progress()
    // or Sequence() without blocking on the non-recursive mutex the handler would otherwise still
    // hold.
    engine.SetOnProgress([this](TCustomFFmpegVCL*, PProgressInfo info) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            progress_.push_back(*info);
            progressThreads_.push_back(std::this_thread::get_id());
            sequence_.emplace_back('p', info->Task);
        }
        if (OnProgress)
            OnProgress(*info);
    });
}

// Each getter returns a copy taken under the lock, so callers can inspect it while handlers keep
// appending from other threads.
std::vector<TTerminateInfo> RunRecorder::Terminations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return terminations_;
}

std::vector<TProgressInfo> RunRecorder::Progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

std::vector<std::thread::id> RunRecorder::ProgressThreads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progressThreads_;
}

std::vector<std::pair<char, int>> RunRecorder::Sequence() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sequence_;
}

std::vector<std::thread::id> RunRecorder::TerminateThreads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return terminateThreads_;
}

// The predicate is checked under the lock and rechecked on every notify. It returns false if no
// event with Task -1 has arrived after `seconds`.
bool RunRecorder::WaitForFinal(int seconds) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
        return !terminations_.empty() && terminations_.back().Task == -1;
    });
}

// Lowers the logger threshold to verbose so every line reaches the handler. The handler captures
// its own copy of the shared_ptr, so the state it writes to stays alive as long as the logger
// holds the handler.
LogLines::LogLines() {
    Logger().SetLogLevel(llVerbose);
    Logger().SetOnLog([state = state_](const void*, uint32_t, TLogLevel, const std::string& line) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->lines.push_back(line);
    });
}

// Clears the handler so later lines are no longer captured. The log level stays at verbose.
LogLines::~LogLines() {
    Logger().SetOnLog(nullptr);
}

std::vector<std::string> LogLines::Lines() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->lines;
}

// Substring match: "output file" is found in any line that contains it anywhere.
bool LogLines::Contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (const std::string& line : state_->lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TOutputOptions OutputOptions(const std::string& extra) {
    TOutputOptions options;
    ResetOutputOptions(options);
    options.ExtraOptions = extra;
    return options;
}

// Uses fresh heap objects for each call, with StartTask(0) so the task runs to its end in this
// thread. SetupError is filled and nothing runs when AddTask does not return index 0 or
// SetOutputFile fails.
Conversion Convert(const std::string& input, const std::string& output,
                   const TOutputOptions& options, const TInputOptions* inputOptions,
                   int progressIntervalMs) {
    Conversion conversion;
    // On the heap: the thread checker would take a later object at the same
    // stack address for the same mutex.
    auto enginePtr = std::make_unique<TFFmpegVCL>();
    auto recorderPtr = std::make_unique<RunRecorder>();
    TFFmpegVCL& engine = *enginePtr;
    RunRecorder& recorder = *recorderPtr;
    engine.SetProgressInterval(progressIntervalMs);
    recorder.Attach(engine);
    if (engine.AddTask(input, inputOptions) != 0 || !engine.SetOutputFile(0, output, &options)) {
        conversion.SetupError = engine.LastErrorText();
        return conversion;
    }
    engine.StartTask(0);
    // The first termination is the task's own; the run's final Task -1 event follows it.
    const auto terminations = recorder.Terminations();
    if (!terminations.empty())
        conversion.Result = terminations.front();
    conversion.Progress = recorder.Progress();
    // Starts true and is ANDed with each recorded thread id, so one event from another thread
    // makes it false. It also stays true when no events were recorded.
    conversion.EventsInCallersThread = true;
    for (const auto& ids : {recorder.ProgressThreads(), recorder.TerminateThreads()})
        for (std::thread::id id : ids)
            conversion.EventsInCallersThread &= id == std::this_thread::get_id();
    return conversion;
}

namespace {

using CodecPtr = TCodecContextPtr;

// Mean luma of the middle half of a marker-box-sized region at (x, y).
double RegionLuma(const AVFrame* frame, int left, int top) {
    // Reads plane 0 only, stepping rows by linesize. For example, box.width 40 at left 100 gives x
    // from 110 up to but not including 130, the middle 20 columns. The region is empty when the
    // box is smaller than 4 pixels, and the result is then 0.
    const MarkerBox box = MarkerBoxOf(frame->width, frame->height);
    // The middle half of the region, away from edges that scaling blurs.
    const int x0 = left + box.width / 4, x1 = left + box.width * 3 / 4;
    const int y0 = top + box.height / 4, y1 = top + box.height * 3 / 4;
    double sum = 0;
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++count)
            sum += frame->data[0][static_cast<ptrdiff_t>(y) * frame->linesize[0] + x];
    return count > 0 ? sum / count : 0;
}

double MarkerLuma(const AVFrame* frame) {
    const MarkerBox box = MarkerBoxOf(frame->width, frame->height);
    return RegionLuma(frame, box.x, box.y);
}

// The order is top-left, top-right, bottom-left, bottom-right. The marker box's own x and y serve
// as the right and bottom offsets, so the last region is the marker box itself.
std::array<double, 4> CornerLuma(const AVFrame* frame) {
    const MarkerBox box = MarkerBoxOf(frame->width, frame->height);
    return {RegionLuma(frame, 0, 0), RegionLuma(frame, box.x, 0), RegionLuma(frame, 0, box.y),
            RegionLuma(frame, box.x, box.y)};
}

// How far each odd luma row stands from the mean of the rows beside it, on
// average: large where two fields of different content are woven together.
double Combing(const AVFrame* frame) {
    // Only odd rows that have rows on both sides count; with height 4, only row 1 is measured.
    // Rows of 100, 200, 100 at one column add |400 − 200| / 2 = 100, while a flat picture gives 0.
    const uint8_t* luma = frame->data[0];
    const ptrdiff_t stride = frame->linesize[0];
    double sum = 0;
    int count = 0;
    for (int y = 1; y + 1 < frame->height; y += 2)
        for (int x = 0; x < frame->width; ++x, ++count)
            sum += std::abs(2 * luma[y * stride + x] - luma[(y - 1) * stride + x] -
                            luma[(y + 1) * stride + x]) /
                   2.0;
    return count > 0 ? sum / count : 0;
}

// Returns null when no decoder exists for the codec or opening fails, so that stream is simply not
// decoded. pkt_timebase is taken from the stream for timestamp handling.
CodecPtr OpenDecoder(const AVStream* st) {
    const AVCodec* codec = lav::avcodec_find_decoder(st->codecpar->codec_id);
    if (codec == nullptr)
        return nullptr;
    CodecPtr ctx(lav::avcodec_alloc_context3(codec));
    lav::avcodec_parameters_to_context(ctx.get(), st->codecpar);
    ctx->pkt_timebase = st->time_base;
    CodecLockGuard lock;
    if (lav::avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}

// Drains every frame the decoder has ready. The first video picture is recognised by markerLuma
// still being empty, and only that picture fills the corners, combing and size. Each frame is
// unreferenced so the single frame object can be reused.
void Collect(AVCodecContext* ctx, AVFrame* frame, ScannedStream& scan) {
    while (lav::avcodec_receive_frame(ctx, frame) >= 0) {
        if (ctx->codec_type == AVMEDIA_TYPE_AUDIO)
            scan.decodedSamples += frame->nb_samples;
        else {
            if (scan.markerLuma.empty()) {
                scan.firstCorners = CornerLuma(frame);
                scan.firstCombing = Combing(frame);
                scan.width = frame->width;
                scan.height = frame->height;
            }
            scan.markerLuma.push_back(MarkerLuma(frame));
        }
        lav::av_frame_unref(frame);
    }
}

} // namespace

// Throws runtime_error when the file cannot be opened or gives no stream information. Streams that
// are not audio or video, or are not decoded at all, keep a null decoder and only have their
// packets counted.
std::vector<ScannedStream> ScanMedia(const std::string& path, bool decode) {
    AVFormatContext* raw = nullptr;
    if (lav::avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open " + path);
    TInputPtr ic(raw);
    {
        CodecLockGuard lock;
        if (lav::avformat_find_stream_info(ic.get(), nullptr) < 0)
            throw std::runtime_error("no stream information in " + path);
    }
    std::vector<ScannedStream> scans(ic->nb_streams);
    std::vector<CodecPtr> decoders(ic->nb_streams);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVCodecParameters* par = ic->streams[i]->codecpar;
        const char* type = lav::av_get_media_type_string(par->codec_type);
        scans[i].type = type != nullptr ? type : "unknown";
        scans[i].codec = lav::avcodec_get_name(par->codec_id);
        if (decode &&
            (par->codec_type == AVMEDIA_TYPE_AUDIO || par->codec_type == AVMEDIA_TYPE_VIDEO))
            decoders[i] = OpenDecoder(ic->streams[i]);
    }
    TPacketPtr pkt(lav::av_packet_alloc());
    TFramePtr frame(lav::av_frame_alloc());
    while (lav::av_read_frame(ic.get(), pkt.get()) >= 0) {
        const int index = pkt->stream_index;
        ScannedStream& scan = scans[index];
        // Post-increment makes this true only for a stream's first packet. Its time comes from
        // pts, or from dts when pts is missing, scaled by the stream time base into seconds.
        if (scan.packets++ == 0) {
            scan.firstPacketKey = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            scan.firstPtsSec = ts * av_q2d(ic->streams[index]->time_base);
        }
        if (decoders[index] && lav::avcodec_send_packet(decoders[index].get(), pkt.get()) >= 0)
            Collect(decoders[index].get(), frame.get(), scan);
        lav::av_packet_unref(pkt.get());
    }
    // A null packet puts each decoder into draining mode, so pictures it still holds back, such as
    // reordered ones, reach Collect.
    for (size_t i = 0; i < decoders.size(); ++i)
        if (decoders[i] && lav::avcodec_send_packet(decoders[i].get(), nullptr) >= 0)
            Collect(decoders[i].get(), frame.get(), scans[i]);
    return scans;
}

// Returns the first stream whose type matches. ADD_FAILURE is non-fatal, so a default-constructed
// stream is returned and the test goes on.
ScannedStream StreamOfType(const std::vector<ScannedStream>& streams, const std::string& type) {
    for (const ScannedStream& stream : streams)
        if (stream.type == type)
            return stream;
    ADD_FAILURE() << "no " << type << " stream";
    return {};
}

} // namespace kx::test

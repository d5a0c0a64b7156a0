// Transcode: the work of a task's run, from the opened files to the trailers.
#include <algorithm>

#include "engine/detail/TranscodeTypes.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"

namespace kx {

TFramePtr NewFrame() {
    TFramePtr frame(lav::av_frame_alloc());
    if (!frame)
        throw FFmpegException("av_mallocz fail");
    return frame;
}

TSampleBuffer::~TSampleBuffer() {
    Release();
}

void TSampleBuffer::Release() {
    if (planes_[0] != nullptr)
        lav::av_freep(&planes_[0]);
    std::fill(std::begin(planes_), std::end(planes_), nullptr);
    capacity_ = 0;
}

bool TSampleBuffer::Reserve(int samples, int channels, int sampleFormat) {
    if (samples <= capacity_ && channels == channels_ && sampleFormat == format_)
        return true;
    if (channels <= 0 || channels > 64)
        return false;
    Release();
    // Grow by half again, so that slowly growing blocks do not reallocate each time.
    const int wanted = std::max(samples, capacity_ + capacity_ / 2);
    if (lav::av_samples_alloc(planes_, nullptr, channels, wanted,
                              static_cast<AVSampleFormat>(sampleFormat), 0) < 0)
        return false;
    capacity_ = wanted;
    channels_ = channels;
    format_ = sampleFormat;
    return true;
}

// ---- the run -------------------------------------------------------------------------

TTranscoder::TTranscoder(TCustomFFmpeg& task) : task_(task), s_(task.settings_) {}

TTranscoder::~TTranscoder() {
    CloseCodecs();
}

void TTranscoder::Run() {
    packet_.reset(lav::av_packet_alloc());
    encoded_.reset(lav::av_packet_alloc());
    copyPacket_.reset(lav::av_packet_alloc());
    if (!packet_ || !encoded_ || !copyPacket_)
        throw FFmpegException("av_mallocz fail");
    taps_.Start();

    BuildInputTables();
    inputEnds_.NoteSizes();
    fillLimit_.Init(s_);
    BuildOutputStreams();
    // Decoders first: a subtitle encoder starts from its decoder's header.
    OpenDecoders();
    OpenEncoders();
    InitInputTimestamps();
    CopyFileMetadata();
    CopyChapters();
    WriteHeaders();
    ListStreamMapping();

    report_.Start();
    RunLoop();
    FinishOutputs();
    CloseCodecs();
}

void TCustomFFmpeg::Transcode() {
    TTranscoder transcoder(*this);
    transcoder.Run();
}

// Everything of a run lives in the TTranscoder of Transcode(); nothing is left on the task.
void TCustomFFmpeg::ReleaseTranscodeResources() {}

} // namespace kx

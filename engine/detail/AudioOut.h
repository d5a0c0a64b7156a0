// Audio output of a run (AudioOut.cpp): one block of decoded samples of an
// input stream into encoded packets of an output stream.
#pragma once

#include <cstdint>
#include <string>

struct AVFrame;

namespace kx {

class TCustomFFmpeg;
class TTranscoder;
struct TEncoderSide;
struct TFFmpegSettings;
struct TInputStreamState;
struct TOutputStreamState;

// Sample buffers of one format and channel count (av_samples_alloc), grown on
// demand and kept for the run.
class TSampleBuffer {
public:
    TSampleBuffer() = default;
    ~TSampleBuffer();
    TSampleBuffer(const TSampleBuffer&) = delete;
    TSampleBuffer& operator=(const TSampleBuffer&) = delete;
    // Room for `samples` samples; false when it cannot be had.
    bool Reserve(int samples, int channels, int sampleFormat);
    uint8_t** Planes() { return planes_; }
    int Capacity() const { return capacity_; }

private:
    void Release();
    uint8_t* planes_[64] = {};
    int capacity_ = 0;
    int channels_ = 0;
    int format_ = -1;
};

// Keeps audio in step with the input times by dropping or inserting samples
// (and, with "async" above 1, by letting the resampler stretch time),
// resamples or converts the sample format, queues samples in the stream's
// fifo and encodes whole encoder frames through the run's encoder side.
class TAudioOut {
public:
    explicit TAudioOut(TTranscoder& run);

    // False when the frame could not be converted at all and was left out.
    bool DoAudioOut(TOutputStreamState& ost, TInputStreamState& ist, const AVFrame* frame);
    // The samples the resampler still holds, into the fifo.
    void DrainResampler(TOutputStreamState& ost);
    // The end of an audio stream: what is queued, then what the encoder holds.
    void FlushAudioEncoder(TOutputStreamState& ost);

private:
    bool FollowInputFormat(TOutputStreamState& ost, const AVFrame* frame);
    bool EnsureAudioConverters(TOutputStreamState& ost, const AVFrame* frame);
    bool CreateResampler(TOutputStreamState& ost, const AVFrame* frame);
    bool CreateReformatter(TOutputStreamState& ost, const AVFrame* frame, int pair);
    bool RefuseFrames(TOutputStreamState& ost, const std::string& reason);
    bool RefuseResampling(TOutputStreamState& ost, const AVFrame* frame);
    bool SyncAudio(TOutputStreamState& ost, TInputStreamState& ist, const AVFrame* frame,
                   double syncIpts, const uint8_t** data, int& samples);
    void DropSamples(const AVFrame* frame, const uint8_t** data, int& samples, int count);
    void InsertSilence(const AVFrame* frame, const uint8_t** data, int& samples, int64_t count);
    bool QueueSamples(TOutputStreamState& ost, const AVFrame* frame, const uint8_t** data,
                      int samples);
    void EncodeQueuedAudio(TOutputStreamState& ost);
    void EncodeAudioFrame(TEncoderSide& side, int samples, bool pad);
    // AudioStart.cpp: the first block of a stream whose start is aligned.
    bool AlignAudioStart(TEncoderSide& side, const AVFrame* frame, const uint8_t** data,
                         int& samples);

    TTranscoder& run_;
    TCustomFFmpeg& task_;
    const TFFmpegSettings& s_;
    TSampleBuffer converted_; // resampled or converted samples
    TSampleBuffer silence_;   // silence followed by a block's samples
};

} // namespace kx

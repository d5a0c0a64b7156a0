// The working tables of one transcode run and the object that runs it.
//
// Transcode() builds a TTranscoder on its stack: every table below lives for
// one run and is freed when the run ends, also when it ends by an exception.
// Files:
//   Transcode.cpp        Run: the steps in order, closing codecs at the end
//   TranscodeSetup.cpp   input/output tables, sources, PrepareStream, two-pass files
//   TranscodeOpen.cpp    encoders, decoders, timestamps, metadata, chapters, headers
//   TranscodeLoop.cpp    the main loop, input choice, timestamps, joining, the end
//   TranscodePacket.cpp  ProcessPacket: decoding, stream copy, flushing encoders
//   VideoOut.cpp         EncodeVideoFrame, crop, scaling, PreprocessPicture
//   PictureTaps.cpp      the custom hook and the previews (TPictureTaps, PictureTaps.h)
//   AudioOut.cpp         audio output (TAudioOut, AudioOut.h): sync, resampling, fifo, frames
//   SubtitleOut.cpp      EncodeSubtitle
//   PacketWriter.cpp     WritePacket with bitstream filters, encoder packets
//   Report.cpp           the run's report (TTranscodeReport, TranscodeReport.h)
//   FilterGraph.cpp      video filter chains (TFilterChainBuilder, FilterChain.h)
//   InputEnd.cpp         inputs that end early, timestamp jumps too long to fill (InputEnd.h)
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/detail/AudioOut.h"
#include "engine/detail/FFmpeg.h"
#include "engine/detail/InputEnd.h"
#include "engine/detail/PictureColours.h"
#include "engine/detail/PictureFit.h"
#include "engine/detail/PictureTaps.h"
#include "engine/detail/TranscodeReport.h"
#include "media/AudioFormat.h"
#include "media/LibHandles.h"

extern "C" {
#include <libavutil/avutil.h>
}

struct AVAudioFifo;
struct AVCodecParameters;
struct AVBSFContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;
struct AVPacket;
struct AVSubtitle;
struct SwrContext;
struct SwsContext;

namespace kx {

TFramePtr NewFrame(); // raises "av_mallocz fail" when none can be had

// ---- input side --------------------------------------------------------------------
struct TInputFileState {
    bool Eof = false;
    bool NoPacket = false; // the demuxer asked to try again later
    int FirstStream = 0;   // index of its first stream in the input stream table
    int StreamCount = 0;
    // For telling an input that ended early from one read to its end.
    int64_t SizeAtStart = -1;           // bytes; -1 when the size is not known
    int64_t ReachedUs = AV_NOPTS_VALUE; // end of the latest packet read, in the file's own time
    int ReadError = 0; // the read failure that ended it, other than the end of file
    // The latest clock change found in one of its streams (TimeJumps.cpp):
    // its number and the shift that makes times of the new clock follow on.
    int JumpEpoch = 0;
    int64_t JumpOffsetUs = 0;
};

struct TInputStreamState {
    int File = 0;
    int Index = 0; // stream index within its file
    AVStream* Stream = nullptr;
    bool Free = true; // no output stream takes it yet
    bool Decoding = false;
    int64_t NextPtsUs = AV_NOPTS_VALUE; // presentation time expected next
    int64_t PtsUs = 0;                  // of the current picture or samples
    // Packet-level times from the demuxer's DTS, for copies and the discontinuity rule.
    int64_t NextDtsUs = AV_NOPTS_VALUE;
    int64_t DtsUs = 0;
    int64_t StartUs = 0; // rate emulation: when reading began
    // The clock change of its input that this stream's times follow, and its shift.
    int JumpEpoch = 0;
    int64_t JumpOffsetUs = 0;
    bool IsStart = true;
    bool PastRecordingTime = false;
    bool Flushed = false;
    int Quality = 0; // of the last decoded picture

    AVCodecContext* Decoder = nullptr; // owned; registered while open
    bool DecoderOpen = false;
    TFramePtr Frame; // the decoded picture or samples

    // Filter chain of a video stream (one graph per input video stream).
    TGraphPtr Graph;
    AVFilterContext* FilterSource = nullptr;
    AVFilterContext* FilterSink = nullptr;
    TFramePtr Filtered;
};

// ---- output side -------------------------------------------------------------------
// What the last coded picture reported (packet side data), for the report.
struct TCodedPicture {
    int Quality = 0; // lambda; / FF_QP2LAMBDA gives the quantiser
    int PictureType = 0;
    uint64_t Error[3] = {};
};

// The encoder side of one output stream. When inputs are joined, the records
// of every input's block share it: the encoded stream runs on across inputs.
struct TEncoderSide {
    TOutputFile* Output = nullptr;
    TOutputStream* Out = nullptr;
    AVStream* Stream = nullptr;
    AVCodecContext* Enc = nullptr; // owned by Out
    int TableIndex = 0;            // index of its first record (pass log name)
    bool Open = false;             // encoder opened and registered
    bool Flushed = false;
    int64_t FrameNumber = 0;               // pictures or audio frames given to the encoder
    int64_t SyncCounter = 0;               // video: next picture in frames; audio: samples encoded
    int64_t LastVideoPts = AV_NOPTS_VALUE; // last picture timestamp given to the encoder
    int64_t StartPictures = 0; // video: pictures by which the first one is repeated before it
    double EndSec = 0;         // end of the last written packet, in seconds
    int64_t LastMuxDts = AV_NOPTS_VALUE; // of the last written packet, stream time base
    // Audio.
    TFifoPtr Fifo;        // samples in the encoder's format, waiting for a whole frame
    TFramePtr AudioFrame; // reused for every frame given to the encoder
    int AudioFrameCapacity = 0;
    int64_t SamplesSent = 0; // samples given to the encoder
    // Added to the audio frames' timestamps: the encoder's priming where the
    // format cannot store the negative times that it would otherwise start with.
    int64_t SamplesOffset = 0;
    // Still to drop (or, below 0, silence to insert) at the start of the
    // sound, in output samples, where the format starts every stream at 0.
    int64_t AlignSamples = 0;
    // Two-pass and bitstream filters.
    TFilePtr PassLog;
    std::vector<TBsfPtr> Bsfs;
    TCodedPicture Coded;
    int64_t CodedPtsUs = AV_NOPTS_VALUE; // of the last coded picture
    // Time base of the packets handed to WritePacket: the encoder's, or the
    // first source's stream time base for a copy.
    AVRational PacketTimeBase{1, AV_TIME_BASE};
};

struct TOutputStreamState {
    int File = 0;   // output entry
    int Index = 0;  // stream index within the output
    int Source = 0; // index into the input stream table
    int SyncSource = 0;
    bool Encoding = false;
    bool ReportFlag = true;       // may supply the report's video figures
    bool InTimestampJump = false; // the source's times are off by more than can be filled
    std::shared_ptr<TEncoderSide> Side;

    // Video.
    bool VideoResample = false;
    TFramePtr TempPicture;
    TSwsPtr Scaler;
    TFramePtr HeldPicture;       // the last picture written, for the end of the input
    double PictureEndFrames = 0; // its end, in output pictures
    int ResampleWidth = 0, ResampleHeight = 0, ResamplePixelFormat = -1;
    int OriginalWidth = 0, OriginalHeight = 0; // first-frame input size
    bool VideoCrop = false;
    int Top = 0, Bottom = 0, Left = 0, Right = 0;
    int OriginalTop = 0, OriginalBottom = 0, OriginalLeft = 0, OriginalRight = 0;
    TFramePtr Cropped;       // a view of the decoded picture without the bands
    TPictureFit Fit;         // where the scaled picture sits in the encoder's frame
    TPictureColours Colours; // matrix and range of the source and of the output

    // Audio.
    bool AudioResample = false;
    TSwrPtr Resampler;
    int ReformatPair = -1; // output format + 64 x input format of Reformatter
    TSwrPtr Reformatter;
    TAudioFormat AudioInput;         // the decoded frames' format the converters take
    bool AudioRefused = false;       // frames of AudioInput cannot be converted
    bool AudioRefusalLogged = false; // said once per stream
};

// ---- the run -------------------------------------------------------------------------
class TTranscoder {
public:
    explicit TTranscoder(TCustomFFmpeg& task);
    ~TTranscoder();
    TTranscoder(const TTranscoder&) = delete;
    TTranscoder& operator=(const TTranscoder&) = delete;

    void Run();

private:
    // TranscodeSetup.cpp
    void BuildInputTables();
    void BuildOutputStreams();
    void CheckStreamMaps(int totalStreams);
    void AssignSources();
    int FindSource(int outputIndex, int mediaType) const;
    void PrepareStream(TOutputStreamState& ost);
    void CheckCopyAllowed(const AVCodecParameters* in) const;
    void PrepareCopy(TOutputStreamState& ost, TInputStreamState& ist);
    void PrepareEncode(TOutputStreamState& ost, TInputStreamState& ist);
    void PrepareVideoEncode(TOutputStreamState& ost, TInputStreamState& ist);
    void PreparePassLog(TOutputStreamState& ost, int tableIndex);
    // TranscodeOpen.cpp
    void OpenEncoders();
    void OpenEncoder(TOutputStreamState& ost);
    void SetStreamFromEncoder(TEncoderSide& side);
    void PlaceAudioStarts();
    double PictureReorderSec(const TOutputFile& output) const;
    void AlignWithZeroStartVideo(TEncoderSide& audio, double reorderSec);
    TEncoderSide* RepeatableVideo(const TOutputFile& output);
    void PrepareSubtitleEncoder(AVCodecContext* enc, const TInputStreamState& ist);
    void OpenDecoders();
    void InitInputTimestamps();
    void CopyFileMetadata();
    void CopyChapters();
    void InitBitstreamFilters();
    void WriteHeaders();
    void ListStreamMapping();
    void CloseCodecs();
    // TranscodeLoop.cpp
    void RunLoop();
    int ChooseInput(int current) const;
    double StreamTimeSec(const TOutputStreamState& ost) const;
    bool HandlePacket(int file);
    void FixTimestamps(AVPacket* pkt, TInputStreamState& ist);
    // TimeJumps.cpp
    void FollowTimeJumps(AVPacket* pkt, TInputStreamState& ist);
    int64_t JumpThresholdUs() const;
    bool BreaksFrom(const TInputStreamState& ist, int64_t timeUs, bool hasDts) const;
    bool NearAnotherStream(const TInputStreamState& ist, int64_t timeUs) const;
    void UpdateLengthFromData();
    bool PastRecordingTime(const AVPacket* pkt, TInputStreamState& ist);
    bool EndOfInput(int& file);
    void FinishOutputs();
    // InputEnd.cpp
    bool WroteNoMedia() const;
    // TranscodePacket.cpp
    int ProcessPacket(TInputStreamState& ist, int index, AVPacket* pkt);
    int DecodeFrames(TInputStreamState& ist, int index, AVPacket* pkt);
    int ReceiveFrames(TInputStreamState& ist, int index);
    void HandleVideoFrame(TInputStreamState& ist, int index, AVFrame* frame);
    void HandleAudioFrame(TInputStreamState& ist, int index, AVFrame* frame);
    int DecodeSubtitle(TInputStreamState& ist, int index, AVPacket* pkt);
    void EncodePicture(TInputStreamState& ist, int index, AVFrame* picture);
    void CopyToOutputs(TInputStreamState& ist, int index, const AVPacket* pkt);
    void CopyPacket(TOutputStreamState& ost, TInputStreamState& ist, const AVPacket* pkt);
    bool ReachedStartTime(int64_t timeUs, bool decoded) const;
    bool CutBeforeStart(TInputStreamState& ist, AVFrame* frame) const;
    void EmulateRate(const TInputStreamState& ist) const;
    // VideoOut.cpp
    int EncodeVideoFrame(TOutputStreamState& ost, TInputStreamState& ist, AVFrame* picture);
    int VideoFrameCount(TOutputStreamState& ost, double syncIpts);
    double SourcePictureFrames(const TOutputStreamState& ost) const;
    void HoldPicture(TOutputStreamState& ost, const AVFrame* picture);
    void ReleaseHeldPicture(TOutputStreamState& ost);
    void FinishLastPicture(TOutputStreamState& ost);
    AVFrame* CropPicture(TOutputStreamState& ost, AVFrame* picture);
    void CheckSizeChange(TOutputStreamState& ost, TInputStreamState& ist, const AVFrame* picture);
    void RebuildScaler(TOutputStreamState& ost, const AVFrame* picture);
    void PlanPicture(TOutputStreamState& ost, int width, int height, int format,
                     AVRational sampleAspect);
    void MakeScaler(TOutputStreamState& ost, int width, int height, int format);
    AVFrame* ScalePicture(TOutputStreamState& ost, AVFrame* picture);
    int SendPicture(TOutputStreamState& ost, TInputStreamState& ist, AVFrame* picture,
                    const AVFrame* decoded);
    void PreprocessPicture(TInputStreamState& ist, AVFrame* picture);
    bool DeinterlacePicture(AVFrame* picture);
    // SubtitleOut.cpp
    void EncodeSubtitle(TOutputStreamState& ost, TInputStreamState& ist, AVSubtitle* subtitle,
                        int64_t packetPtsUs);
    // PacketWriter.cpp
    int SendToEncoder(TEncoderSide& side, AVFrame* frame, const char* failure);
    void NoteCodedPicture(TEncoderSide& side, const AVPacket* pkt);
    void WritePassLog(TEncoderSide& side);
    void WritePacket(TEncoderSide& side, AVPacket* pkt);
    void WriteFiltered(TEncoderSide& side, AVPacket* pkt, size_t index);
    void KeepDtsIncreasing(TEncoderSide& side, AVPacket* pkt);
    void InterleavedWrite(TEncoderSide& side, AVPacket* pkt);
    void FlushEncoder(TOutputStreamState& ost);

    TCustomFFmpeg& task_;
    const TFFmpegSettings& s_;

    std::vector<TInputFileState> inputFiles_;
    std::vector<TInputStreamState> inputStreams_;
    std::vector<TOutputStreamState> outputStreams_;
    int firstEntryStreams_ = 0; // streams of the first output entry (joining)
    // Decoded pictures and sample blocks handed to encoders, and audio and video
    // packets copied: none at the end means that no media could be read.
    int64_t mediaFramesTaken_ = 0;
    TInputEndWatch inputEnds_{task_, inputFiles_};
    TFillLimit fillLimit_{task_};
    bool timesJumped_ = false; // a clock change was met: the container's length is not trusted
    int noPacketCount_ = 0;

    TPacketPtr packet_;                     // read from the inputs
    TPacketPtr encoded_;                    // received from the encoders
    TPacketPtr copyPacket_;                 // handed on to copied streams
    std::vector<TPacketPtr> filterPackets_; // one per bitstream filter of the longest chain
    std::vector<uint8_t> subtitleBuffer_;   // encoded subtitles, 1 MiB

    TTranscodeReport report_{task_, s_, outputStreams_};

    bool warnedDeinterlace_ = false;
    TPictureTaps taps_{task_}; // hooks and previews
    TAudioOut audio_{*this};   // after task_ and s_, which it takes
    friend class TAudioOut;
};

} // namespace kx

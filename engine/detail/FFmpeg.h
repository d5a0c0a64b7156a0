// One conversion task: the whole engine state of one conversion.
//
// A task is built in the caller's thread (options, input opening, output
// creation) and then run once, on a worker thread or in the caller's thread.
// The component's tasks wait for their turn parked and are built again, with
// their files opened, when their run starts (TFFmpeg).
// Files of the task:
//   FFmpeg.cpp          life cycle, run model, pause gate
//   CodecRegistry.cpp   the codecs a run has opened and not closed yet (TCodecRegistry)
//   FFmpegOptions.cpp   ParseOption, ApplyOptionLines, SetGenericOption
//   OptionParser.cpp    the named options (TOptionParser)
//   Presets.cpp         built-in presets and preset files (ApplyPreset)
//   Targets.cpp         VCD/SVCD/DVD/DV targets (ApplyTarget)
//   InputFile.cpp       input opening (TInputOpener), ReadsLike, FindCodecByName
//   InputFacts.cpp      what an opening read, as plain data, and the facts kept per file
//   TaskRecords.cpp     building from the option records, parking, building again
//   OutputFile.cpp      output creation (TOutputBuilder), CheckInputStreamKinds
//   OutputStreams.cpp   the streams of an output and their encoder settings (TOutputBuilder)
//   Transcode*.cpp      Transcode and everything it runs (set-up, loop, audio, report)
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/detail/CodecRegistry.h"
#include "engine/detail/EngineSync.h"
#include "engine/FFmpegRecords.h"
#include "engine/detail/FFmpegSettings.h"
#include "engine/detail/InputFacts.h"
#include "engine/detail/OutputCheck.h"
#include "engine/Previewer.h"
#include "media/BitmapConverter.h"
#include "media/OptionContexts.h"

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVStream;

namespace kx {

class TAVProbe;
class TCustomFFmpeg;

// One input file: opened (Context set) or, while its task waits for its
// turn, only described by its facts.
struct TInputFile {
    TInputFile() = default;
    ~TInputFile(); // closes the format context
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    AVFormatContext* Context = nullptr; // owned; opened through OpenInputURL; null while waiting
    std::string FileName;               // as given (UTF-8)
    TInputFacts Facts;                  // what the opening read; kept while waiting
    int64_t TimeOffsetUs = 0;           // added to every timestamp of this input
    int64_t SeekTargetUs = 0;           // the file's time that the offset takes to its start
    std::array<double, MaxStreams> TimeScale{}; // "itsscale" per stream; 0 = not set
    // Input codec slot per stream index: the decoder forced by name, or null
    // (the transcode then takes the default decoder of the stream's codec id).
    std::vector<const AVCodec*> Decoders;
};

// One output stream as created from the settings. Today's AVStream carries
// no codec context: the encoder settings live in `Enc`, owned here, and are
// copied to the stream's codecpar when the header is written (transcode).
struct TOutputStream {
    TOutputStream() = default;
    ~TOutputStream(); // frees Enc
    TOutputStream(const TOutputStream&) = delete;
    TOutputStream& operator=(const TOutputStream&) = delete;

    AVStream* Stream = nullptr;    // owned by the output's format context
    AVCodecContext* Enc = nullptr; // owned; codec_type always set; unopened until the transcode
    // The output codec slot: the encoder found by name, or null when the
    // default encoder of Enc->codec_id is meant.
    const AVCodec* Encoder = nullptr;
    bool StreamCopy = false;
    TBitstreamFilterChain BitstreamFilters; // applied in order by WritePacket
    // Encoder-private options for avcodec_open2, already limited to the
    // options that this stream's encoder knows.
    TOptionPairs EncoderOptions;
};

// One output file. When inputs are joined, the task's output table holds the
// same TOutputFile once per input.
struct TOutputFile {
    TOutputFile() = default;
    ~TOutputFile(); // closes the byte stream (when open) and frees the context
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Owned. Context->pb is opened through OpenOutputForWriting when the run
    // starts, never while the task waits, so that a task that does not run
    // leaves the disk as it was.
    AVFormatContext* Context = nullptr;
    std::string FileName; // as given (UTF-8)
    // The file the run writes: a hidden work file beside FileName that takes
    // its name when the run keeps it, or FileName itself (devices, URLs).
    // Empty while the byte stream is not open.
    std::string WorkName;
    std::vector<std::unique_ptr<TOutputStream>> Streams; // index = stream index

    // Frees the streams and the context of an output whose byte stream was
    // never opened: a task waiting for its turn keeps only the name.
    void ForgetContext();
};

// "map": input stream (file, stream) feeding the next output stream, with its sync stream.
struct TStreamMap {
    int File = 0;
    int Stream = 0;
    int SyncFile = 0;
    int SyncStream = 0;
};

// "map_meta_data": copy the metadata of input file In into output file Out.
struct TMetaDataMap {
    int Out = 0;
    int In = 0;
};

// Callbacks that the component installs in a task.
using TTaskProgressCallback = std::function<void(
    TCustomFFmpeg* task, int inputIndex, int frameCount, int frameRate, float qscale,
    float kbitRate, int64_t writtenBytes, int64_t positionUs, int64_t lengthUs)>;
using TTaskPreviewCallback =
    std::function<void(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex, int64_t ptsUs)>;
using TTaskHookCallback = std::function<void(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex,
                                             int64_t ptsUs, bool& writeBack, bool& stopHooking)>;
using TTaskTerminateCallback = std::function<void(TCustomFFmpeg* task)>;

// The lines of an option text as (lower-cased name, value): the text is
// trimmed, line breaks and the literal "<CRLF>" separate lines, each line is
// split at its first "=" (no "=": empty value); names and values are not trimmed.
TOptionPairs SplitOptionLines(const std::string& text);

// Preview flag bits.
enum : int { pfPreview = 1, pfPreviewBitmap = 2 };
// The one lock of the preview flags of all tasks.
std::mutex& PreviewFlagsLock();

// Applies the thread priority to the calling thread: SCHED_IDLE, nice 19, 10, 0.
void ApplyThreadPriority(TThreadPriority priority);

class TCustomFFmpeg {
public:
    // `maxFiles` (1 to 512) sizes every per-file table; outside raises EAssertionFailed.
    explicit TCustomFFmpeg(int maxFiles);
    virtual ~TCustomFFmpeg();
    TCustomFFmpeg(const TCustomFFmpeg&) = delete;
    TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

    // ---- building (caller's thread) -------------------------------------------
    // Releases what is left, restores the defaults and creates the option contexts.
    void PrepareTask();
    void ResetSettings();
    // One option; raises FFmpegException, EAssertionFailed or EConvertError on a bad value.
    void ParseOption(const std::string& name, const std::string& value);
    // An option text: one "name=value" per line, lines split at line breaks or "<CRLF>".
    void ApplyOptionLines(const std::string& text, bool forInput);
    // A library option by name (templates, then encoder-private options).
    bool SetGenericOption(const std::string& name, const std::string& value);
    // kind "a", "v", "s" or "f"; a built-in preset name or a file path.
    void ApplyPreset(const std::string& kind, const std::string& name);
    // type "vcd", "svcd", "dvd", "dv", "dv50"; norm "pal", "ntsc", "film" or anything for automatic.
    void ApplyTarget(const std::string& type, const std::string& norm,
                     const std::string& fallbackNorm);
    // Opens the input and reads its streams; false with LastErrorText set.
    bool OpenInputFile(const std::string& fileName);
    // Adds an input from facts read by an earlier opening of the same file
    // with the same input options: settings, checks and messages as
    // OpenInputFile, but no file is opened (the input has no context).
    bool AddInputFromFacts(const std::string& fileName, const TInputFacts& facts);
    // True when opening a file with the task's settings as they stand reads
    // it as `probed` was read (opened with no forced format, options or hints):
    // nothing forced, no format option set, and no demuxer hint that the
    // demuxer found for it takes. Its facts can then stand in for an opening.
    bool ReadsLike(const AVFormatContext* probed) const;
    // The number of output entries, or -1 with LastErrorText set.
    int OpenOutputFile(const std::string& fileName, bool join);
    void NewVideoStream(TOutputFile& output);
    void NewAudioStream(TOutputFile& output);
    void NewSubtitleStream(TOutputFile& output);
    void CheckInputStreamKinds(bool join, bool& hasVideo, bool& hasAudio, bool& hasSubtitle) const;
    // Looks an encoder or decoder up by name; false with LastErrorText set.
    // `codec` receives the codec found (null for an empty name).
    bool FindCodecByName(const std::string& name, int mediaType, bool encoder, int strict,
                         int& codecId, const AVCodec** codec = nullptr);

    // ---- running ------------------------------------------------------------------
    // Starts the task: on a new worker thread when `threaded` (true returned),
    // else runs it to its end now (false returned). Nothing for a task that
    // is running or terminated, or that has no input or output (it fails and
    // terminates at once).
    bool BeginConversion(bool threaded, TThreadPriority priority);
    void RunConversion();
    void FinishTask();
    // Sets the stop request; with `wait`, waits for the worker (pumping on the main thread).
    void RequestStop(bool wait);
    // RequestStop for a running task; a task that never started is terminated
    // on a short-lived thread of its own.
    void StopTask(bool wait);
    void ReleaseResources();
    // The first step of a run, on the thread that runs the task: nothing
    // here; a task built from records opens its files now.
    virtual void OpenFilesForRun() {}
    // Implemented by the transcode (engine/Transcode*.cpp).
    void Transcode();

    // ---- pause gate ------------------------------------------------------------------
    void Pause();
    void Resume();
    bool Paused() const { return pauseGate_.IsClosed(); }
    // The transcode loop calls this before every packet and between repeated
    // frames; it blocks while the task is paused (a stop request releases it).
    void WaitWhilePaused() { pauseGate_.Pass(); }

    // ---- state ---------------------------------------------------------------------------
    int MaxFiles() const { return maxFiles_; }
    const TFFmpegSettings& Settings() const { return settings_; }
    TFFmpegSettings& MutableSettings() { return settings_; }
    const TOptionContexts& OptionContexts() const { return optionContexts_; }
    int InputCount() const { return static_cast<int>(inputs_.size()); }
    TInputFile& Input(int index) { return *inputs_.at(index); }
    const TInputFile& Input(int index) const { return *inputs_.at(index); }
    int OutputCount() const { return static_cast<int>(outputs_.size()); }
    TOutputFile& Output(int index) { return *outputs_.at(index); }
    const TOutputFile& Output(int index) const { return *outputs_.at(index); }
    const std::vector<TStreamMap>& StreamMaps() const { return streamMaps_; }
    const std::vector<TMetaDataMap>& MetaDataMaps() const { return metaDataMaps_; }
    bool Joining() const { return joining_; }
    bool UsingFilters() const { return usingFilters_; }

    bool Running() const { return running_; }
    bool StopRequested() const { return stopRequest_; }
    bool Completed() const { return completed_; }
    bool Terminated() const { return terminated_; }
    bool Failed() const { return failed_; }
    std::string ErrorText() const;
    // An input ended before its end (cut, or shortened while it was read):
    // what could be read was converted. The warning names the position reached.
    bool InputEndedEarly() const { return inputEndedEarly_; }
    int64_t InputEndUs() const; // input time reached; -1 when no input ended early
    std::string WarningText() const;
    // Where a stopped run kept its partial output when a file had the
    // output's name (that file stays); empty otherwise.
    std::string KeptOutput() const;
    void NoteInputEndedEarly(int64_t reachedUs, const std::string& warning);
    // A completed run's outputs were read back: true when they matched what
    // the run wrote; otherwise VerifyProblem says what did not.
    bool Verified() const { return verified_; }
    std::string VerifyProblem() const;
    // The run's final report: how long the output is, as written.
    void NoteWrittenLength(int64_t lengthUs) { writtenLengthUs_ = lengthUs; }
    const std::string& LastErrorText() const { return lastErrorText_; }
    void SetLastErrorText(const std::string& text) { lastErrorText_ = text; }

    int64_t ProgressIntervalUs() const { return progressIntervalUs_; }
    void SetProgressIntervalUs(int64_t value) { progressIntervalUs_ = value; }
    int64_t PreviewIntervalUs() const { return previewIntervalUs_; }
    int64_t TotalLengthUs() const { return totalLengthUs_; }
    int PreviewFlags() const; // under PreviewFlagsLock
    // Clearing pfPreview frees the previewer (on the main thread, after the lock is left).
    void SetPreviewFlags(int flags);

    TTaskProgressCallback OnProgress;
    TTaskPreviewCallback OnPreviewBitmap;
    TTaskHookCallback OnCustomHook;
    TTaskTerminateCallback OnTerminate;

protected:
    friend class TFFmpegList;
    friend class TOptionParser;  // the named options fill the settings and tables
    friend class TInputOpener;   // adds the inputs
    friend class TOutputBuilder; // adds the outputs and their streams

    // A library option that only encoders or muxers of their own know.
    bool SetEncoderPrivateOption(const std::string& name, const std::string& value);
    // Frees the inputs, outputs and option contexts and restores the default
    // settings and tables, so that the task can be built again.
    void ResetBuild();
    // Closes the outputs' byte streams at the end of a run: kept unless the
    // task failed; a failed task's incomplete outputs are removed and its
    // error text says so.
    void CloseOutputs();
    // Reads the closed outputs back (see OutputCheck.h).
    void VerifyOutputs(const std::vector<TOutputExpectation>& expected);
    void Fail(const std::string& message); // logs at llQuiet, sets failed and the error text
    // Logs the removal and appends IncompleteOutputRemoved to the error text.
    void NoteRemovedOutput(const std::string& fileName);
    void NoteKeptOutput(TOutputFile& output, const std::string& keptAs);
    // Called by ReleaseResources right before the inputs are closed.
    virtual void BeforeInputsClosed() {}
    // 1: the task may start; 0: it is running or finished already; -1: it
    // lacks an input or output (claimed for termination, error text in `why`).
    int ClaimStart(std::string& why);
    void TerminateUnstarted(); // body of the engine's terminate thread
    void JoinThreads();

    const int maxFiles_;
    TFFmpegSettings settings_;
    TOptionContexts optionContexts_;
    std::vector<std::unique_ptr<TInputFile>> inputs_;             // at most maxFiles_
    std::vector<std::shared_ptr<TOutputFile>> outputs_;           // at most maxFiles_ entries
    std::vector<std::array<double, MaxStreams>> inputTimeScales_; // per input index, maxFiles_
    std::vector<TStreamMap> streamMaps_;                          // at most maxFiles_ x MaxStreams
    std::vector<TMetaDataMap> metaDataMaps_;                      // at most maxFiles_
    bool joining_ = false;      // an output was created with the join flag
    bool usingFilters_ = false; // the last output was created with a filter chain
    int64_t totalLengthUs_ = -1;
    int64_t progressIntervalUs_ = 500000;
    const int64_t previewIntervalUs_ = 100000;
    int previewFlags_ = 0; // guarded by PreviewFlagsLock()
    std::shared_ptr<TPreviewer>
        previewer_; // guarded by PreviewFlagsLock(); made on the first preview
    // Under PreviewFlagsLock: stores the flags; a cleared pfPreview gives up
    // the previewer, returned so that it is freed after the lock is left
    // (freeing waits for the main thread, which may be waiting for the lock).
    std::shared_ptr<TPreviewer> SetPreviewFlagsLocked(int flags);
    // The previewer to show a picture in (made on first use); null when pfPreview is off.
    std::shared_ptr<TPreviewer> PreviewerToShow();
    // Clears pfPreview of this task only and lets its previewer go.
    void StopPreviewer();
    std::string lastErrorText_;

    // Status flags: written by the thread that runs the task, read by any.
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequest_{false};
    std::atomic<bool> completed_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> inputEndedEarly_{false};
    std::atomic<bool> verified_{false};
    std::atomic<int64_t> writtenLengthUs_{-1};
    // guards errorText_, warningText_, inputEndUs_, keptOutput_, verifyProblem_
    mutable std::mutex errorMutex_;
    std::string errorText_;
    std::string warningText_;
    std::string keptOutput_;
    std::string verifyProblem_;
    int64_t inputEndUs_ = -1;

    TManualResetEvent conversionDone_{true};  // reset while the worker runs
    TManualResetEvent terminationDone_{true}; // reset while the terminate thread runs
    std::thread worker_;                      // the worker of a threaded run; joined on destruction
    std::atomic<bool> hasWorker_{false};      // the worker is the task's current thread
    std::thread terminateThread_;             // finishes a task that never started
    std::atomic<bool> terminateStarted_{
        false}; // the task was claimed for termination without a run
    std::mutex
        runMutex_; // serialises the claim of a task (start or terminate) and the stop request
    TPauseGate pauseGate_;

    TCodecRegistry openedEncoders_{true}; // closed by RunConversion after a failure
    TCodecRegistry openedDecoders_{false};

    TBitmapConverter hookConverter_;    // custom hook pictures
    TBitmapConverter previewConverter_; // preview pictures

    // ==== Transcode state =====================================================
    // Members added by the transcode (engine/Transcode*.cpp) go below this
    // line; larger types go into engine/detail/TranscodeTypes.h. Release them in
    // ReleaseTranscodeResources, which ReleaseResources calls.
    void ReleaseTranscodeResources();
    // The run's tables live in a TTranscoder on Transcode()'s stack; it
    // works on the task's settings, files, callbacks and codec registries.
    friend class TTranscoder;
    friend class TPictureTaps; // the hook and preview converters, the previewer
};

// The task as used by the component: adds a prober per input and stored
// copies of the option records. Built from the records, it can wait for its
// turn parked, holding no file, demuxer, codec or output context, only the
// records and the facts of its inputs; its run builds it again with the
// files opened (TaskRecords.cpp).
class TFFmpeg : public TCustomFFmpeg {
public:
    explicit TFFmpeg(int maxFiles);
    ~TFFmpeg() override;

    // Facts read before for the input about to be added (the task's input
    // options already applied), or nothing: the input is then opened.
    using TFactsSource = std::function<std::optional<TInputFacts>(const TCustomFFmpeg& task)>;
    // Applies an input record (may be null) and adds the input. False with
    // LastErrorText set; a fault in the options raises.
    bool AddInputRecord(const std::string& fileName, const TInputOptions* options,
                        const TFactsSource& known);
    // Applies an output record (may be null) and creates the output with its
    // extra streams. False with LastErrorText set (the stored copy is reset);
    // a fault in the options raises.
    bool AddOutputRecord(const std::string& fileName, const TOutputOptions* options);
    // Lets go of everything but the records and the facts.
    void Park();
    bool Parked() const { return parked_; }
    // Builds a parked task again from its records and facts, opening nothing,
    // so that more records can be added.
    void Unpark();
    // Builds a parked task again with its files opened, as its run does; an
    // input that now shows other streams fails with InputChangedSinceAdded.
    void OpenFilesForRun() override;

    // Lets a new prober describe the opened input `index`.
    void AttachProber(int index);
    TAVProbe* Prober(int index) const; // null when none

    void StoreInputOptions(int index, const TInputOptions& options);
    void StoreOutputOptions(int index, const TOutputOptions& options);
    void ResetOutputOptionsAt(int index);
    const TInputOptions& InputOptions(int index) const { return inputOptions_.at(index); }
    const TOutputOptions& OutputOptions(int index) const { return outputOptions_.at(index); }

protected:
    void BeforeInputsClosed() override;

private:
    // One record applied, in the order of the calls: an input or an output
    // record, with or without options (stored at Index).
    struct TRecord {
        bool Input = false;
        std::string FileName;
        bool HasOptions = false;
        int Index = 0;
    };
    void ApplyInputRecord(const std::string& fileName, const TInputOptions& options);
    void ApplyOutputRecord(int outputIndex, const std::string& fileName,
                           const TOutputOptions& options, TOptionPairs& defaults);
    void ApplyOutputFields(const TOutputOptions& options);
    void ApplyMetadata(const TStreamInfo& info);
    void CreateExtraStreams(const TOutputOptions& options, TOptionPairs& defaults);
    void Rebuild(bool openFiles);
    bool RebuildInput(const TRecord& record, const TInputFacts& facts, bool openFiles);

    std::vector<TRecord> records_;
    int baseVerbosity_ = 1; // the verbosity before the first record
    bool parked_ = false;
    std::vector<std::unique_ptr<TAVProbe>>
        probers_;                               // by input index; attached to the input contexts
    std::vector<TInputOptions> inputOptions_;   // by input index, maxFiles_ entries
    std::vector<TOutputOptions> outputOptions_; // by output index, maxFiles_ entries
};

} // namespace kx

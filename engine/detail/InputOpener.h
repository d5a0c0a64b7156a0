// Adding one input file to a task: the checks before any opening, the
// demuxer opened with the task's hints, options and forced decoders, the
// stream analysis, the seek to the start time, and the settings that later
// output streams take over from the input. An opener is made for each input
// and keeps nothing of its own; it works on the task's settings and tables.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct AVCodec;
struct AVFormatContext;
struct AVInputFormat;

namespace kx {

class TCustomFFmpeg;
struct TFFmpegSettings;
struct TFileStamp;
struct TInputFacts;
struct TInputFile;
struct TOptionContexts;
struct TStreamFacts;

class TInputOpener {
public:
    explicit TInputOpener(TCustomFFmpeg& task);

    // Opens the input and reads its streams; false with the task's LastErrorText set.
    bool Open(const std::string& fileName);
    // Adds an input from facts read by an earlier opening; no file is opened.
    bool AddFromFacts(const std::string& fileName, const TInputFacts& facts);

private:
    struct TConsumption;
    struct TForcedDecoders {
        int VideoId = 0, AudioId = 0, SubtitleId = 0;
        const AVCodec *Video = nullptr, *Audio = nullptr, *Subtitle = nullptr;
    };
    void FreeConsumables();
    bool BeginInput(const std::string& fileName, bool checkFile, const AVInputFormat*& format);
    AVFormatContext* OpenDemuxer(const std::string& fileName, const AVInputFormat* format);
    bool AnalyseInput(TInputFile& input, const std::optional<TFileStamp>& stamp);
    int64_t SeekTarget(const TInputFacts& facts) const;
    void AppendInput(std::unique_ptr<TInputFile> input, int64_t seekTargetUs);
    bool SelectProgram(AVFormatContext* ic);
    // The decoders named by the codec options; false with LastErrorText set.
    bool FindForcedDecoders(TForcedDecoders& forced);
    // Forces the decoders named by the codec options on the input; false with LastErrorText set.
    bool ForceDecoders(AVFormatContext* ic);
    void SeekToStart(AVFormatContext* ic, const std::string& fileName, int64_t targetUs);
    void TakeInputStreamSettings(TInputFile& input);
    void TakeVideoSettings(int index, const TStreamFacts& stream);
    void ApplyStreamChoices(AVFormatContext* ic);

    TCustomFFmpeg& task_;
    TFFmpegSettings& settings_;             // the task's
    const TOptionContexts& optionContexts_; // the task's
};

} // namespace kx

// Creating one output file of a task: the muxer chosen by the forced format
// or the file name, the checks on the file, the streams of each kind with
// their encoder settings, the muxer settings, and the join of all inputs into
// it. A builder is made for each output or stream and keeps nothing of its
// own; it works on the task's settings and tables.
#pragma once

#include <string>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVOutputFormat;

namespace kx {

class TCustomFFmpeg;
struct TFFmpegSettings;
struct TOptionContexts;
struct TOutputFile;
struct TOutputStream;
struct TStreamKind;

class TOutputBuilder {
public:
    explicit TOutputBuilder(TCustomFFmpeg& task);

    // Creates the output with its streams; the number of output entries, or
    // -1 with the task's LastErrorText set.
    int Open(const std::string& fileName, bool join);
    void NewVideoStream(TOutputFile& output);
    void NewAudioStream(TOutputFile& output);
    void NewSubtitleStream(TOutputFile& output);

private:
    // The steps of Open; a step that fails has set the task's LastErrorText.
    void Fail(std::string message);
    bool HasRoomFor(bool join);
    const AVOutputFormat* ChooseFormat(const std::string& fileName);
    void SetFileMetadata(AVFormatContext* oc);
    bool CheckOutputFile(const std::string& fileName, const AVOutputFormat* format);
    // A new stream whose codec context has the defaults of `encoder` (null: generic ones).
    TOutputStream& AddOutputStream(TOutputFile& output, int mediaType,
                                   const AVCodec* encoder = nullptr);
    // The encoder a new stream of that kind gets: by name (slot filled) or by the format.
    const AVCodec* ResolveEncoder(TOutputFile& output, int mediaType, const std::string& name,
                                  int& codecId, const AVCodec*& slot);
    // A stream of the kind with the parts all kinds share; the kind's settings are consumed.
    TOutputStream& NewStream(TOutputFile& output, TStreamKind& kind);
    void CopyStreamOptions(TOutputStream& stream, int mediaType);
    void SetVideoEncoderParams(TOutputStream& stream);
    void SetAudioEncoderParams(TOutputStream& stream);
    void FitAudioToEncoder(AVCodecContext* enc, const AVCodec* encoder);
    void CreateOutputStreams(TOutputFile& output, bool join);
    void SetMuxerParams(TOutputFile& output);
    void ApplyJoin();
    // Add time: the output must not be one of the task's own inputs.
    bool IsOwnInput(const std::string& fileName) const;

    TCustomFFmpeg& task_;
    TFFmpegSettings& settings_;       // the task's
    TOptionContexts& optionContexts_; // the task's
};

} // namespace kx

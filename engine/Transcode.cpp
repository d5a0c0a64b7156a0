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

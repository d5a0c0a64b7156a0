// One playback's input: opening the file, choosing and opening the streams,
// the read loop that fills the packet queues, and seeking.
#include <pthread.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"
#include "media/UnicodeProtocol.h"
#include "platform/MainThread.h"
#include "player/detail/Playback.h"
#include "player/detail/StartThread.h"

namespace kx::player {

namespace {

// Each TPlaybackState takes the next value at construction, starting at 1. The play thread uses it
// to ignore user events posted for another playback.
std::atomic<int64_t> gNextSerial{1};

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Blocking reads of the format library end when the playback is closed.
int DecodeInterrupt(void* opaque) {
    // A nonzero return makes the blocked format-library call give up, so closing a playback also
    // ends an open or read in progress.
    return static_cast<TPlaybackState*>(opaque)->AbortRequest.load() ? 1 : 0;
}

// Returns an opened decoder or nullptr. A missing codec, a failed parameter copy and a failed open
// all end in the same log line and free the context. Decoding runs single-threaded, and the open
// itself happens under CodecLockGuard.
AVCodecContext* OpenDecoder(TPlaybackState* pb, AVStream* stream) {
    const TDecodingSettings& settings = pb->Player->Settings;
    const AVCodec* codec = lav::avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = codec ? lav::avcodec_alloc_context3(codec) : nullptr;
    int ret = -1;
    if (context != nullptr && lav::avcodec_parameters_to_context(context, stream->codecpar) >= 0) {
        context->pkt_timebase = stream->time_base;
        context->workaround_bugs = settings.WorkaroundBugs;
        context->error_concealment = settings.ErrorConcealment;
        context->thread_count = 1;
        CodecLockGuard lock;
        ret = lav::avcodec_open2(context, codec, nullptr);
    }
    if (ret < 0) {
        pb->Player->LogError("avcodec_open() failed.", false);
        lav::avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

// Leaves the pointer null, so a second call for the same decoder returns at once.
void FreeDecoder(AVCodecContext*& context) {
    if (context == nullptr)
        return;
    CodecLockGuard lock;
    lav::avcodec_free_context(&context);
}

// AudioIndex is set only once the device has opened. On a device failure the decoder is freed and
// AudioStream cleared again, so no audio stream is left marked as open.
bool OpenAudioComponent(TPlaybackState* pb, AVStream* stream) {
    pb->AudioCodec = OpenDecoder(pb, stream);
    if (pb->AudioCodec == nullptr)
        return false;
    pb->AudioStream = stream;
    if (!OpenAudioDevice(pb)) {
        FreeDecoder(pb->AudioCodec);
        pb->AudioStream = nullptr;
        return false;
    }
    pb->AudioIndex = stream->index;
    pb->AudioDurationUs =
        stream->duration == AV_NOPTS_VALUE
            ? -1
            : lav::av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
    // The coefficient whose N-th power is 0.01; for a count of 20 it is about 0.794.
    pb->AudioDiffCoef = std::exp(std::log(0.01) / kAudioDiffAverageCount);
    // The length of two device buffers in seconds; 1024 samples at 44100 Hz give about 0.046 s.
    pb->AudioDiffThreshold = 2.0 * kAudioBufferSamples / pb->DeviceRate;
    // The flush marker is queued before the device is unpaused, so it is the first entry the audio
    // side takes.
    pb->AudioQueue.PutFlush();
    lav::SDL_PauseAudioDevice(pb->AudioDevice, 0);
    return true;
}

bool OpenVideoComponent(TPlaybackState* pb, AVStream* stream) {
    pb->VideoCodec = OpenDecoder(pb, stream);
    if (pb->VideoCodec == nullptr)
        return false;
    pb->VideoIndex = stream->index;
    pb->VideoStream = stream;
    const AVRational rate = lav::av_guess_frame_rate(pb->Format, stream, nullptr);
    // A frame rate of 25/1 gives 0.04 s. When no valid rate is guessed, FrameDurationSec keeps its
    // earlier value.
    if (rate.num > 0 && rate.den > 0)
        pb->FrameDurationSec = av_q2d(av_inv_q(rate));
    pb->VideoQueue.PutFlush();
    // If the decoder thread cannot start, the decoder is freed and the stream fields reset, so the
    // caller sees video as not opened.
    if (!StartThread(pb->Player, pb->VideoThread, VideoThreadBody, pb)) {
        FreeDecoder(pb->VideoCodec);
        pb->VideoIndex = -1;
        pb->VideoStream = nullptr;
        return false;
    }
    return true;
}

bool OpenSubtitleComponent(TPlaybackState* pb, AVStream* stream) {
    pb->SubtitleCodec = OpenDecoder(pb, stream);
    if (pb->SubtitleCodec == nullptr)
        return false;
    pb->SubtitleIndex = stream->index;
    pb->SubtitleStream = stream;
    pb->SubtitleQueue.PutFlush();
    if (!StartThread(pb->Player, pb->SubtitleThread, SubtitleThreadBody, pb)) {
        FreeDecoder(pb->SubtitleCodec);
        pb->SubtitleIndex = -1;
        pb->SubtitleStream = nullptr;
        return false;
    }
    return true;
}

// WantedStream is indexed by media type. The result is a stream index, or negative when none fits;
// `related` ties a subtitle choice to the chosen video stream.
int BestStream(TPlaybackState* pb, AVMediaType type, int related) {
    const int wanted = pb->Player->Settings.WantedStream[type];
    return lav::av_find_best_stream(pb->Format, type, wanted, related, nullptr, 0);
}

// Picks one stream of each kind and opens its decoder. Streams not chosen are discarded.
void OpenComponents(TPlaybackState* pb) {
    // Every stream starts out discarded. A stream gets AVDISCARD_DEFAULT back only when its
    // component opened, so packets of failed or unchosen streams are not demuxed.
    AVFormatContext* ctx = pb->Format;
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = AVDISCARD_ALL;
    TCustomPlayer* player = pb->Player;
    const int audio = player->DisableAudio ? -1 : BestStream(pb, AVMEDIA_TYPE_AUDIO, -1);
    const int video = player->DisableVideo ? -1 : BestStream(pb, AVMEDIA_TYPE_VIDEO, -1);
    // Subtitles are off whenever video is disabled. When no video stream was found, -1 is passed
    // as `related`.
    const int subtitle = player->DisableVideo ? -1 : BestStream(pb, AVMEDIA_TYPE_SUBTITLE, video);
    if (audio >= 0 && OpenAudioComponent(pb, ctx->streams[audio]))
        ctx->streams[audio]->discard = AVDISCARD_DEFAULT;
    if (video >= 0 && OpenVideoComponent(pb, ctx->streams[video]))
        ctx->streams[video]->discard = AVDISCARD_DEFAULT;
    if (subtitle >= 0 && OpenSubtitleComponent(pb, ctx->streams[subtitle]))
        ctx->streams[subtitle]->discard = AVDISCARD_DEFAULT;
}

// Returns false on any failure after logging it. pb->Format is set as soon as the input is open,
// so CloseStreams can close it even when a later step fails.
bool OpenInput(TPlaybackState* pb) {
    TCustomPlayer* player = pb->Player;
    // An open given up while it read says nothing more about its file.
    auto failed = [pb, player](const std::string& text) {
        player->LogError(text, !pb->AbortRequest);
        return false;
    };
    const std::string& name = pb->FileName;
    AVFormatContext* ctx = lav::avformat_alloc_context();
    if (ctx == nullptr)
        return failed(MediaErrorText(name, AVERROR(ENOMEM)));
    // Set before the open, so a blocking open also ends once AbortRequest is raised.
    ctx->interrupt_callback.callback = DecodeInterrupt;
    ctx->interrupt_callback.opaque = pb;
    AVDictionary* options = nullptr;
    // Only when both sizes are positive, for example "640x480".
    if (player->FrameWidth > 0 && player->FrameHeight > 0)
        lav::av_dict_set(&options, "video_size",
                         Format("%dx%d", player->FrameWidth, player->FrameHeight).c_str(), 0);
    int ret = OpenInputURL(&ctx, name, nullptr, &options);
    lav::av_dict_free(&options);
    if (ret < 0)
        return failed(MediaErrorText(name, ret));
    pb->Format = ctx;
    {
        CodecLockGuard lock;
        ret = lav::avformat_find_stream_info(ctx, nullptr);
    }
    if (ret < 0)
        return failed(Format("%s: could not find codec parameters", name.c_str()));
    // Cleared so that end-of-file left over from stream probing does not make the read loop's
    // avio_feof check report the end at once.
    if (ctx->pb != nullptr)
        ctx->pb->eof_reached = 0;
    const char* format = ctx->iformat->name;
    pb->IsImageSequence = std::strcmp(format, "image2") == 0;
    pb->IsCaptureDevice = std::strcmp(format, "video4linux2,v4l2") == 0;
    // An unknown start counts as 0 and an unknown duration as -1, both in microseconds.
    pb->StartTimeUs = ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time;
    pb->DurationUs = ctx->duration == AV_NOPTS_VALUE ? -1 : ctx->duration;
    if (pb->AbortRequest)
        return false; // given up: no decoder and no sound device for it
    OpenComponents(pb);
    // The open counts as a success if audio or video opened; a subtitle stream alone is not
    // enough.
    if (pb->AudioIndex < 0 && pb->VideoIndex < 0) {
        return failed(Format("%s: could not open codecs, no stream to play.", name.c_str()));
    }
    return true;
}

// The queue is emptied first, so the flush marker becomes its first entry.
void FlushQueue(TPacketQueue& queue) {
    queue.Flush();
    queue.PutFlush();
}

// Read-loop state that a seek resets. LastPaused mirrors the last pause state passed to the
// demuxer, and Eof is set only by AVERROR_EOF. EofLogged keeps the end or error message to one per
// end, and AudioDrainSent keeps the audio drain marker to one. Packet is the one packet reused for
// every read.
struct TReadState {
    bool LastPaused = false;
    bool Eof = false;
    bool EofLogged = false;
    bool AudioDrainSent = false;
    AVPacket* Packet = nullptr;
};

// Does nothing unless a seek is requested. The request fields are copied under SeekMutex, so the
// seek itself runs without the lock.
void CarryOutSeek(TPlaybackState* pb, TReadState& rs) {
    int flags = 0;
    int64_t target = 0, relative = 0;
    {
        std::lock_guard lock(pb->SeekMutex);
        if (!pb->SeekRequest)
            return;
        flags = pb->SeekFlags;
        target = pb->SeekPos;
        relative = pb->SeekRel;
    }
    // A forward seek (relative > 0) may not land before the old position. With target 10,000,000
    // µs and relative 5,000,000, low is 5,000,002 and high is unbounded. A backward seek of
    // -5,000,000 from the same target gives a high of 9,999,998 and no low bound.
    const int64_t low = relative > 0 ? target - relative + 2 : INT64_MIN;
    const int64_t high = relative < 0 ? target - relative - 2 : INT64_MAX;
    int ret = lav::avformat_seek_file(pb->Format, -1, low, target, high, flags);
    // Falls back to av_seek_frame, then to the same call with the backward flag flipped.
    if (ret < 0)
        ret = lav::av_seek_frame(pb->Format, -1, target, flags);
    if (ret < 0)
        ret = lav::av_seek_frame(pb->Format, -1, target, flags ^ AVSEEK_FLAG_BACKWARD);
    TCustomPlayer* player = pb->Player;
    if (ret < 0) {
        player->LogError(Format("%s: error while seeking", pb->FileName.c_str()), false);
        if (pb->VideoStream != nullptr)
            player->FrameReady().Set();
    } else {
        // Target is in microseconds. A byte seek has no time, so its target is set far below any
        // timestamp.
        pb->SeekTargetSec = (flags & AVSEEK_FLAG_BYTE) ? -1e300 : target / 1e6;
        if (pb->AudioStream != nullptr)
            FlushQueue(pb->AudioQueue);
        if (pb->SubtitleStream != nullptr)
            FlushQueue(pb->SubtitleQueue);
        if (pb->VideoStream != nullptr) {
            pb->PictureAfterFlush = false;
            FlushQueue(pb->VideoQueue);
            player->FrameReady().Reset();
        }
    }
    // These resets and the cleared request happen whether or not the seek succeeded.
    pb->EndReported = false;
    pb->DrainedAtEof = false;
    pb->ShowNextAfterSeek = true;
    {
        std::lock_guard lock(pb->SeekMutex);
        pb->SeekRequest = false;
    }
    player->SeekDone().Set();
    // Without video, the Seeking flag is cleared right here.
    if (pb->VideoStream == nullptr)
        player->Seeking() = false;
    // A fresh read state keeps only the pause state and the reused packet, so a seek after the end
    // reads again.
    rs = TReadState{rs.LastPaused, false, false, false, rs.Packet};
}

// True when all queues together pass kMaxQueueBytes. It is also true when each opened stream has
// enough: audio by bytes, video and subtitles by packet count against the same limit. A stream
// that is not opened counts as full.
bool QueuesFull(TPlaybackState* pb) {
    const int64_t total =
        pb->AudioQueue.Bytes() + pb->VideoQueue.Bytes() + pb->SubtitleQueue.Bytes();
    if (total > kMaxQueueBytes)
        return true;
    return (pb->AudioIndex < 0 || pb->AudioQueue.Bytes() > kAudioQueueFullBytes) &&
           (pb->VideoIndex < 0 || pb->VideoQueue.Packets() > kVideoQueueFullPackets) &&
           (pb->SubtitleIndex < 0 || pb->SubtitleQueue.Packets() > kVideoQueueFullPackets);
}

// At the end of the file the decoders are asked to give out what they hold;
// once every queue has run dry the end can be reported.
void AtEndOfFile(TPlaybackState* pb, TReadState& rs) {
    // Runs on each pass while at the end. The video empty marker and FrameReady are repeated on
    // every pass, but the audio marker goes only once.
    if (pb->VideoStream != nullptr) {
        pb->VideoQueue.PutEmpty();
        pb->Player->FrameReady().Set();
    }
    if (pb->AudioStream != nullptr && !rs.AudioDrainSent) {
        pb->AudioQueue.PutEmpty();
        rs.AudioDrainSent = true;
    }
    // Markers add no bytes, so DrainedAtEof turns true once the decoders have taken every data
    // packet.
    SleepMs(10);
    if (pb->AudioQueue.Bytes() == 0 && pb->VideoQueue.Bytes() == 0 &&
        pb->SubtitleQueue.Bytes() == 0)
        pb->DrainedAtEof = true;
}

// For image sequences nothing is logged. Any other error is retried by the loop rather than
// treated as the end.
void ReadFailed(TPlaybackState* pb, TReadState& rs, int ret) {
    TCustomPlayer* player = pb->Player;
    if (pb->VideoStream != nullptr)
        player->FrameReady().Set();
    if (!pb->IsImageSequence && !rs.EofLogged) {
        rs.EofLogged = true;
        if (ret == AVERROR_EOF)
            LogFmt(player, llInfo, "reach end of file: %s", pb->FileName.c_str());
        else
            player->LogError(Format("error #%d while reading file: %s", ret, pb->FileName.c_str()),
                             false);
    }
    if (ret == AVERROR_EOF)
        rs.Eof = true;
}

// Put moves the reference out and a packet of no chosen stream is unreferenced, so rs.Packet is
// empty again for the next read in both cases.
void RoutePacket(TPlaybackState* pb, AVPacket* packet) {
    const int index = packet->stream_index;
    if (index == pb->AudioIndex)
        pb->AudioQueue.Put(packet);
    else if (index == pb->VideoIndex)
        pb->VideoQueue.Put(packet);
    else if (index == pb->SubtitleIndex)
        pb->SubtitleQueue.Put(packet);
    else
        lav::av_packet_unref(packet);
}

// Each pass works in this order: pass pause changes to the demuxer, carry out a seek, wait while
// the queues are full, handle the end, then read one packet.
void ReadLoop(TPlaybackState* pb) {
    TReadState rs;
    rs.Packet = lav::av_packet_alloc();
    AVFormatContext* ctx = pb->Format;
    // Also ends at once when the packet cannot be allocated.
    while (!pb->AbortRequest && rs.Packet != nullptr) {
        const bool paused = pb->Paused;
        if (paused != rs.LastPaused) {
            rs.LastPaused = paused;
            pb->ReadPauseResult = paused ? lav::av_read_pause(ctx) : lav::av_read_play(ctx);
        }
        CarryOutSeek(pb, rs);
        if (QueuesFull(pb)) {
            SleepMs(10);
            continue;
        }
        if (rs.Eof || (ctx->pb != nullptr && lav::avio_feof(ctx->pb))) {
            AtEndOfFile(pb, rs);
            continue;
        }
        pb->ReadingPacket = true;
        const int ret = lav::av_read_frame(ctx, rs.Packet);
        pb->ReadingPacket = false;
        // A read cut short by closing may have filled the packet, so its reference is dropped
        // before leaving.
        if (pb->AbortRequest) {
            lav::av_packet_unref(rs.Packet);
            break;
        }
        if (ret == AVERROR(EAGAIN)) {
            SleepMs(10);
        } else if (ret < 0) {
            ReadFailed(pb, rs, ret);
            // Only an I/O error other than the end of the file stops reading. After other errors
            // the loop waits 100 ms; after AVERROR_EOF the next pass goes to AtEndOfFile.
            if (ctx->pb != nullptr && ctx->pb->error != 0 && ret != AVERROR_EOF)
                break;
            SleepMs(100);
        } else {
            RoutePacket(pb, rs.Packet);
        }
    }
    lav::av_packet_free(&rs.Packet);
    // The thread ends only after the playback is closed, even when reading stopped earlier, so
    // EndPlayback and StreamOpen find it still to join.
    while (!pb->AbortRequest)
        SleepMs(100);
}

} // namespace

// Monotonic time, converted from microseconds to seconds.
double NowSec() {
    return lav::av_gettime_relative() / 1e6;
}

// OpenResult stays 0 while opening, then turns 1 (opened) or -1 (failed); StreamOpen polls it.
void ReadThreadBody(TPlaybackState* pb) {
    pthread_setname_np(pthread_self(), "play/read");
    if (OpenInput(pb)) {
        pb->OpenResult = 1;
        ReadLoop(pb);
    } else {
        pb->OpenResult = -1;
    }
    // A playback its owner gave up while this thread read is freed here.
    if (pb->Handoff.exchange(true)) {
        CloseStreams(pb);
        TCustomPlayer* player = pb->Player;
        delete pb;
        player->GivenUpReadEnded(); // the last use of the player
    }
}

namespace {

// The owner stops waiting for an open it cancelled: if the read thread has
// ended meanwhile, the owner cleans up as after a failure; otherwise the
// thread, still in a read, is left to end and free the playback itself.
TStreamOpen GiveUpOpen(TPlaybackState* pb) {
    // The count raised by ReadGivenUp keeps WaitSteered and QuitDeferredSDL waiting until
    // GivenUpReadEnded lowers it. That happens here after the join, or in ReadThreadBody when the
    // detached thread ends.
    pb->AbortRequest = true;
    TCustomPlayer* player = pb->Player;
    player->ReadGivenUp();
    // Out of the playback first: once handed off, the thread may free it.
    std::thread reader = std::move(pb->ReadThread);
    // True means the read thread has already passed its own exchange and will not touch pb again,
    // so the join returns soon.
    if (pb->Handoff.exchange(true)) {
        reader.join();
        player->GivenUpReadEnded();
        CloseStreams(pb);
        return soFailed;
    }
    reader.detach();
    return soGivenUp;
}

} // namespace

// Starts the read thread and waits until the file is open (serving
// main-thread calls meanwhile), or until the player cancels the open. On
// failure everything opened is closed again.
TStreamOpen StreamOpen(TPlaybackState* pb, bool /*startPaused*/) {
    // ProcessPendingMessages runs on every pass. Polling is at 2 ms on the main thread with a
    // dispatcher and 10 ms otherwise.
    if (!StartThread(pb->Player, pb->ReadThread, ReadThreadBody, pb))
        return soFailed;
    const bool pump = HasMainThreadDispatcher() && IsMainThread();
    while (pb->OpenResult == 0) {
        if (pb->Player->OpenCancelled())
            return GiveUpOpen(pb);
        ProcessPendingMessages();
        SleepMs(pump ? 2 : 10);
    }
    // The read thread has finished its open by now, so the join ends at once, with no abort
    // needed.
    if (pb->OpenResult < 0) {
        pb->ReadThread.join();
        CloseStreams(pb);
        return soFailed;
    }
    TCustomPlayer* player = pb->Player;
    // An audio-only file shown on a display gets the configured show mode.
    if (pb->VideoStream == nullptr && !player->DisableDisplay)
        pb->ShowMode = player->Settings.ShowMode;
    if (!StartThread(pb->Player, pb->RefreshThread, RefreshThreadBody, pb)) {
        pb->AbortRequest = true;
        // The abort ends the read loop's final wait, so the join returns.
        pb->ReadThread.join();
        CloseStreams(pb);
        return soFailed;
    }
    return soOpen;
}

// Stops the decoders and the audio device and frees them and the input. The
// read and refresh threads have ended.
void CloseStreams(TPlaybackState* pb) {
    // First raise the abort and wake every waiter: the aborted queues make Get return -1, and the
    // picture and subtitle condition variables are notified under their mutexes so no waiter
    // misses the wake. Then join the decoder threads. Only after that are the decoders freed, the
    // stream fields reset and the input closed.
    pb->AbortRequest = true;
    pb->Started.Set();
    pb->AudioQueue.Abort();
    pb->VideoQueue.Abort();
    pb->SubtitleQueue.Abort();
    CloseAudio(pb);
    {
        std::lock_guard lock(pb->PictMutex);
        pb->PictCond.notify_all();
    }
    {
        std::lock_guard lock(pb->SubMutex);
        pb->SubStreamChanged = true;
        pb->SubCond.notify_all();
    }
    if (pb->VideoThread.joinable())
        pb->VideoThread.join();
    if (pb->SubtitleThread.joinable())
        pb->SubtitleThread.join();
    FreeDecoder(pb->AudioCodec);
    FreeDecoder(pb->VideoCodec);
    FreeDecoder(pb->SubtitleCodec);
    pb->AudioStream = pb->VideoStream = pb->SubtitleStream = nullptr;
    pb->AudioIndex = pb->VideoIndex = pb->SubtitleIndex = -1;
    CloseInputURL(&pb->Format);
}

// Serial is unique per playback. SampleRing starts as kSampleRingSize zeros, and SyncType is fixed
// from the settings at construction.
TPlaybackState::TPlaybackState(TCustomPlayer* player)
    : Player(player), Serial(gNextSerial.fetch_add(1)), SampleRing(kSampleRingSize, 0) {
    SyncType = player->Settings.SyncType;
}

// Frees only the frames, subtitles and scaler; decoders and input are freed by CloseStreams.
TPlaybackState::~TPlaybackState() {
    for (TQueuedPicture& slot : Pict)
        lav::av_frame_free(&slot.Frame);
    lav::av_frame_free(&ShownFrame);
    FreeSubtitles(this);
    if (HookBackScaler != nullptr)
        lav::sws_freeContext(HookBackScaler);
}

} // namespace kx::player

// The state of one playback, shared by the player's threads. Internal to player/.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/AudioFormat.h"
#include "media/FFmpegApi.h"
#include "player/FFPlay.h"

namespace kx::player {

// Limits of the queues and of synchronisation.
constexpr int64_t kMaxQueueBytes = 15 * 1024 * 1024; // all packet queues together
constexpr int64_t kAudioQueueFullBytes = 327680;
constexpr int kVideoQueueFullPackets = 5; // also for subtitles
constexpr int kPictureSlots = 2;
constexpr int kSubtitleSlots = 4;
constexpr int kAudioBufferSamples = 1024;
constexpr int kSilenceBytes = 1024;
constexpr double kSyncThresholdSec = 0.01;
constexpr double kNoSyncThresholdSec = 10.0;
constexpr int kAudioDiffAverageCount = 20;
constexpr int kSampleCorrectionPercent = 10;
constexpr double kFrameSkipFactor = 0.05;
constexpr double kLatePictureMarginSec = 0.5;
constexpr int kSampleRingSize = 131072;

enum TSyncType { stAudioMaster, stVideoMaster, stExternalClock };

// The player's SDL user events (registered once per process); the event's
// code carries the serial of the playback it belongs to.
enum TUserEvent { ueAlloc, ueRefresh, ueQuit, ueRedisplay, ueCount };
uint32_t UserEventType(TUserEvent event);
void PushUserEvent(TUserEvent event, int64_t serial);

// Seconds of the monotonic clock.
double NowSec();

// A queue of demuxed packets. Capacity: unbounded by itself; the read thread
// stops reading while the queues are full (kMaxQueueBytes and the per-stream
// limits), and every consumer takes packets without waiting for anything the
// read thread holds, so the queue cannot deadlock. Abort wakes all waiters.
class TPacketQueue {
public:
    enum TKind { pkData, pkFlush, pkEmpty };
    TPacketQueue() = default;
    ~TPacketQueue();
    TPacketQueue(const TPacketQueue&) = delete;
    TPacketQueue& operator=(const TPacketQueue&) = delete;

    // Takes over the packet's reference; false when out of memory.
    bool Put(AVPacket* packet);
    void PutFlush();
    void PutEmpty(); // end of file: lets the decoder give out what it holds
    void Flush();
    void Abort();
    bool Aborted();
    // 1 with a packet (data: `packet` holds it), 0 when empty and not
    // blocking, -1 when aborted.
    int Get(AVPacket* packet, TKind& kind, bool block);
    int Packets();
    int64_t Bytes();

private:
    struct TEntry {
        AVPacket* Packet; // null for flush and empty entries
        TKind Kind;
    };
    std::mutex mutex_; // guards entries_, bytes_, abort_
    std::condition_variable changed_;
    std::deque<TEntry> entries_;
    int64_t bytes_ = 0;
    bool abort_ = false;
};

// One decoded picture waiting for display.
struct TQueuedPicture {
    double PtsSec = 0;
    double TargetTimeSec = 0; // monotonic clock
    int64_t Pos = -1;
    AVFrame* Frame = nullptr;     // planar YUV 4:2:0, even size of at least 2 x 2
    bool Uploaded = false;        // the slot's texture holds Frame
    bool ShowWhilePaused = false; // decoded for a paused start or a seek while paused
    // Play thread only:
    SDL_Texture* Texture = nullptr;
    int TextureWidth = 0;
    int TextureHeight = 0;
    AVRational TextureSar{0, 1};
};

struct TQueuedSubtitle {
    double PtsSec = 0;
    AVSubtitle Sub{};
    bool Valid = false;
};

struct TPlaybackState {
    explicit TPlaybackState(TCustomPlayer* player);
    ~TPlaybackState();

    TCustomPlayer* const Player;
    const int64_t Serial;
    std::string FileName;

    std::thread ReadThread, RefreshThread, VideoThread, SubtitleThread;
    // Set once the player has announced the playback (psPlay); the decoders
    // wait for it so that their events follow it.
    TManualEvent Started;

    // Input. Set by the read thread before OpenResult becomes 1, then read-only
    // (the format context is used by the read thread only).
    AVFormatContext* Format = nullptr;
    bool IsImageSequence = false;
    bool IsCaptureDevice = false;
    int64_t StartTimeUs = 0;
    int64_t DurationUs = -1;
    int64_t AudioDurationUs = -1;

    // Control.
    std::atomic<bool> AbortRequest{false};
    std::atomic<bool> Paused{false};
    std::atomic<int> ReadPauseResult{0};
    std::atomic<bool> PausedAtSeek{false};
    std::atomic<bool> ShowNextAfterSeek{false};
    std::atomic<bool> PictureAfterFlush{false};
    std::atomic<int> FirstPictures{0};
    std::atomic<bool> ReadingPacket{false};
    std::atomic<int> OpenResult{0}; // 0 opening, 1 open, -1 failed
    // Set by the read thread when it ends and by an owner giving the playback
    // up: the second to set it frees the playback.
    std::atomic<bool> Handoff{false};
    std::atomic<bool> DrainedAtEof{false};
    std::atomic<bool> EndReported{false};
    std::atomic<bool> VideoDrained{false}; // the video decoder gave out its last picture
    std::atomic<int> SyncType{stAudioMaster};

    std::mutex SeekMutex; // guards the seek request
    bool SeekRequest = false;
    int SeekFlags = 0;
    int64_t SeekPos = 0;
    int64_t SeekRel = 0;
    // Pictures and audio before this time (seconds) are dropped after a seek.
    std::atomic<double> SeekTargetSec{-1e300};

    // Audio.
    int AudioIndex = -1;
    AVStream* AudioStream = nullptr;
    AVCodecContext* AudioCodec = nullptr;
    TPacketQueue AudioQueue;
    SDL_AudioDeviceID AudioDevice = 0;
    int DeviceRate = 0;
    int DeviceChannels = 0;
    // Audio callback thread only:
    AVFrame* AudioFrame = nullptr;
    AVPacket* AudioPacket = nullptr;
    SwrContext* Resampler = nullptr;
    TAudioFormat ResamplerInput;   // the frames' format Resampler takes
    bool ResamplerRefused = false; // frames of ResamplerInput cannot be converted
    bool RefusalLogged = false;    // said once per playback
    std::vector<uint8_t> AudioBuffer;
    double AudioDiffCum = 0;
    double AudioDiffCoef = 0;
    double AudioDiffThreshold = 0;
    int AudioDiffCount = 0;
    bool AudioDraining = false;
    // Guards the audio clock and the current buffer's fill, which other
    // threads read to compute the clock.
    std::mutex AudioClockMutex;
    double AudioClock = 0; // end of the decoded audio, seconds
    int AudioBufferSize = 0;
    int AudioBufferIndex = 0;
    // At the last callback: the time of the end of what was handed to the
    // device, when (monotonic microseconds; 0 before the first) and how much
    // the device took (seconds). The device plays it over the next period.
    double HandedClock = 0;
    int64_t HandedAtUs = 0;
    double HandedSec = 0;

    // Video.
    int VideoIndex = -1;
    AVStream* VideoStream = nullptr;
    AVCodecContext* VideoCodec = nullptr;
    TPacketQueue VideoQueue;
    double FrameDurationSec = 0.04;
    SwsContext* HookBackScaler = nullptr; // video thread only
    // Guards the picture slots and the timing fields below.
    std::mutex PictMutex;
    std::condition_variable PictCond;
    TQueuedPicture Pict[kPictureSlots];
    int PictSize = 0;
    int PictRIndex = 0;
    int PictWIndex = 0;
    int LastShown = -1;            // slot last drawn
    AVFrame* ShownFrame = nullptr; // reference to the picture last drawn
    double ShownPtsSec = 0;
    double FrameTimer = 0;
    double FrameLastPts = 0;
    double FrameLastDelay = 0.04;
    double VideoClock = 0;
    double CurrentPts = 0;
    double CurrentPtsDrift = 0;
    int64_t CurrentPos = -1;
    double SkipRatio = 1;
    double SkipCounter = 0;
    std::atomic<bool> RefreshPending{false};

    // Subtitles.
    int SubtitleIndex = -1;
    AVStream* SubtitleStream = nullptr;
    AVCodecContext* SubtitleCodec = nullptr;
    TPacketQueue SubtitleQueue;
    std::mutex SubMutex; // guards the subtitle slots
    std::condition_variable SubCond;
    TQueuedSubtitle Subs[kSubtitleSlots];
    int SubSize = 0;
    int SubRIndex = 0;
    int SubWIndex = 0;
    bool SubStreamChanged = false;

    // Drawing (play thread), except the sample ring.
    std::atomic<int> ShowMode{0};  // 0 none, 1 waveform; set when the file is open
    bool ForHost = false;          // draws into Canvas for OnPicture (set before the threads)
    SDL_Surface* Canvas = nullptr; // ForHost: what the software renderer draws into
    SDL_Window* Window = nullptr;
    SDL_Renderer* Renderer = nullptr;
    int SurfaceWidth = 0;
    int SurfaceHeight = 0;
    int LastWaveStart = 0;
    std::mutex RingMutex; // guards the sample ring
    std::vector<int16_t> SampleRing;
    int SampleRingIndex = 0;
};

// ReadThread.cpp
enum TStreamOpen { soOpen, soFailed, soGivenUp };
// Starts the read thread and waits until the file is open. soGivenUp: the
// player cancelled the open while the file was still being read; the read
// thread now owns `pb` and frees it when its read returns.
TStreamOpen StreamOpen(TPlaybackState* pb, bool startPaused);
void CloseStreams(TPlaybackState* pb);
void ReadThreadBody(TPlaybackState* pb);
// AudioOut.cpp
bool OpenAudioDevice(TPlaybackState* pb);
void CloseAudio(TPlaybackState* pb);
void AudioCallback(void* opaque, Uint8* stream, int length);
double AudioClockSec(TPlaybackState* pb);
double VideoClockSecLocked(TPlaybackState* pb); // PictMutex held
double VideoClockSec(TPlaybackState* pb);
double MasterClockSec(TPlaybackState* pb);
// VideoThread.cpp
void VideoThreadBody(TPlaybackState* pb);
// Subtitles.cpp
void SubtitleThreadBody(TPlaybackState* pb);
void BlendSubtitles(TPlaybackState* pb, AVFrame* picture, double ptsSec);
void FreeSubtitles(TPlaybackState* pb);
// Display.cpp
void RefreshThreadBody(TPlaybackState* pb);
// Handles one window event of the playback's window.
void HandleWindowEvent(TPlaybackState* pb, const SDL_WindowEvent& event);
void RefreshVideo(TPlaybackState* pb, bool advance);
void DrawCurrent(TPlaybackState* pb);
void OpenVideoSurface(TPlaybackState* pb, bool force);
void DestroyVideoSurface(TPlaybackState* pb);
// Shows what the renderer drew: on the window, or handed to the host.
void PresentSurface(TPlaybackState* pb);
// HostPicture.cpp
// The canvas of a playback that draws for its host, at the screen size; made
// anew (with its renderer) when that size changed.
void OpenCanvas(TPlaybackState* pb);
void DeliverCanvas(TPlaybackState* pb);

} // namespace kx::player

// The engine component: an ordered list of conversion tasks, run one after
// another in the caller's thread or on worker threads, with four events.
//
//   FFmpegVCL.cpp      properties, building tasks (AddTask, SetOutputFile, ...)
//   FFmpegVCLRun.cpp   running (StartTask, StopTasks, ...) and the Handle* events
//   TaskRunner.cpp     a run: starting, picking, pausing, stopping (TTaskRunner)
//   EngineEvents.cpp   the events' handlers and delivery (TEngineEvents)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/FFmpegRecords.h"
#include "media/FFBaseComponent.h"

namespace kx {

class TAVProbe;
class TCustomFFmpeg;
class TEngineEvents;
class TFFmpeg; // a task; its class is internal to the engine (engine/detail/FFmpeg.h)
struct TInputFile;
class TTaskRunner;

// The owning, ordered list of tasks.
class TFFmpegList {
public:
    TFFmpegList();
    ~TFFmpegList();
    TFFmpegList(const TFFmpegList&) = delete;
    TFFmpegList& operator=(const TFFmpegList&) = delete;

    int Add(std::unique_ptr<TFFmpeg> task); // the new index
    void Clear();
    void Delete(int index);
    TFFmpeg* Get(int index) const;
    int IndexOf(const TCustomFFmpeg* task) const;
    int Count() const { return static_cast<int>(tasks_.size()); }
    void PauseAll();
    void ResumeAll();
    void StopAll(bool wait);
    void SetPreviewFlags(int flags, bool set);

private:
    std::vector<std::unique_ptr<TFFmpeg>> tasks_;
};

class TCustomFFmpegVCL : public TFFBaseComponent {
public:
    explicit TCustomFFmpegVCL(TFFBaseComponent* owner = nullptr);
    ~TCustomFFmpegVCL() override;

    // ---- properties ------------------------------------------------------------------
    std::string About;
    std::string Version() const { return "3.3"; }
    bool Preview() const { return preview_; }
    void SetPreview(bool value);
    bool PreviewBitmap() const { return previewBitmap_; }
    void SetPreviewBitmap(bool value);
    int ProgressInterval() const { return progressInterval_; }
    void SetProgressInterval(int milliseconds); // 100 and below are stored as 100
    // Codec threads of each task: 0 shares the available cores among the tasks
    // that run at once; a positive count pins it (1: one thread per codec).
    int CodecThreads() const { return codecThreads_; }
    void SetCodecThreads(int count) { codecThreads_ = count > 0 ? count : 0; }
    TThreadPriority ThreadPriority() const { return threadPriority_; }
    void SetThreadPriority(TThreadPriority value) { threadPriority_ = value; }
    bool TriggerEventInMainThread() const;
    void SetTriggerEventInMainThread(bool value);
    const std::string& LastErrorText() const { return lastErrorText_; }
    bool Working() const;
    TAVProbe* Prober() const { return prober_.get(); }
    // Takes `prober` as the engine's prober (one that has just read a file
    // elsewhere, off the main thread): AddTask then uses what it read.
    void AdoptProber(std::unique_ptr<TAVProbe> prober);
    int TaskCount() const { return tasks_.Count(); }
    int MaxFiles() const { return maxFiles_; }

    // ---- events (may be changed at any time; a change reaches the next event) ---------
    void SetOnProgress(TProgressEvent handler);
    void SetOnTerminate(TTerminateEvent handler);
    void SetOnCustomHook(TCustomHookEvent handler);
    void SetOnPreviewBitmap(TPreviewBitmapEvent handler);

    // ---- operations ---------------------------------------------------------------------
    bool LibrariesLoaded() const;
    bool LoadLibraries(const std::string& libraryFolder);
    // The index of the new task, or -1 with LastErrorText set.
    int AddTask(const std::string& fileName, const TInputOptions* options = nullptr);
    bool SetOutputFile(int taskIndex, const std::string& fileName,
                       const TOutputOptions* options = nullptr);
    void RemoveTask(int taskIndex);
    void ClearTasks();
    // 0 or less: every task in the caller's thread, one after another.
    void StartTask(int threadCount);
    void PauseTasks();
    void ResumeTasks();
    void StopTasks(bool wait);
    // The input's duration as read when the task was built; -1 when unknown
    // or when there is no such input. Not while working.
    int64_t InputDurationUs(int taskIndex, int inputIndex) const;
    // The task itself, for the engine's own code and its tests.
    TFFmpeg* Task(int taskIndex) const { return tasks_.Get(taskIndex); }

protected:
    virtual void HandleCustomHook(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex,
                                  int64_t ptsUs, bool& writeBack, bool& stopHooking);
    virtual void HandlePreviewBitmap(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex,
                                     int64_t ptsUs);
    virtual void HandleProgress(TCustomFFmpeg* task, int inputIndex, int frameCount, int frameRate,
                                float qscale, float kbitRate, int64_t writtenBytes,
                                int64_t positionUs, int64_t lengthUs);
    virtual void HandleTerminate(TCustomFFmpeg* task);

private:
    void GuardNotWorking(const char* operation) const;
    const TInputFile* InputOf(int taskIndex, int inputIndex) const;
    void InstallCallbacks(TFFmpeg& task);

    const int maxFiles_ = 20;
    const int defaultVerbosity_ = 1;
    bool preview_ = false;
    bool previewBitmap_ = false;
    int progressInterval_ = 500;
    TThreadPriority threadPriority_ = tpNormal;
    int codecThreads_ = 0;
    std::string lastErrorText_;
    std::unique_ptr<TAVProbe> prober_;
    TFFmpegList tasks_; // changed only while not working

    std::unique_ptr<TEngineEvents> events_; // handlers, records and their delivery
    std::unique_ptr<TTaskRunner> runner_;   // starting, pausing and stopping the tasks
};

class TFFmpegVCL : public TCustomFFmpegVCL {
public:
    using TCustomFFmpegVCL::TCustomFFmpegVCL;
};

} // namespace kx

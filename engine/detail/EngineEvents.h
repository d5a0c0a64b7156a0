// The engine component's four events: their handlers, the records they
// carry, and their delivery in the calling thread, on the main thread or,
// for terminate events of threaded runs, on short-lived threads.
//
// Locks: the hook, preview and progress locks are held while their record is
// filled and the event runs, so events of one kind are serialised and the
// record is not overwritten during a handler. handlersMutex_ is held only to
// copy a handler, never during a call. Terminate events of unthreaded runs
// are delivered under one delivery lock shared by all components, taken
// before the caller's run lock is left, so deliveries keep their order; in
// threaded runs each goes to a short-lived thread that first waits for the
// thread of the previous event, so handlers run one at a time and in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/FFmpegRecords.h"

namespace kx {

class TCustomFFmpeg;
class TFFmpegList;
class TManualResetEvent;

class TEngineEvents {
public:
    // `sender` is the component named in every event; `tasks` its task list,
    // which gives each event its task index.
    TEngineEvents(TCustomFFmpegVCL& sender, const TFFmpegList& tasks);

    // ---- handlers (may be changed at any time; a change reaches the next event) ----
    void SetOnProgress(TProgressEvent handler);
    void SetOnTerminate(TTerminateEvent handler);
    void SetOnCustomHook(TCustomHookEvent handler);
    void SetOnPreviewBitmap(TPreviewBitmapEvent handler);
    void ClearHandlers();
    bool TriggerInMainThread() const { return triggerInMainThread_; }
    void SetTriggerInMainThread(bool value) { triggerInMainThread_ = value; }

    // ---- progress, preview and hook: raised in the calling thread, the first two
    // on the main thread when asked ----
    void DeliverProgress(TCustomFFmpeg* task, int inputIndex, int frameCount, int frameRate,
                         float qscale, float kbitRate, int64_t writtenBytes, int64_t positionUs,
                         int64_t lengthUs);
    void DeliverPreviewBitmap(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex,
                              int64_t ptsUs);
    void DeliverCustomHook(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex, int64_t ptsUs,
                           bool& writeBack, bool& stopHooking);

    // ---- terminate ----
    // Called with `runLock` (the run's lock) held: delivers the event of a
    // task (when `eventOfTask`) and then, when `final`, the final event of the
    // run, and sets `allDone` once the list may be cleared. Leaves `runLock`
    // unlocked.
    void DeliverTerminate(const TTerminateInfo& info, std::unique_lock<std::mutex>& runLock,
                          bool final, bool eventOfTask, bool threaded, std::atomic<bool>& allDone);
    // Joins the terminate threads whose handler has returned, or all of them.
    void ReapTerminateThreads(bool all);

private:
    void SpawnTerminateThread(const TTerminateEvent& handler, const TTerminateInfo& info);

    TCustomFFmpegVCL& sender_;
    const TFFmpegList& tasks_;
    bool triggerInMainThread_ = true;

    std::mutex hookLock_;     // guards hookInfo_
    std::mutex previewLock_;  // guards previewInfo_
    std::mutex progressLock_; // guards progressInfo_
    THookInfo hookInfo_;
    TPreviewInfo previewInfo_;
    TProgressInfo progressInfo_;
    TTerminateInfo terminateInfo_; // guarded by the caller's run lock (DeliverTerminate)

    mutable std::mutex handlersMutex_; // guards the four handlers; never held during a call
    TProgressEvent onProgress_;
    TTerminateEvent onTerminate_;
    TCustomHookEvent onCustomHook_;
    TPreviewBitmapEvent onPreviewBitmap_;

    // Short-lived threads that raise OnTerminate in threaded runs. Joined
    // when finished (ClearTasks) and all at destruction.
    struct TTerminateThread {
        std::thread Thread;
        std::shared_ptr<TManualResetEvent> Done;
    };
    std::mutex terminateThreadsMutex_; // guards terminateThreads_
    std::vector<TTerminateThread> terminateThreads_;
};

} // namespace kx

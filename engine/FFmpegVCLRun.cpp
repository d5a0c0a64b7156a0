// The engine component: running the task list (TTaskRunner) and raising the
// events (TEngineEvents) through the Handle* methods subclasses may override.
#include "engine/FFmpegVCL.h"
#include "engine/detail/EngineEvents.h"
#include "engine/detail/TaskRunner.h"

namespace kx {

// ---- running ----------------------------------------------------------------------------------

void TCustomFFmpegVCL::StartTask(int threadCount) {
    // The guard checks for a run in progress before the runner is asked to start. Pause, resume
    // and stop go straight to the runner with no such check.
    GuardNotWorking("StartTask");
    runner_->Start(threadCount);
}

void TCustomFFmpegVCL::PauseTasks() {
    runner_->Pause();
}

void TCustomFFmpegVCL::ResumeTasks() {
    runner_->Resume();
}

void TCustomFFmpegVCL::StopTasks(bool wait) {
    runner_->Stop(wait);
}

// ---- events -----------------------------------------------------------------------------------

void TCustomFFmpegVCL::HandleTerminate(TCustomFFmpeg* task) {
    // Unlike the other three events, a task's end goes to the runner rather than to the event
    // deliverer. An override that skips this base call keeps the runner from learning that the
    // task ended.
    runner_->TaskTerminated(task);
}

void TCustomFFmpegVCL::HandleProgress(TCustomFFmpeg* task, int inputIndex, int frameCount,
                                      int frameRate, float qscale, float kbitRate,
                                      int64_t writtenBytes, int64_t positionUs, int64_t lengthUs) {
    // Every value is forwarded unchanged. An overriding subclass that still wants the handler set
    // with SetOnProgress to run must call this base method.
    events_->DeliverProgress(task, inputIndex, frameCount, frameRate, qscale, kbitRate,
                             writtenBytes, positionUs, lengthUs);
}

void TCustomFFmpegVCL::HandlePreviewBitmap(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex,
                                           int64_t ptsUs) {
    events_->DeliverPreviewBitmap(task, bitmap, frameIndex, ptsUs);
}

void TCustomFFmpegVCL::HandleCustomHook(TCustomFFmpeg* task, TBitmap24* bitmap, int frameIndex,
                                        int64_t ptsUs, bool& writeBack, bool& stopHooking) {
    // writeBack and stopHooking are passed by reference, so whatever the delivered handler sets
    // comes back to the task that raised the hook.
    events_->DeliverCustomHook(task, bitmap, frameIndex, ptsUs, writeBack, stopHooking);
}

} // namespace kx

/*
 * Implements the read stall with process-wide state under one mutex. The constructor sets the
 * marker and installs StopRead as the read hook, and StopRead blocks matching reads until Release.
 * The destructor releases, waits until every blocked read has left StopRead, then removes the
 * hook. gStopped counts reads blocked right now, which WaitForStop and Stopped report.
 */
#include "support/StalledReads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "media/UnicodeProtocol.h"

namespace kx::test {
namespace {

std::mutex gMutex; // guards the three below
std::condition_variable gChanged;
std::string gMarker;
bool gReleased = false;
int gStopped = 0;

// Reads whose name lacks the marker, and every read after Release, pass at once; a blocked read
// notifies waiters both when it stops and when it leaves.
void StopRead(const std::string& fileName) {
    std::unique_lock lock(gMutex);
    if (gReleased || fileName.find(gMarker) == std::string::npos)
        return;
    ++gStopped;
    gChanged.notify_all();
    gChanged.wait(lock, [] { return gReleased; });
    --gStopped;
    gChanged.notify_all();
}

} // namespace

TStalledReads::TStalledReads(std::string marker) {
    {
        std::lock_guard lock(gMutex);
        gMarker = std::move(marker);
        gReleased = false;
    }
    SetReadHook(&StopRead);
}

TStalledReads::~TStalledReads() {
    Release();
    std::unique_lock lock(gMutex);
    // The hook is removed only after no read is still inside StopRead.
    gChanged.wait(lock, [] { return gStopped == 0; });
    SetReadHook(nullptr);
}

void TStalledReads::Release() {
    std::lock_guard lock(gMutex);
    gReleased = true;
    gChanged.notify_all();
}

bool TStalledReads::WaitForStop(int limitMs, const std::function<void()>& whileWaiting) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::unique_lock lock(gMutex);
    while (gStopped == 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (whileWaiting) {
            // The lock is dropped around whileWaiting, so the callback can drive work that reaches
            // StopRead without deadlocking on gMutex.
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
        gChanged.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

int TStalledReads::Stopped() const {
    std::lock_guard lock(gMutex);
    return gStopped;
}

} // namespace kx::test

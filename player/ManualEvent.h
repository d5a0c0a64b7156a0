// A manual-reset event: stays set until reset; waiters wake when it is set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kx {

class TManualEvent {
public:
    explicit TManualEvent(bool initiallySet = false) : set_(initiallySet) {}

    void Set() {
        std::lock_guard lock(mutex_);
        set_ = true;
        changed_.notify_all();
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        set_ = false;
    }
    bool IsSet() {
        std::lock_guard lock(mutex_);
        return set_;
    }
    // True when the event is (or becomes) set within `timeoutMs`.
    bool WaitFor(int timeoutMs) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return set_; });
    }

private:
    std::mutex mutex_; // guards set_
    std::condition_variable changed_;
    bool set_;
};

} // namespace kx

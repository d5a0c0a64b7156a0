// A disk that stops answering: while an object of this class lives, every
// read of a file whose name contains the marker blocks in the project's own
// file layer until Release. One at a time.
#pragma once

#include <functional>
#include <string>

namespace kx::test {

class TStalledReads {
public:
    explicit TStalledReads(std::string marker);
    ~TStalledReads(); // releases the reads and removes the hook
    TStalledReads(const TStalledReads&) = delete;
    TStalledReads& operator=(const TStalledReads&) = delete;

    // Lets every stopped read, and every later one, go on.
    void Release();
    // Returns once a read has stopped (false after `limitMs` without one),
    // running `whileWaiting` (an event loop step, say) in between.
    bool WaitForStop(int limitMs, const std::function<void()>& whileWaiting = {});
    // Reads stopped now.
    int Stopped() const;
};

} // namespace kx::test

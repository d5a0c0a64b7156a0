// Shared pieces of the engine tests: log capture and ready tasks.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/detail/FFmpeg.h"
#include "platform/Exceptions.h"
#include "media/FFmpegLogger.h"
#include "support/TestEnv.h"

namespace kx::test {

// Collects the logger's lines while alive.
class LogCapture {
public:
    LogCapture() {
        Logger().SetLogLevel(llVerbose);
        Logger().SetOnLog([this](const void*, uint32_t, TLogLevel level, const std::string& msg) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back({level, msg});
        });
    }
    ~LogCapture() { Logger().SetOnLog(nullptr); }
    bool Contains(const std::string& text, TLogLevel level) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& line : lines_)
            if (line.level == level && line.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    bool Contains(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& line : lines_)
            if (line.text.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    struct Line {
        TLogLevel level;
        std::string text;
    };
    mutable std::mutex mutex_; // guards lines_
    std::vector<Line> lines_;
};

// A task prepared as the component prepares one, with no input yet.
inline std::unique_ptr<TFFmpeg> PreparedTask() {
    LoadLibrariesOrDie();
    auto task = std::make_unique<TFFmpeg>(20);
    task->PrepareTask();
    return task;
}

// Runs `call` and returns the message of the kx::Exception it raises ("" when none).
template <class F>
std::string MessageOf(F&& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

} // namespace kx::test

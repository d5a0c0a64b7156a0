// The main window's diagnostic log: lines that are kept but never shown. The
// logger's messages and the add commands' failures land here. The list keeps
// only the newest lines so that a long session cannot grow it without bound.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "media/FFmpegLogger.h"
#include "profiles/AssemblyPorts.h"

namespace kx::ui {

class TDiagnosticLog : public kx::IDiagnosticLog {
public:
    static constexpr size_t DefaultCapacity = 10000;

    explicit TDiagnosticLog(size_t capacity = DefaultCapacity) : capacity_(capacity) {}

    void AddLine(const std::string& line) override;
    void Clear() override { lines_.clear(); }

    const std::deque<std::string>& Lines() const { return lines_; }

private:
    size_t capacity_;
    std::deque<std::string> lines_; // oldest first; at most capacity_ lines
};

// A logger message as the log keeps it: "#" + thread id + "." + the level's
// ordinal (0 quiet ... 7 debug) + ": " + message.
std::string LoggerLine(uint32_t threadId, kx::TLogLevel level, const std::string& message);

} // namespace kx::ui

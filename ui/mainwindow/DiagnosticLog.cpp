/*
 * Keeps a bounded list of lines: with a capacity of 0 every line is dropped, and once the list is
 * full the oldest line goes before each new one is added.
 */
#include "ui/mainwindow/DiagnosticLog.h"

namespace kx::ui {

void TDiagnosticLog::AddLine(const std::string& line) {
    if (capacity_ == 0)
        return;
    if (lines_.size() >= capacity_)
        lines_.pop_front();
    lines_.push_back(line);
}

std::string LoggerLine(uint32_t threadId, kx::TLogLevel level, const std::string& message) {
    return "#" + std::to_string(threadId) + "." + std::to_string(static_cast<int>(level)) + ": " +
           message;
}

} // namespace kx::ui

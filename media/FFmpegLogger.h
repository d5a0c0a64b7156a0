// The single logger: library messages and the components' own messages reach
// the application as OnLog events of whole lines, filtered by level.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media/FFBaseComponent.h"

namespace kx {

enum TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// (ordinal - 1) x 8: llQuiet -8 ... llDebug 48.
int LogLevelToNumber(TLogLevel level);
// number div 8 + 1, truncating toward zero, clamped to llQuiet .. llDebug.
TLogLevel NumberToLogLevel(int number);

using TLogEvent = std::function<void(const void* sender, uint32_t threadId, TLogLevel level,
                                     const std::string& msg)>;

class TFFLogger : public TFFBaseComponent {
public:
    explicit TFFLogger(TFFBaseComponent* owner = nullptr);
    ~TFFLogger() override;

    TLogLevel LogLevel() const { return logLevel_.load(); }
    void SetLogLevel(TLogLevel level);
    bool TriggerEventInMainThread() const { return triggerInMainThread_.load(); }
    void SetTriggerEventInMainThread(bool value) { triggerInMainThread_.store(value); }
    void SetOnLog(TLogEvent handler);
    bool HasOnLog() const;

    // Installs the library callback; called whenever the utility library becomes bound.
    void InstallLogCallback();
    void ApplyLogLevel();
    // "quiet" ... "debug" in any case, or a library level number; else EConvertError.
    void SetLogLevelByName(const std::string& name);

    void Log(const void* sender, TLogLevel level, const std::string& message);
    void LogFmt(const void* sender, TLogLevel level, const char* fmt, ...)
        __attribute__((format(printf, 4, 5)));

    // Whether a program message of `level` is delivered.
    bool Passes(TLogLevel level) const;

    // Delivers one whole line (on the main thread when asked to).
    void DeliverLog(const void* sender, uint32_t threadId, TLogLevel level,
                    const std::string& line);

private:
    std::atomic<TLogLevel> logLevel_{llInfo};
    std::atomic<bool> triggerInMainThread_{true};
    mutable std::mutex handlerMutex_;        // guards onLog_
    std::shared_ptr<const TLogEvent> onLog_; // replaced, never changed in place
};

// The logger instance; created without an owner when there is none.
TFFLogger& Logger();

// Shorthands for Logger().Log / LogFmt.
void Log(const void* sender, TLogLevel level, const std::string& message);
void LogFmt(const void* sender, TLogLevel level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// The calling thread's id as the log events carry it.
uint32_t CurrentThreadId();

// The library callback (exposed for tests, which feed it messages directly).
void LibraryLogCallback(void* context, int level, const char* fmt, va_list args);

} // namespace kx

/*
 * Routes the media library's log output and the program's own messages into one TFFLogger, which
 * hands each whole line to the OnLog handler. LibraryLogCallback filters by gLibraryLevel, formats
 * the message and prefixes the context's class name; AssembleLines then keeps each thread's
 * partial text until a line feed ends it. Log and LogFmt filter through Passes instead. Both paths
 * end in DeliverLog, which copies the handler pointer under its mutex and calls it, through
 * CallInMainThread when TriggerEventInMainThread is set. Only one TFFLogger may exist; Logger()
 * returns the registered one or creates its own.
 */
#include "media/FFmpegLogger.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "platform/StrUtils.h"
#include "platform/MainThread.h"

namespace kx {

namespace {

// The level the library callback filters by; follows the logger's LogLevel once applied.
std::atomic<int> gLibraryLevel{32};

std::mutex gInstanceMutex;                 // guards gInstance
TFFLogger* gInstance = nullptr;            // the one logger, whoever owns it
// When Logger() has created this instance, it stays registered in gInstance, so any later explicit
// TFFLogger construction throws.
std::unique_ptr<TFFLogger> gOwnedInstance; // the logger Logger() created itself

// Partial library lines, per thread, until their line feed arrives.
struct TLogList {
    std::mutex mutex;                                  // guards pending
    // Keyed by kernel thread id, so calls that interleave from several threads never splice into
    // each other's lines.
    std::unordered_map<uint32_t, std::string> pending; // thread id -> text without line feed
};

TLogList& LogList() {
    static TLogList list;
    return list;
}

std::string FormatArgs(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    // vsnprintf with a null buffer only measures, and that measuring pass consumes a va_list,
    // hence the copy. Example: "%d" with 42 gives needed 2, and the second call writes 3 bytes,
    // the terminator going into the string's own terminator slot. A format error (negative) or an
    // empty result gives "".
    const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (needed <= 0)
        return {};
    std::string text(static_cast<size_t>(needed), '\0');
    std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    return text;
}

std::string ContextPrefix(void* context) {
    if (context == nullptr)
        return {};
    // Library contexts begin with an AVClass pointer, so the first word of the context is read as
    // one.
    const AVClass* avClass = *static_cast<AVClass**>(context);
    if (avClass == nullptr)
        return {};
    const char* name = avClass->item_name ? avClass->item_name(context) : avClass->class_name;
    return Format("[%s @ %p]", name ? name : "", context);
}

// Appends a library message to its thread's pending text and cuts off the whole lines.
std::vector<std::string> AssembleLines(uint32_t threadId, const std::string& prefix,
                                       const std::string& message) {
    std::vector<std::string> lines;
    TLogList& list = LogList();
    std::lock_guard lock(list.mutex);
    std::string& text = list.pending[threadId];
    // The prefix is added only when a line starts, so a line built from several calls carries it
    // once.
    if (!text.empty())
        text += message;
    else
        text = prefix + message;
    // The loop ends once no line feed is left; any remaining text stays pending for this thread's
    // next message.
    while (text.find('\n') != std::string::npos) {
        std::string line;
        CutToken(text, "\n", true, line);
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

int LogLevelToNumber(TLogLevel level) {
    // Example: llQuiet (0) gives -8, llInfo (5) gives 32 and llDebug (7) gives 48, the library's
    // own scale.
    return (static_cast<int>(level) - 1) * 8;
}

TLogLevel NumberToLogLevel(int number) {
    // Division truncates: 31 gives 3 + 1 = 4, llWarning; -8 gives -1 + 1 = 0, llQuiet; 56 gives 8,
    // clamped to llDebug.
    const int ordinal = number / 8 + 1;
    if (ordinal < llQuiet)
        return llQuiet;
    if (ordinal > llDebug)
        return llDebug;
    return static_cast<TLogLevel>(ordinal);
}

uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

void LibraryLogCallback(void* context, int level, const char* fmt, va_list args) {
    // A cheap atomic check comes before any formatting or locking, so messages above the level
    // cost almost nothing.
    if (level > gLibraryLevel.load())
        return;
    const uint32_t threadId = CurrentThreadId();
    const std::vector<std::string> lines =
        AssembleLines(threadId, ContextPrefix(context), FormatArgs(fmt, args));
    // Nothing is delivered until a line feed completes a line.
    if (lines.empty())
        return;
    TFFLogger& logger = Logger();
    for (const std::string& line : lines)
        logger.DeliverLog(&logger, threadId, NumberToLogLevel(level), line);
}

TFFLogger::TFFLogger(TFFBaseComponent* owner) : TFFBaseComponent(owner) {
    std::lock_guard lock(gInstanceMutex);
    if (gInstance != nullptr)
        throw EAssertionFailed("Allow creating only one instance of TFFLogger.");
    // The new logger starts from the level the library callback already uses: the initial 32 gives
    // llInfo.
    logLevel_.store(NumberToLogLevel(gLibraryLevel.load()));
    gInstance = this;
}

TFFLogger::~TFFLogger() {
    std::lock_guard lock(gInstanceMutex);
    // A destructor that runs when another instance is registered leaves that registration alone.
    if (gInstance == this)
        gInstance = nullptr;
}

void TFFLogger::SetLogLevel(TLogLevel level) {
    // exchange stores and compares in one step, so the library is told only when the level
    // actually changes.
    if (logLevel_.exchange(level) != level)
        ApplyLogLevel();
}

void TFFLogger::SetOnLog(TLogEvent handler) {
    // A new shared object replaces the old one, so a delivery already holding the previous handler
    // keeps it alive while it runs. An empty handler gives null, which makes HasOnLog false.
    auto shared = handler ? std::make_shared<const TLogEvent>(std::move(handler)) : nullptr;
    std::lock_guard lock(handlerMutex_);
    onLog_ = std::move(shared);
}

bool TFFLogger::HasOnLog() const {
    std::lock_guard lock(handlerMutex_);
    return onLog_ != nullptr;
}

void TFFLogger::InstallLogCallback() {
    Assert(lav::av_log_set_callback != nullptr && lav::av_log_set_level != nullptr,
           "av_log_set_callback");
    lav::av_log_set_callback(LibraryLogCallback);
    // The level is pushed to the library only after the callback is in place.
    ApplyLogLevel();
}

void TFFLogger::ApplyLogLevel() {
    // Before the utility library is bound there is nothing to tell; InstallLogCallback applies the
    // stored level later.
    if (lav::av_log_set_level == nullptr)
        return;
    gLibraryLevel.store(LogLevelToNumber(LogLevel()));
    lav::av_log_set_level(gLibraryLevel.load());
}

void TFFLogger::SetLogLevelByName(const std::string& name) {
    static const struct {
        const char* name;
        int number;
    } kNames[] = {{"quiet", -8},   {"panic", 0}, {"fatal", 8},    {"error", 16},
                  {"warning", 24}, {"info", 32}, {"verbose", 40}, {"debug", 48}};
    for (const auto& entry : kNames) {
        // Example: "Warning" matches "warning", giving 24 and then llWarning; a text that matches
        // no name, such as "40", is read as a number and gives llVerbose.
        if (SameText(name, entry.name)) {
            SetLogLevel(NumberToLogLevel(entry.number));
            return;
        }
    }
    SetLogLevel(NumberToLogLevel(StrToInt(name)));
}

bool TFFLogger::Passes(TLogLevel level) const {
    const TLogLevel current = LogLevel();
    // llVerbose messages pass at any level above llQuiet: with the level at llError, a verbose
    // message is delivered but an llInfo message is not.
    return level <= current || (level == llVerbose && current > llQuiet);
}

void TFFLogger::Log(const void* sender, TLogLevel level, const std::string& message) {
    // The handler is checked first, so no formatting happens when nobody listens.
    if (!HasOnLog() || !Passes(level))
        return;
    DeliverLog(sender, CurrentThreadId(), level, message);
}

void TFFLogger::LogFmt(const void* sender, TLogLevel level, const char* fmt, ...) {
    if (!HasOnLog() || !Passes(level))
        return;
    va_list args;
    va_start(args, fmt);
    const std::string message = FormatArgs(fmt, args);
    va_end(args);
    DeliverLog(sender, CurrentThreadId(), level, message);
}

void TFFLogger::DeliverLog(const void* sender, uint32_t threadId, TLogLevel level,
                           const std::string& line) {
    std::shared_ptr<const TLogEvent> handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = onLog_;
    }
    if (!handler)
        return;
    // Each delivery carries its own copies, so concurrent deliveries never mix.
    auto dispatch = [&] { (*handler)(sender, threadId, level, line); };
    // The flag is read on every delivery, so changing it takes effect from the next line.
    if (TriggerEventInMainThread())
        CallInMainThread(dispatch);
    else
        dispatch();
}

TFFLogger& Logger() {
    // This mutex keeps two first callers from both creating a logger. gInstanceMutex is released
    // before construction because the constructor locks it itself, and std::mutex cannot be locked
    // twice.
    static std::mutex creation; // serialises creating the instance; guards gOwnedInstance
    std::lock_guard creating(creation);
    {
        std::lock_guard lock(gInstanceMutex);
        if (gInstance != nullptr)
            return *gInstance;
    }
    gOwnedInstance = std::make_unique<TFFLogger>(); // the constructor registers the instance
    return *gOwnedInstance;
}

void Log(const void* sender, TLogLevel level, const std::string& message) {
    Logger().Log(sender, level, message);
}

void LogFmt(const void* sender, TLogLevel level, const char* fmt, ...) {
    TFFLogger& logger = Logger();
    // The check and the formatting are repeated here rather than forwarded, since a variadic
    // argument list cannot be passed on to TFFLogger::LogFmt.
    if (!logger.HasOnLog() || !logger.Passes(level))
        return;
    va_list args;
    va_start(args, fmt);
    const std::string message = FormatArgs(fmt, args);
    va_end(args);
    logger.DeliverLog(sender, CurrentThreadId(), level, message);
}

} // namespace kx

/*
 * Checks the logger that takes messages from the program and from the media library's log
 * callback, filters them by level and hands each complete line to an OnLog handler. Library
 * messages can arrive in pieces. They are buffered per thread until a newline, and the first
 * piece's context supplies the "[item @ address]" prefix. The logger is reached through Logger();
 * a second instance is refused. The fixture sets the level and a collecting handler before each
 * test and removes the handler afterwards. When TriggerEventInMainThread is on, handlers run
 * through the installed main-thread dispatcher.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"
#include "platform/MainThread.h"
#include "support/TestEnv.h"

using namespace kx;

namespace {

struct Event {
    const void* sender;
    uint32_t threadId;
    TLogLevel level;
    std::string text;
};

// Collects the logger's events; each test runs in its own process.
class LoggerTest : public ::testing::Test {
protected:
    // The handler can be called from worker threads, so collected events are guarded by the mutex.
    void SetUp() override {
        Logger().SetLogLevel(llInfo);
        Logger().SetTriggerEventInMainThread(false);
        Logger().SetOnLog(
            [this](const void* sender, uint32_t tid, TLogLevel level, const std::string& text) {
                std::lock_guard lock(mutex);
                events.push_back({sender, tid, level, text});
            });
    }
    void TearDown() override { Logger().SetOnLog(nullptr); }

    // Returns what has been collected and empties the list, so each check sees only events logged
    // since the last call.
    std::vector<Event> Taken() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }

    std::mutex mutex; // guards events
    std::vector<Event> events;
};

// A library context: its first member points at its class description.
struct FakeContext {
    // The callback reads the class description through the context's first member, so this layout
    // must keep avClass first.
    const AVClass* avClass;
};
const char* FakeItemName(void*) {
    return "fakecodec";
}
AVClass MakeFakeClass() {
    AVClass avClass{};
    avClass.class_name = "Fake";
    avClass.item_name = FakeItemName;
    avClass.version = LIBAVUTIL_VERSION_INT;
    return avClass;
}
const AVClass kFakeClass = MakeFakeClass();

// Packs the variadic arguments into a va_list, the form in which the library passes messages to
// its log callback.
void Feed(void* context, int level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LibraryLogCallback(context, level, fmt, args);
    va_end(args);
}

} // namespace

TEST(LogLevels, ConvertBetweenLevelsAndNumbers) {
    // Levels are 8 apart, starting from llQuiet at -8, and numbers convert back to the same
    // levels.
    const std::pair<TLogLevel, int> pairs[] = {{llQuiet, -8},   {llPanic, 0},    {llFatal, 8},
                                               {llError, 16},   {llWarning, 24}, {llInfo, 32},
                                               {llVerbose, 40}, {llDebug, 48}};
    for (auto [level, number] : pairs) {
        EXPECT_EQ(LogLevelToNumber(level), number);
        EXPECT_EQ(NumberToLogLevel(number), level);
    }
    EXPECT_EQ(NumberToLogLevel(20), llError); // 20 div 8 + 1 = 3
    // Numbers below the range clamp to llQuiet and numbers above it clamp to llDebug.
    EXPECT_EQ(NumberToLogLevel(-100), llQuiet);
    EXPECT_EQ(NumberToLogLevel(1000), llDebug);
}

TEST_F(LoggerTest, PartialLibraryMessagesAreJoinedPerThreadWithThePrefixOfTheFirst) {
    FakeContext context{&kFakeClass};
    Feed(&context, AV_LOG_INFO, "first %d", 1);
    EXPECT_TRUE(Taken().empty());
    Feed(&context, AV_LOG_INFO, " and second\n");
    std::vector<Event> got = Taken();
    ASSERT_EQ(got.size(), 1u);
    // The prefix comes from item_name and the context's address, with no space before the text.
    // The pieces are joined and the newline dropped. Library messages name the logger itself as
    // sender.
    EXPECT_EQ(got[0].text, Format("[fakecodec @ %p]first 1 and second", (void*)&context));
    EXPECT_EQ(got[0].level, llInfo);
    EXPECT_EQ(got[0].sender, &Logger());
    EXPECT_EQ(got[0].threadId, CurrentThreadId());

    // A null context adds no prefix. Each newline completes one line, and "rest" stays buffered
    // until the next piece ends it.
    Feed(nullptr, AV_LOG_WARNING, "a\nb\nrest");
    got = Taken();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "a");
    EXPECT_EQ(got[1].text, "b");
    EXPECT_EQ(got[1].level, llWarning);
    Feed(nullptr, AV_LOG_WARNING, " waited\n");
    got = Taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "rest waited");
}

TEST_F(LoggerTest, LibraryMessagesAboveTheLevelAreDropped) {
    kx::test::LoadLibrariesOrDie();
    // At warning level a library info message is dropped before it reaches the handler.
    Logger().SetLogLevel(llWarning);
    Feed(nullptr, AV_LOG_INFO, "dropped\n");
    EXPECT_TRUE(Taken().empty());

    Logger().SetLogLevel(llDebug);
    // Setting the logger's level also sets the library's own level, here to 48 for debug.
    EXPECT_EQ(lav::av_log_get_level(), 48);
    lav::av_log(nullptr, AV_LOG_DEBUG, "debug through the library %s\n", "too");
    const std::vector<Event> got = Taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "debug through the library too");
    EXPECT_EQ(got[0].level, llDebug);
}

TEST_F(LoggerTest, ProgramMessagesFollowTheLevelButVerbosePassesUnlessQuiet) {
    const int tag = 0;
    Logger().SetLogLevel(llError);
    // At error level verbose messages still pass, while info and warning are dropped. Only llQuiet
    // stops verbose ones.
    Log(&tag, llVerbose, "verbose");
    Log(&tag, llInfo, "info");
    Log(&tag, llError, "error");
    LogFmt(&tag, llWarning, "warning %d", 1);
    std::vector<Event> got = Taken();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "verbose");
    EXPECT_EQ(got[0].sender, &tag);
    EXPECT_EQ(got[1].text, "error");

    Logger().SetLogLevel(llQuiet);
    Log(&tag, llVerbose, "verbose");
    Log(&tag, llInfo, "info");
    EXPECT_TRUE(Taken().empty());
}

TEST_F(LoggerTest, LevelByNameAcceptsWordsInAnyCaseAndNumbers) {
    Logger().SetLogLevelByName("VERBOSE");
    EXPECT_EQ(Logger().LogLevel(), llVerbose);
    // A number is converted like NumberToLogLevel, so 20 gives llError.
    Logger().SetLogLevelByName("20");
    EXPECT_EQ(Logger().LogLevel(), llError);
    Logger().SetLogLevelByName("quiet");
    EXPECT_EQ(Logger().LogLevel(), llQuiet);
    EXPECT_THROW(Logger().SetLogLevelByName("loud"), EConvertError);
}

TEST_F(LoggerTest, OnlyOneInstanceIsAllowed) {
    // Makes sure the one instance exists, so constructing a second one must fail.
    Logger();
    try {
        TFFLogger second;
        FAIL() << "a second logger was created";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Allow creating only one instance of TFFLogger.");
    }
}

TEST_F(LoggerTest, EightThreadsOfPartialLinesNeitherLoseNorMixLines) {
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Each thread writes every line in three pieces. Pieces from different threads
                // must never end up in one line, and each thread's lines must stay whole and in
                // order.
                Feed(nullptr, AV_LOG_INFO, "t%d-", t);
                Feed(nullptr, AV_LOG_INFO, "line%d-", i);
                Feed(nullptr, AV_LOG_INFO, "end\n");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::map<uint32_t, std::vector<std::string>> byThread;
    for (const Event& e : Taken())
        byThread[e.threadId].push_back(e.text);
    ASSERT_EQ(byThread.size(), static_cast<size_t>(kThreads));
    for (auto& [tid, lines] : byThread) {
        ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
        int t = -1;
        // Reads the thread's number from its first line, then expects all lines in order
        // t-line0-end to t-line299-end.
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "t%d-", &t), 1);
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(lines[i], Format("t%d-line%d-end", t, i));
    }
}

TEST_F(LoggerTest, EventsRunOnTheMainThreadThroughTheDispatcher) {
    // The worker's event is queued to this dispatcher, and the handler runs only while this thread
    // processes the queue.
    TQueueDispatcher dispatcher;
    InstallMainThreadDispatcher(&dispatcher);
    Logger().SetTriggerEventInMainThread(true);
    std::thread::id handlerThread;
    Logger().SetOnLog([&](const void*, uint32_t, TLogLevel, const std::string&) {
        handlerThread = std::this_thread::get_id();
    });

    std::atomic<bool> done{false};
    std::thread worker([&] {
        Log(nullptr, llError, "from a worker");
        done = true;
    });
    // Processes queued work with a 10 ms wait until the worker has finished logging.
    while (!done)
        dispatcher.WaitAndProcess(10);
    worker.join();
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    // Removes the dispatcher before it goes out of scope with this test.
    InstallMainThreadDispatcher(nullptr);
}

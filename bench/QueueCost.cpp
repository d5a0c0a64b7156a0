// What a queue costs before its run: a full list of 501 queued files, added
// as the windows add them (the engine's prober reads the file, then AddTask
// and SetOutputFile), and the rebuild of the list at the start of a batch.
// Shows the descriptors and memory the queued tasks hold, and how often the
// source files are opened per add, per rebuild and per conversion (counted
// with inotify, so that every opening counts, whoever makes it).
//
//   queue_bench [--tasks N]
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/FFmpegVCL.h"
#include "probe/AVProbe.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

using namespace kx;
using namespace kx::test;

namespace {

constexpr int SourceFiles = 8; // the queue takes them in turn

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Counts the openings of the watched files. Reads and closes are watched too:
// the system merges an event with an identical one still unread, and they
// keep two openings apart.
class TOpenCounter {
public:
    explicit TOpenCounter(const std::vector<std::string>& files)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const auto& file : files)
            inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE);
    }
    ~TOpenCounter() { close(fd_); }
    // Openings since the last call.
    int Take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return count;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                count += (event->mask & IN_OPEN) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
};

TOutputOptions Output(const std::string& fileName) {
    TOutputOptions output;
    ResetOutputOptions(output);
    output.FileName = fileName;
    output.VideoCodecName = "mpeg4";
    output.FrameSize = "320x240";
    output.AudioCodecName = "aac";
    output.AudioBitRate = 128000;
    return output;
}

// The add of one file as the windows do it; false when a step fails.
bool AddLikeTheWindows(TFFmpegVCL& engine, const std::string& source, const std::string& target) {
    if (!engine.Prober()->Open(source, ""))
        return false;
    TInputOptions input;
    ResetInputOptions(input);
    input.FileName = source;
    const int task = engine.AddTask(source, &input);
    if (task < 0)
        return false;
    TOutputOptions output = Output(target);
    return engine.SetOutputFile(task, target, &output);
}

bool AddAgain(TFFmpegVCL& engine, const std::string& source, const std::string& target) {
    TInputOptions input;
    ResetInputOptions(input);
    input.FileName = source;
    const int task = engine.AddTask(source, &input);
    TOutputOptions output = Output(target);
    return task >= 0 && engine.SetOutputFile(task, target, &output);
}

} // namespace

int main(int argc, char** argv) {
    int tasks = 501;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--tasks")
            tasks = std::atoi(argv[i + 1]);
    LoadLibrariesOrDie();
    TempDir dir;
    std::vector<std::string> sources;
    for (int i = 0; i < SourceFiles; ++i) {
        sources.push_back(dir.File("source" + std::to_string(i) + ".mp4"));
        MakeTestMedia(sources.back(), H264AacMp4(2.0));
    }
    std::filesystem::create_directories(dir.File("out"));
    auto target = [&](int i) { return dir.File("out/" + std::to_string(i) + ".mp4"); };
    TOpenCounter opens(sources);

    TFFmpegVCL engine;
    engine.SetTriggerEventInMainThread(false);
    engine.Prober()->Close();
    const int fdBefore = OpenDescriptors();
    const double mbBefore = ResidentMb();
    int addOpens = 0;
    for (int i = 0; i < tasks; ++i) {
        if (!AddLikeTheWindows(engine, sources[i % SourceFiles], target(i))) {
            std::fprintf(stderr, "add %d failed: %s\n", i, engine.LastErrorText().c_str());
            return 1;
        }
        addOpens += opens.Take();
    }
    engine.Prober()->Close();
    const int fdQueued = OpenDescriptors() - fdBefore;
    const double mbQueued = ResidentMb() - mbBefore;

    engine.ClearTasks();
    int rebuildOpens = opens.Take();
    for (int i = 0; i < tasks; ++i) {
        if (!AddAgain(engine, sources[i % SourceFiles], target(i)))
            return 1;
        rebuildOpens += opens.Take();
    }

    engine.ClearTasks();
    if (!AddAgain(engine, sources[0], target(0)))
        return 1;
    opens.Take();
    engine.StartTask(0);
    const int runOpens = opens.Take();
    engine.ClearTasks();

    std::printf("queued tasks                %d\n", tasks);
    std::printf("descriptors held            %d (%.2f per task)\n", fdQueued,
                static_cast<double>(fdQueued) / tasks);
    std::printf("memory held                 %.1f MB (%.1f kB per task)\n", mbQueued,
                mbQueued * 1024 / tasks);
    std::printf("file opens per add          %.2f (prober, AddTask, SetOutputFile)\n",
                static_cast<double>(addOpens) / tasks);
    std::printf("file opens per rebuild      %.2f (ClearTasks, AddTask, SetOutputFile)\n",
                static_cast<double>(rebuildOpens) / tasks);
    std::printf("file opens per conversion   %d (the task's run)\n", runOpens);
    return 0;
}

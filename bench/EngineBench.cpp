// Conversion benchmark: a generated 30-second 640x480 25 fps H.264/AAC clip
// converted to three settings the profiles use. Prints wall time, the
// realtime factor and the peak memory of each conversion. Each conversion
// runs in a process of its own, so that its peak is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/FFmpegVCL.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "support/TestMediaFacts.h"

using namespace kx;

namespace {

// Used both for the generated clip and for the realtime factor: a 30 s clip converted in 12 s
// prints 2.5x.
constexpr double ClipSeconds = 30.0;

// The name is printed padded to 50 columns, the file is created in the temporary folder, and the
// options are newline-separated key=value pairs passed as ExtraOptions.
struct Setting {
    const char* name;
    const char* file;
    const char* options;
};

const Setting Settings[] = {
    {"MP4 MPEG-4 768k 320x240 29.97 + AAC 128k 24 kHz", "mp4.mp4",
     "vcodec=mpeg4\nvb=768000\ns=320x240\nr=30000/1001\nacodec=aac\nab=128000\nar=24000"},
    {"AVI MPEG-4 528k 320x240 25 + MP3 128k 44.1 kHz", "avi.avi",
     "vcodec=mpeg4\nvb=528000\ns=320x240\nr=25\nacodec=libmp3lame\nab=128000\nar=44100"},
    {"DVD target", "dvd.mpg", "target=dvd"},
};

// Runs `work` in a child process; false when it did not exit with 0.
bool InChild(const std::function<int()>& work) {
    // Flushed before the fork so that text still buffered is not printed a second time by the
    // child.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int code = work();
        std::fflush(stdout);
        // _exit skips destructors and atexit handlers, so objects copied from the parent such as
        // dir are not destroyed in the child; the flush above is needed because _exit does not
        // flush stdio.
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal counts as a failure, as does any non-zero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int MakeClip(const std::string& path) {
    test::LoadLibrariesOrDie();
    test::TestMediaSpec spec = test::H264AacMp4(ClipSeconds);
    spec.width = 640;
    spec.height = 480;
    test::MakeTestMedia(path, spec);
    return 0;
}

int RunSetting(const Setting& setting, const std::string& clip, const std::string& output) {
    test::LoadLibrariesOrDie();
    TFFmpegVCL engine;
    TTerminateInfo result;
    // Only task 0's result is kept; it is read after StartTask.
    engine.SetOnTerminate([&](TCustomFFmpegVCL*, const TTerminateInfo& info) {
        if (info.Task == 0)
            result = info;
    });
    TOutputOptions options;
    ResetOutputOptions(options);
    options.ExtraOptions = setting.options;
    if (engine.AddTask(clip) != 0 || !engine.SetOutputFile(0, output, &options)) {
        std::printf("%-50s set-up failed: %s\n", setting.name, engine.LastErrorText().c_str());
        return 1;
    }
    // Only StartTask is timed; engine set-up and the output check are outside the measurement.
    const auto start = std::chrono::steady_clock::now();
    engine.StartTask(0);
    const double wallSec =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.Completed) {
        std::printf("%-50s failed: %s\n", setting.name, result.ErrorMessage.c_str());
        return 1;
    }
    rusage usage{};
    // ru_maxrss is in kilobytes here, so 153600 prints as 150.0 MB; it is this child's own peak,
    // library loading included.
    getrusage(RUSAGE_SELF, &usage);
    const std::string check = test::MediaOpenFailure(output);
    std::printf("%-50s %7.2f s  %6.1fx realtime  peak %6.1f MB%s\n", setting.name, wallSec,
                ClipSeconds / wallSec, usage.ru_maxrss / 1024.0,
                check.empty() ? "" : ("  (output: " + check + ")").c_str());
    // A non-empty check text means the output could not be opened; it is printed and the setting
    // fails.
    return check.empty() ? 0 : 1;
}

} // namespace

int main() {
    test::TempDir dir;
    const std::string clip = dir.File("clip.mp4");
    std::printf("Making a %.0f s 640x480 25 fps H.264/AAC clip...\n", ClipSeconds);
    // The parent never loads the libraries; the clip is made in a child like each conversion.
    if (!InChild([&] { return MakeClip(clip); })) {
        std::printf("cannot make the clip\n");
        return 1;
    }
    bool ok = true;
    for (const Setting& setting : Settings)
        ok = InChild([&] { return RunSetting(setting, clip, dir.File(setting.file)); }) && ok;
    return ok ? 0 : 1;
}

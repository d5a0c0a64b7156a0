/*
 * Holds the work a child process does once RunChildCommand has dispatched it. That work is loading
 * the media libraries, making a generated test clip, converting files through the engine's batch
 * runner, running the CLI with its output discarded, or the bare stream probe and bare pipeline.
 * Each function returns the child's exit status, which RunChild turns into Ok: most give 0 on
 * success and 1 on failure, and RunCliQuietly passes on whatever RunCli returns.
 */
#include "bench/ChildWork.h"

#include <atomic>
#include <cstdio>
#include <exception>

#include "app/cli/BatchRun.h"
#include "app/cli/CliMain.h"
#include "bench/BenchProfiles.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/LibHandles.h"
#include "support/TestMedia.h"

namespace kx::bench {
namespace {

// The library folder is set before loading. On failure the loader's message goes to stderr, so
// stdout holds only the benchmark's own lines.
bool Load(TMediaLibraries libraries) {
    TFFmpegLoader& loader = FFLoader();
    loader.SetLibraryPath(LibraryFolder());
    if (loader.Load(libraries))
        return true;
    std::fprintf(stderr, "cannot load the media libraries: %s\n",
                 loader.LastErrorMessage().c_str());
    return false;
}

// Reports failed files only; the benchmark prints its own lines.
class TQuietObserver : public cli::IBatchObserver {
public:
    void Progress(const cli::TProgressState&) override {}
    // Only files that did not complete are reported, on stderr. Progress is ignored, so the engine
    // prints nothing during a timed run.
    void FileEnded(int, const cli::TFileResult& result) override {
        if (result.Status != cli::fsCompleted)
            std::fprintf(stderr, "%s: %s\n", result.Source.c_str(), result.Message.c_str());
    }
};

} // namespace

int MakeClip(const std::string& path, double seconds, int width, int height) {
    if (!Load(EngineLibraries))
        return 1;
    test::TestMediaSpec spec = test::H264AacMp4(seconds);
    spec.width = width;
    spec.height = height;
    try {
        test::MakeTestMedia(path, spec);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot make the clip: %s\n", e.what());
        return 1;
    }
    return 0;
}

int RunKestrix(int profile, int jobs, int threads, const std::string& outputFolder,
               const std::vector<std::string>& files) {
    if (!Load(EngineLibraries))
        return 1;
    cli::TConvertRequest request;
    request.Profile = profile;
    request.Files = files;
    request.OutputFolder = outputFolder;
    request.ExistingFile = efOverwrite;
    request.Jobs = jobs;
    request.Threads = threads;
    TQuietObserver observer;
    // The stop flag is never set, so no conversion is cancelled.
    const std::atomic<bool> stop{false};
    // One file that did not complete makes the whole child fail, and the parent then prints the
    // pair or batch mode as failed.
    for (const cli::TFileResult& result : cli::RunConversions(request, observer, stop))
        if (result.Status != cli::fsCompleted)
            return 1;
    return 0;
}

int RunCliQuietly(const std::vector<std::string>& args) {
    // stdout is redirected before the CLI runs, so its report never mixes with the benchmark's
    // table. If the redirection fails, 1 is returned without running the CLI.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    std::vector<char*> argv{const_cast<char*>("kestrix-cli")};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The count leaves out the trailing nullptr that ends argv.
    return cli::RunCli(static_cast<int>(argv.size() - 1), argv.data());
}

int RunBareInfo(const std::string& input) {
    if (!Load({mlAVUtil, mlAVCodec, mlAVFormat}))
        return 1;
    AVFormatContext* raw = nullptr;
    // On failure nothing has been handed to TInputPtr yet, so the early return has nothing to
    // release.
    if (lav::avformat_open_input(&raw, input.c_str(), nullptr, nullptr) < 0)
        return 1;
    const TInputPtr context(raw);
    // Success means only that the stream information could be read; nothing is decoded.
    return lav::avformat_find_stream_info(raw, nullptr) >= 0 ? 0 : 1;
}

int RunBare(int profile, bool hdSource, int threads, const std::string& input,
            const std::string& output) {
    // An unknown profile in the chosen list fails the child before any library is loaded.
    const TBenchProfile* p = FindBenchProfile(profile, hdSource);
    if (p == nullptr || !Load({mlAVUtil, mlAVCodec, mlAVFormat, mlSwScale, mlSwResample}))
        return 1;
    // A copy of the profile's settings, in which only Threads changes from run to run.
    TBareSettings settings = p->Bare;
    settings.Threads = threads;
    const std::string error = RunBarePipeline(input, output, settings);
    if (error.empty())
        return 0;
    std::fprintf(stderr, "bare pipeline: %s\n", error.c_str());
    return 1;
}

} // namespace kx::bench

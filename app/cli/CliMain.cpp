/*
 * Runs the kestrix-cli program: RunCli parses the arguments, optionally echoes the media logger to
 * standard error, and then dispatches to help, the profile listings, file info or conversion.
 * Conversion goes through a fixed order of steps: it installs the stop handlers, checks the
 * request options, resolves and creates the output folder, loads the media libraries and takes the
 * codec thread count from the settings file when none was given. It then either plans a dry run or
 * runs the batch with a progress printer. gStopRequested is the only state shared between the
 * signal handlers and the batch, and the exit status is worked out from the per-file results
 * together with that flag.
 */
#include "app/cli/CliMain.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "app/cli/BatchRun.h"
#include "app/cli/CliArgs.h"
#include "app/cli/JsonLine.h"
#include "app/cli/ProfileText.h"
#include "app/cli/ProgressFormat.h"
#include "app/cli/ProgressPrinter.h"
#include "engine/FFmpegVCL.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "platform/FileUtils.h"
#include "platform/AppSettings.h"
#include "probe/AVProbe.h"

namespace kx::cli {
namespace {

// These are the statuses that RunCli promises; 130 follows the shell convention of 128 plus the
// number of SIGINT.
constexpr int ExitCompleted = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitStopped = 130;

// It is written only by OnStopSignal and read by RunConversions and by Convert's choice of exit
// status; it is atomic because a signal handler sets it while other code reads it.
std::atomic<bool> gStopRequested{false};

// C linkage, because the function is handed to sigaction as a plain handler.
extern "C" void OnStopSignal(int) {
    gStopRequested.store(true);
}

// Ctrl+C, a termination request or a closed terminal (SIGHUP) stops the tasks
// cleanly; a second one of them ends the program at once. A reader of the
// output that went away (SIGPIPE) stops them too, each time, since every
// later write raises it again. The handler only sets the request, which each
// stage of the batch checks; nothing it waits on can block for good, because
// inputs that could (FIFOs, devices) are refused before they are opened.
void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, a system call that the signal interrupts resumes instead of failing with
    // EINTR, so a stop request does not show up as a read or write error.
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
    // SA_RESETHAND puts the default action back after the first delivery, which is how a second
    // Ctrl+C, SIGTERM or SIGHUP ends the program at once; SIGPIPE was installed without it and so
    // stays caught.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void PrintLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
}

// The table is indexed directly, so the level must be one of these eight values, in TLogLevel's
// numeric order.
const char* LevelName(TLogLevel level) {
    static const char* const names[] = {"quiet",   "panic", "fatal",   "error",
                                        "warning", "info",  "verbose", "debug"};
    return names[level];
}

void EchoLogToStandardError() {
    static std::mutex outputMutex; // keeps lines of different threads apart
    // With main-thread delivery turned off, messages can arrive from several threads at once,
    // which is why the write below holds outputMutex.
    Logger().SetTriggerEventInMainThread(false);
    Logger().SetOnLog([](const void*, uint32_t, TLogLevel level, const std::string& message) {
        std::lock_guard<std::mutex> lock(outputMutex);
        std::fprintf(stderr, "[%s] %s\n", LevelName(level), message.c_str());
    });
}

// The libraries are loaded from LibraryFolder(); on failure the loader's last message goes to
// stderr and the caller returns ExitFailed.
bool LoadMediaLibraries() {
    TFFmpegLoader& loader = FFLoader();
    loader.SetLibraryPath(LibraryFolder());
    if (loader.Load(EngineLibraries))
        return true;
    std::fprintf(stderr, "kestrix-cli: cannot load the media libraries: %s\n",
                 loader.LastErrorMessage().c_str());
    return false;
}

// The probe text can contain CR LF pairs; dropping every CR leaves plain LF line breaks both in
// text output and in JSON.
std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// "FILE: reason"; most of the prober's messages name the file already.
std::string NamedError(const std::string& file, const std::string& error) {
    // rfind(prefix, 0) == 0 is a prefix test. For example, for file "a.mp4" the error "a.mp4: no
    // streams" is kept as it is, while "no streams" becomes "a.mp4: no streams".
    return error.rfind(file + ": ", 0) == 0 ? error : file + ": " + error;
}

// Each file is probed on its own, so a file that fails does not stop the rest. Any failure makes
// the status 1. In JSON the error goes into that file's line on stdout; in text it goes to stderr.
int ShowInfo(const TCliArgs& args) {
    if (!LoadMediaLibraries())
        return ExitFailed;
    int status = ExitCompleted;
    for (const std::string& file : args.Files) {
        TAVProbe probe;
        const bool opened = probe.Open(file);
        const std::string text = opened ? WithoutCarriageReturns(probe.FormatInfoText()) : "";
        if (args.Json) {
            TJsonLine json;
            json.Str("file", file);
            opened ? json.Str("info", text) : json.Str("error", probe.LastError());
            std::printf("%s\n", json.Text().c_str());
        } else if (opened) {
            // A newline is added only when the text is not empty and does not already end in one,
            // so the next file's report starts on a new line.
            std::printf("%s%s", text.c_str(), text.empty() || text.back() == '\n' ? "" : "\n");
        } else {
            std::fprintf(stderr, "kestrix-cli: %s\n", NamedError(file, probe.LastError()).c_str());
        }
        if (!opened)
            status = ExitFailed;
    }
    return status;
}

// The --out folder (made absolute and created), else the settings' output folder.
bool ResolveOutputFolder(TCliArgs& args) {
    std::string& folder = args.Request.OutputFolder;
    if (!args.OutputFolderGiven) {
        TIniFile settings(SettingsFileName());
        const TOutputFolder chosen = ChooseOutputFolder(settings);
        folder = chosen.Folder;
        if (!chosen.Unusable.empty())
            std::fprintf(stderr,
                         "kestrix-cli: cannot create the output folder %s (%s); using %s for this "
                         "run\n",
                         chosen.Unusable.c_str(), chosen.Reason.c_str(), folder.c_str());
    }
    std::error_code error;
    folder = std::filesystem::absolute(folder, error).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::filesystem::create_directories(folder, error);
    if (DirectoryExists(folder))
        return true;
    std::fprintf(stderr, "kestrix-cli: cannot create the output folder %s%s%s\n", folder.c_str(),
                 error ? ": " : "", error ? error.message().c_str() : "");
    return false;
}

// Exit 0 only when every file can be converted and the estimated total fits the free space; an
// empty list of results counts as all convertible.
int DryRun(const TCliArgs& args) {
    TRunSettings settings;
    settings.EchoLog = args.Verbose;
    TDryRunTotals totals;
    const std::vector<TFileResult> results = PlanConversions(args.Request, totals, settings);
    for (const std::string& line :
         args.Json ? PlanJson(results, totals) : PlanLines(results, totals))
        std::printf("%s\n", line.c_str());
    const bool allConvert = std::all_of(results.begin(), results.end(), [](const TFileResult& r) {
        return r.Status == fsCompleted;
    });
    return allConvert && totals.Fits() ? ExitCompleted : ExitFailed;
}

// The stop handlers go in first, so a signal during the folder, library or settings steps is
// already treated as a request and not a kill. The option check comes before anything touches the
// disk, so a bad option gives usage status 2.
int Convert(TCliArgs& args) {
    // From here on a stop signal is a request that every stage honours.
    InstallStopHandlers();
    if (const std::string error = CheckRequestOptions(args.Request); !error.empty()) {
        std::fprintf(stderr, "kestrix-cli: %s\n", error.c_str());
        return ExitUsage;
    }
    if (!ResolveOutputFolder(args) || !LoadMediaLibraries())
        return ExitFailed;
    if (!args.ThreadsGiven)
        args.Request.Threads = ReadCodecThreads(TIniFile(SettingsFileName()));
    if (args.Request.DryRun)
        return DryRun(args);
    // Live updates are enabled only for text output to a terminal; JSON and redirected output get
    // plain lines.
    TProgressPrinter printer(stdout, args.Json, !args.Json && isatty(fileno(stdout)));
    TRunSettings settings;
    settings.EchoLog = args.Verbose;
    const std::vector<TFileResult> results =
        RunConversions(args.Request, printer, gStopRequested, settings);
    printer.Summary(results);
    const TResultCounts counts = CountResults(results);
    // Example: three files all completed, one of them having ended early, exits 1 unless
    // --accept-damaged was given. With no results at all, 0 == 0 and the status is 0.
    if (counts.Completed == static_cast<int>(results.size()))
        return counts.EndedEarly == 0 || args.AcceptDamaged ? ExitCompleted : ExitFailed;
    // 130 only when a stop was requested and nothing failed or failed verification, for example
    // two completed and one stopped. Any failure gives 1.
    return gStopRequested.load() && counts.Failed == 0 && counts.VerifyFailed == 0 ? ExitStopped
                                                                                   : ExitFailed;
}

} // namespace

// The program name is fixed rather than taken from argv[0], and parsing sees only the arguments
// after it. A usage error prints the message, a blank line and the usage text to stderr.
int RunCli(int argc, char** argv) {
    const std::string program = "kestrix-cli";
    const TParseResult parsed = ParseCliArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Ok()) {
        std::fprintf(stderr, "%s: %s\n\n%s", program.c_str(), parsed.Error.c_str(),
                     UsageText(program).c_str());
        return ExitUsage;
    }
    TCliArgs args = parsed.Args;
    // The log echo is set up before the dispatch, so every command's library messages reach stderr
    // when --verbose is given.
    if (args.Verbose)
        EchoLogToStandardError();
    switch (args.Command) {
    case ccHelp:
        std::printf("%s", UsageText(program).c_str());
        return ExitCompleted;
    case ccListProfiles:
        PrintLines(ProfileListLines(args.Json));
        return ExitCompleted;
    case ccShowProfile:
        PrintLines(ProfileDetailLines(args.Profile, args.Json));
        return ExitCompleted;
    case ccInfo:
        return ShowInfo(args);
    case ccConvert:
        return Convert(args);
    }
    // Reached only for a command value outside the enumeration.
    return ExitUsage;
}

} // namespace kx::cli

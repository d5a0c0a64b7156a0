// Conversion benchmark: Kestrix's time beside a bare pipeline of its own on
// the same libraries and settings, on a generated 640x480 H.264/AAC clip.
// Every conversion runs in a process of its own; Kestrix's and the bare
// pipeline's runs take turns, so that other load on the machine falls on
// both alike, and the median of the runs is shown.
//
// A 1920x1080 clip shows peak memory where the encoder's look-ahead is large.
//
//   engine_bench [--runs N] [--batch-profile N] [--only SECTION,...]
//   sections: profiles, short (a 1 s clip and --info of it), hd, batch
//   (default: all)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/BenchProfiles.h"
#include "bench/ChildRun.h"
#include "bench/ChildWork.h"
#include "platform/Cores.h"
#include "support/TestEnv.h"

using namespace kx;
using namespace kx::bench;

namespace {

// Length of the 640x480 clip shared by the profiles and batch sections. It is also printed in the
// clip and batch headers.
constexpr double ClipSeconds = 30.0;
constexpr double HdClipSeconds = 5.0;
// Each batch conversion gets this many copies of the main clip.
constexpr int BatchFiles = 4;

// The names --only accepts. TOptions starts with all of them, so leaving out --only runs every
// section.
const char* const SectionNames[] = {"profiles", "short", "hd", "batch"};

struct TOptions {
    int Runs = 3;
    int BatchProfile = 300;
    std::set<std::string> Sections{std::begin(SectionNames), std::end(SectionNames)};
};

// Gathers one side's results over its runs. Ok stays false once any run fails, so a single failure
// marks the whole comparison as failed.
struct TTimes {
    std::vector<double> WallSec;
    std::vector<double> CpuSec;
    double PeakMb = 0; // the largest of the runs
    bool Ok = true;
    void Add(const TChildResult& r) {
        WallSec.push_back(r.WallSec);
        CpuSec.push_back(r.CpuSec);
        PeakMb = std::max(PeakMb, r.PeakMb);
        Ok = Ok && r.Ok;
    }
};

std::string Str(int value) {
    return std::to_string(value);
}

std::vector<std::string> KestrixArgs(int profile, int jobs, int threads, const std::string& folder,
                                     const std::vector<std::string>& files) {
    // The order must match what RunChildCommand reads for --child-kestrix: profile, jobs, threads
    // and folder, then the files from index 5. That command needs at least one file, because it
    // checks for six or more arguments.
    std::vector<std::string> args{"--child-kestrix", Str(profile), Str(jobs), Str(threads), folder};
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

// The bare pipeline takes the thread count the engine gives one file alone.
int BareThreads(int kestrixThreads) {
    return kestrixThreads > 0 ? kestrixThreads : CodecThreadsPerTask(0, 1);
}

void PrintPair(const std::string& label, const TTimes& kestrix, const TTimes& bare) {
    // If either side failed, no ratio is printed. When both failed, only Kestrix is named.
    if (!kestrix.Ok || !bare.Ok) {
        std::printf("%-56s failed (%s)\n", label.c_str(),
                    !kestrix.Ok ? "Kestrix" : "bare pipeline");
        return;
    }
    // Example: Kestrix 2.40 s and bare 2.00 s give a ratio of 1.20 and +400 ms. The CPU columns
    // and peak memory follow in the same way.
    const double k = Median(kestrix.WallSec);
    const double b = Median(bare.WallSec);
    const double kCpu = Median(kestrix.CpuSec);
    const double bCpu = Median(bare.CpuSec);
    std::printf("%-56s %7.2f s %7.2f s %5.2f %+7.0f ms %7.2f s %7.2f s %5.2f %6.1f / %5.1f MB\n",
                label.c_str(), k, b, k / b, (k - b) * 1000, kCpu, bCpu, kCpu / bCpu, kestrix.PeakMb,
                bare.PeakMb);
}

// Kestrix's and the bare program's runs, in turns; the wall times of both.
std::pair<TTimes, TTimes> CompareRuns(const std::string& label,
                                      const std::vector<std::string>& kArgs,
                                      const std::vector<std::string>& bArgs, int runs) {
    TTimes kestrix, bare;
    // With runs = 3 the order is K, B, B, K, K, B, so each side gets exactly runs results.
    for (int run = 0; run < runs; ++run) {
        // Each goes first in every other run.
        if (run % 2 == 0)
            kestrix.Add(RunChild(kArgs));
        bare.Add(RunChild(bArgs));
        if (run % 2 != 0)
            kestrix.Add(RunChild(kArgs));
    }
    PrintPair(label, kestrix, bare);
    return {kestrix, bare};
}

// Kestrix and the bare pipeline on one clip.
std::pair<TTimes, TTimes> ComparePair(const TBenchProfile& p, int threads, const std::string& clip,
                                      const std::string& dir, const std::string& label, int runs,
                                      bool hdSource = false) {
    // Every call for the same profile reuses these paths, so later comparisons overwrite earlier
    // outputs; the Kestrix child converts with efOverwrite.
    const std::string kFolder = dir + "/k" + Str(p.Profile);
    const std::string bareOut = dir + "/bare" + Str(p.Profile) + p.Extension;
    std::filesystem::create_directories(kFolder);
    // Jobs of 0 leaves the number of files at once to the engine; here there is only one file.
    const std::vector<std::string> kArgs = KestrixArgs(p.Profile, 0, threads, kFolder, {clip});
    // "hd" or "sd" tells the child which profile list to look the number up in, so the profile
    // must exist in that list or the child fails.
    const std::vector<std::string> bArgs{
        "--child-bare", Str(p.Profile), hdSource ? "hd" : "sd", Str(BareThreads(threads)),
        clip,           bareOut};
    return CompareRuns(label, kArgs, bArgs, runs);
}

// `--info` of the short clip beside the bare reading of its streams.
void CompareInfo(const std::string& clip, int runs) {
    // The CLI child discards its stdout. The bare side only opens the clip and reads its stream
    // information.
    CompareRuns("kestrix-cli --info, 1 s clip", {"--child-cli", "--info", clip},
                {"--child-bare-info", clip}, runs);
}

std::string ThreadsLabel(int threads) {
    // For example, 1 gives "1 thread", while 0 gives "default (N)" with N from BareThreads(0), or
    // "default (auto)" when that count is not positive.
    if (threads > 0)
        return Str(threads) + " thread";
    const int shared = BareThreads(0);
    return shared > 0 ? "default (" + Str(shared) + ")" : "default (auto)";
}

void PrintColumns() {
    // The column widths line up with the format that PrintPair uses.
    std::printf("\n%-56s %9s %9s %5s %10s %9s %9s %5s %s\n", "conversion, codec threads", "Kestrix",
                "bare", "ratio", "K - bare", "K cpu", "bare cpu", "ratio", "peak memory K / bare");
}

// Kestrix with default threads beside the bare pipeline on one thread: what
// the codec threads and files at once gain over the plainest program.
void PrintDefaultGain(const std::vector<std::pair<int, double>>& gains) {
    std::printf("\nKestrix with default threads / bare pipeline on 1 thread (wall):");
    for (const auto& [profile, gain] : gains)
        std::printf("  profile %d %.2fx", profile, gain);
    std::printf("\n");
}

void CompareProfiles(const std::string& clip, const std::string& dir, int runs) {
    // A profile enters the gains only when both of its runs succeeded, so a failed profile is
    // missing from the final line.
    std::vector<std::pair<int, double>> gains;
    for (const TBenchProfile& p : BenchProfiles()) {
        const auto caption = [&](int threads) {
            return std::string(p.Caption) + ", " + ThreadsLabel(threads);
        };
        // Each profile is compared twice. The one-thread pair supplies the bare time and the
        // default-thread pair the Kestrix time, so Kestrix at 2.0 s over bare at 6.0 s prints
        // 0.33x.
        const TTimes bareSingle = ComparePair(p, 1, clip, dir, caption(1), runs).second;
        const TTimes kestrixDefault = ComparePair(p, 0, clip, dir, caption(0), runs).first;
        if (bareSingle.Ok && kestrixDefault.Ok)
            gains.emplace_back(p.Profile,
                               Median(kestrixDefault.WallSec) / Median(bareSingle.WallSec));
    }
    PrintDefaultGain(gains);
}

void CompareShortClip(const std::string& clip, const std::string& dir, int runs) {
    // Relies on profile 300 being among MakeProfiles' profiles, since the pointer is used without
    // a check.
    const TBenchProfile* p = FindBenchProfile(300);
    for (const int threads : {1, 0})
        ComparePair(*p, threads, clip, dir, "1 s clip, profile 300, " + ThreadsLabel(threads),
                    runs);
}

void CompareHdSource(const std::string& clip, const std::string& dir, int runs) {
    std::printf("\n%.0f s 1920x1080 25 fps H.264/AAC clip (same columns):\n", HdClipSeconds);
    for (const TBenchProfile& p : HdSourceBenchProfiles())
        for (const int threads : {1, 0})
            ComparePair(p, threads, clip, dir,
                        "1080p, profile " + Str(p.Profile) + ", " + ThreadsLabel(threads), runs,
                        true);
}

struct TBatchMode {
    const char* Label;
    int Jobs;    // 0: one file per core
    int Threads; // 0: the cores shared among the files at once
};

void CompareBatches(const std::string& clip, const std::string& dir, const TOptions& options) {
    std::vector<std::string> files;
    // Copies of the same clip under different names, overwritten when they already exist, so one
    // run can convert several files at once.
    for (int i = 0; i < BatchFiles; ++i) {
        files.push_back(dir + "/batch" + Str(i) + ".mp4");
        std::filesystem::copy_file(clip, files.back(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The first mode is the base that the speed-ups below are measured against.
    const std::vector<TBatchMode> modes = {
        {"-j 1 --threads 1", 1, 1}, {"-j 1", 1, 0}, {"-j 2", 2, 0}, {"default (-j auto)", 0, 0}};
    std::vector<TTimes> times(modes.size());
    const std::string folder = dir + "/batch-out";
    std::filesystem::create_directories(folder);
    // Within each run every mode runs once in turn, so load on the machine spreads over all of
    // them.
    for (int run = 0; run < options.Runs; ++run)
        for (size_t m = 0; m < modes.size(); ++m)
            times[m].Add(RunChild(
                KestrixArgs(options.BatchProfile, modes[m].Jobs, modes[m].Threads, folder, files)));
    std::printf("\nBatch of %d files (%.0f s clips), profile %d:\n", BatchFiles, ClipSeconds,
                options.BatchProfile);
    // Example: a base of 40 s and a mode taking 10 s print 4.00x.
    const double base = Median(times[0].WallSec);
    for (size_t m = 0; m < modes.size(); ++m) {
        if (!times[m].Ok) {
            std::printf("  %-20s failed\n", modes[m].Label);
            continue;
        }
        const double t = Median(times[m].WallSec);
        std::printf("  %-20s %7.2f s  %5.2fx as fast as %s  cpu %7.2f s  peak %6.1f MB\n",
                    modes[m].Label, t, base / t, modes[0].Label, Median(times[m].CpuSec),
                    times[m].PeakMb);
    }
}

// Unknown commands or wrong argument counts return 2. --child-cli passes any number of arguments
// on to the CLI.
int RunChildCommand(const std::vector<std::string>& a) {
    if (a[0] == "--child-clip" && a.size() == 5)
        return MakeClip(a[1], std::atof(a[2].c_str()), std::atoi(a[3].c_str()),
                        std::atoi(a[4].c_str()));
    if (a[0] == "--child-kestrix" && a.size() >= 6)
        return RunKestrix(std::atoi(a[1].c_str()), std::atoi(a[2].c_str()), std::atoi(a[3].c_str()),
                          a[4], {a.begin() + 5, a.end()});
    if (a[0] == "--child-cli")
        return RunCliQuietly({a.begin() + 1, a.end()});
    if (a[0] == "--child-bare-info" && a.size() == 2)
        return RunBareInfo(a[1]);
    if (a[0] == "--child-bare" && a.size() == 6)
        return RunBare(std::atoi(a[1].c_str()), a[2] == "hd", std::atoi(a[3].c_str()), a[4], a[5]);
    return 2;
}

// "a,b" into {"a", "b"}; false when a name is not a section.
bool ParseSections(const std::string& list, std::set<std::string>& sections) {
    // The set is cleared first, so --only replaces the default of all sections. An empty name, as
    // in "a,,b" or an empty list, makes the result false.
    sections.clear();
    std::istringstream in(list);
    for (std::string name; std::getline(in, name, ',');) {
        if (std::find(std::begin(SectionNames), std::end(SectionNames), name) ==
            std::end(SectionNames))
            return false;
        sections.insert(name);
    }
    return !sections.empty();
}

bool ParseOptions(const std::vector<std::string>& a, TOptions& options) {
    // Flags come in pairs, and a trailing flag without a value fails. Later flags override earlier
    // ones. Since atoi gives 0 for a non-number, --runs rejects such a value.
    for (size_t i = 0; i < a.size(); i += 2) {
        if (i + 1 >= a.size())
            return false;
        const int value = std::atoi(a[i + 1].c_str());
        if (a[i] == "--runs" && value >= 1)
            options.Runs = value;
        else if (a[i] == "--batch-profile" && FindBenchProfile(value) != nullptr)
            options.BatchProfile = value;
        else if (a[i] != "--only" || !ParseSections(a[i + 1], options.Sections))
            return false;
    }
    return true;
}

bool MakeClip(const std::string& path, double seconds, int width, int height) {
    // The seconds are truncated to whole numbers on the way to the child, for example 30.0 becomes
    // "30" and 2.5 would become "2".
    if (RunChild({"--child-clip", path, Str(static_cast<int>(seconds)), Str(width), Str(height)})
            .Ok)
        return true;
    std::printf("cannot make the clip %s\n", path.c_str());
    return false;
}

void RunSections(const TOptions& options, const std::string& dir) {
    const auto wanted = [&](const char* name) { return options.Sections.count(name) != 0; };
    const std::string clip = dir + "/clip.mp4";
    // The main clip is made only when a section uses it. If it cannot be made, every section is
    // skipped, the short and hd ones included.
    if ((wanted("profiles") || wanted("batch")) && !MakeClip(clip, ClipSeconds, 640, 480))
        return;
    std::printf("Clip: %.0f s 640x480 25 fps H.264/AAC stereo 44.1 kHz\n", ClipSeconds);
    if (wanted("profiles") || wanted("short") || wanted("hd"))
        PrintColumns();
    if (wanted("profiles"))
        CompareProfiles(clip, dir, options.Runs);
    const std::string shortClip = dir + "/short.mp4";
    // If the short clip cannot be made, the short section and the --info comparison are both
    // skipped after MakeClip's message.
    if (wanted("short") && MakeClip(shortClip, 1, 640, 480)) {
        CompareShortClip(shortClip, dir, options.Runs);
        CompareInfo(shortClip, options.Runs);
    }
    const std::string hdClip = dir + "/hd.mp4";
    // The HD clip is made only for the hd section. It is 1920x1080 so that peak memory shows where
    // the encoder's look-ahead is large.
    if (wanted("hd") && MakeClip(hdClip, HdClipSeconds, 1920, 1080))
        CompareHdSource(hdClip, dir, options.Runs);
    if (wanted("batch"))
        CompareBatches(clip, dir, options);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // A prefix test: child commands are recognised before option parsing, so the parent's flags
    // never reach them and the children never parse options.
    if (!args.empty() && args[0].rfind("--child-", 0) == 0)
        return RunChildCommand(args);
    TOptions options;
    if (!ParseOptions(args, options)) {
        std::fprintf(stderr, "usage: engine_bench [--runs N] [--batch-profile 300|1|317]"
                             " [--only profiles,short,hd,batch]\n");
        return 2;
    }
    std::printf("Processor cores: %d (available to this process), %u (machine)\n", AvailableCores(),
                std::thread::hardware_concurrency());
    std::printf("Times: median of %d runs, each a process of its own, start-up included;\n"
                "Kestrix and the bare pipeline take turns, so other load on the machine\n"
                "falls on both and the ratios stay fair. Wall time first, then the\n"
                "processor time of all threads (less touched by other load).\n",
                options.Runs);
    test::TempDir dir;
    // All clips and outputs go under this one temporary directory.
    RunSections(options, dir.Path());
    return 0;
}

// Player benchmark on a generated 20-second 1280x720 25 fps H.264/AAC clip,
// headless (SDL's dummy video and audio drivers, software drawing): the time
// from Open to the first picture shown, the latency of seeks while playing
// (until Seek returns with a picture queued, and until a picture of the new
// place is shown), and the CPU time used per second of playing.
// Then, as the preview panel drives it (pictures drawn for the window at
// 313 x 190, opens and closes on the player's steering thread): the longest
// time the calling (main) thread spends in a player call while rows switch
// and seeks are asked for, and the time from a switch to its first picture.
// Goals: first picture under 150 ms, seek under 100 ms, main-thread gap under 50 ms.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/FFPlay.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

using namespace kx;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double ClipSeconds = 20.0;
constexpr int Opens = 5;
constexpr double PlaySeconds = 8.0;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The pictures the player shows, as the play thread reports them.
struct Presented {
    std::atomic<int64_t> lastPtsUs{-1};
    std::atomic<int> count{0};
};

// Waits until a picture at or after `ptsUs` has been shown; false after 5 s.
bool WaitForPicture(const Presented& shown, int64_t ptsUs, int countAbove) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (shown.count.load() <= countAbove || shown.lastPtsUs.load() < ptsUs) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

void Report(const char* what, std::vector<double> ms, double goalMs) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s median %7.1f ms   max %7.1f ms   (goal < %.0f ms)\n", what,
                ms[ms.size() / 2], ms.back(), goalMs);
}

void MeasureOpens(TFFPlayer& player, Presented& shown, const std::string& clip) {
    std::vector<double> opened, pictured;
    for (int i = 0; i < Opens; ++i) {
        player.Close(true);
        const int before = shown.count.load();
        const auto start = Clock::now();
        const bool open = player.Open(clip, 0);
        opened.push_back(MsSince(start));
        if (!open || !WaitForPicture(shown, 0, before)) {
            std::printf("open failed: %s\n", player.ErrorText().c_str());
            std::exit(1);
        }
        pictured.push_back(MsSince(start));
    }
    Report("Open returns", opened, 150);
    Report("first picture after Open", pictured, 150);
}

void MeasureSeeks(TFFPlayer& player, Presented& shown) {
    std::vector<double> returned, pictured;
    for (double share : {0.5, 0.2, 0.8, 0.35, 0.65, 0.1, 0.9, 0.45}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int64_t target = static_cast<int64_t>(share * ClipSeconds * 1e6);
        const int before = shown.count.load();
        const auto start = Clock::now();
        player.Seek(0, true, target);
        returned.push_back(MsSince(start));
        // The seek lands on the key frame before the target (12 frames apart).
        if (!WaitForPicture(shown, target - 500000, before))
            std::printf("no picture after the seek to %.1f s\n", target / 1e6);
        pictured.push_back(MsSince(start));
    }
    Report("seek (returns, picture queued)", returned, 100);
    Report("seek (picture of the place shown)", pictured, 100);
}

void MeasureCpu(TFFPlayer& player) {
    player.Seek(0, true, 0);
    const double cpuStart = CpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(PlaySeconds));
    const double wall = MsSince(start) / 1000;
    const double cpu = CpuSeconds() - cpuStart;
    std::printf("%-34s %5.1f %% of one core (%.1f s CPU in %.1f s)\n", "CPU while playing",
                100 * cpu / wall, cpu, wall);
}

// Rows switch between two files, with a seek asked for on each; the calls
// return at once, so the longest of them is the main thread's longest gap.
void MeasureSwitches(TFFPlayer& player, const std::string& first, const std::string& second) {
    std::atomic<int> pictures{0};
    player.SetOnPicture([&pictures](std::shared_ptr<const TDrawnPicture>) { ++pictures; });
    player.SetScreenSize(313, 190);
    std::vector<double> opens, seeks, resumes, all, pictured;
    auto timed = [&all](std::vector<double>& kind, auto call) {
        const auto start = Clock::now();
        call();
        kind.push_back(MsSince(start));
        all.push_back(kind.back());
    };
    for (int i = 0; i < 2 * Opens; ++i) {
        const int before = pictures.load();
        const auto start = Clock::now();
        timed(opens, [&] { player.OpenAsync(i % 2 ? second : first, true); });
        while (pictures.load() == before && MsSince(start) < 5000)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        pictured.push_back(MsSince(start));
        timed(seeks, [&] { player.Seek(0, false, static_cast<int64_t>(ClipSeconds * 1e6 / 2)); });
        timed(resumes, [&] { player.Resume(); });
    }
    std::vector<double> closes;
    timed(closes, [&] { player.CloseAsync(); });
    player.WaitSteered(5000);
    player.SetOnPicture(nullptr);
    Report("row switch to its first picture", pictured, 150);
    Report("main thread in OpenAsync", opens, 50);
    Report("main thread in Seek (no wait)", seeks, 50);
    Report("main thread in Resume after a seek", resumes, 50);
    Report("main thread in any player call", all, 50);
}

} // namespace

int main() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    test::LoadLibrariesOrDie(true);
    test::TempDir dir;
    const std::string clip = dir.File("720p.mp4");
    test::TestMediaSpec spec = test::H264AacMp4(ClipSeconds);
    spec.width = 1280;
    spec.height = 720;
    test::MakeTestMedia(clip, spec);
    std::printf("clip: 1280x720 25 fps H.264 + AAC, %.0f s\n", ClipSeconds);

    Presented shown;
    TFFPlayer player;
    player.SetOnPresent([&shown](int64_t ptsUs, int64_t) {
        shown.lastPtsUs.store(ptsUs);
        shown.count.fetch_add(1);
    });
    MeasureOpens(player, shown, clip);
    MeasureSeeks(player, shown);
    MeasureCpu(player);
    player.Close(true);
    const std::string other = dir.File("720p-other.mp4");
    test::MakeTestMedia(other, spec);
    MeasureSwitches(player, clip, other);
    return 0;
}

// How honest the batch's time left is: a batch of eight files of three
// profiles (300, 1, 200) and lengths from 5 s to 60 s, run through the queue
// as the windows run it, with one and with two files at once. The first run
// of each teaches the profiles' speeds (starting from the first guesses); the
// second is measured. At 10 %, 25 % and 50 % of the media converted, the
// estimate is set against the time the batch really took from there.
// Goal: within 15 % from 25 % on, once a batch has taught the speeds.
//
//   estimate_bench
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "QueueTestSupport.h"
#include "app/queue/BatchQueue.h"
#include "support/TestMedia.h"

using namespace kx;
using namespace kx::test;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double Marks[] = {0.10, 0.25, 0.50};

struct TMark {
    double EstimateSec = -1;
    Clock::time_point At;
    bool Taken = false;
};

// Takes the estimate when the share of media converted first reaches each mark.
class TMarkTaker : public IQueueObserver {
public:
    explicit TMarkTaker(const TBatchQueue& queue) : queue_(queue) {}
    void RowChanged(int, bool progress) override {
        if (!progress)
            return;
        int64_t done = 0, total = 0;
        for (const TBatchRow& row : queue_.Rows()) {
            const int64_t length = std::max<int64_t>(row.LengthUs, 0);
            total += length;
            done += row.State == rsCompleted ? length : std::max<int64_t>(row.PositionUs, 0);
        }
        if (total <= 0)
            return;
        const double share = static_cast<double>(done) / static_cast<double>(total);
        for (size_t i = 0; i < std::size(Marks); ++i)
            if (!marks[i].Taken && share >= Marks[i])
                marks[i] = {queue_.BatchSecondsLeft(), Clock::now(), true};
    }
    TMark marks[std::size(Marks)];

private:
    const TBatchQueue& queue_;
};

void RunBatch(const std::vector<std::string>& clips, const std::string& out, int jobs,
              const char* label, TQueueDispatcher& mainThread) {
    static const int Profiles[] = {300, 1, 200};
    TBatchQueue queue;
    QueueHost host(queue.Chosen(), out);
    for (size_t i = 0; i < clips.size(); ++i) {
        host.profile = Profiles[i % std::size(Profiles)];
        host.files = {clips[i]};
        queue.AddSeveralFiles(host);
    }
    TMarkTaker taker(queue);
    queue.AddObserver(&taker);
    TBatchSettings settings;
    settings.OutputFolder = out;
    settings.SimultaneousFiles = jobs;
    const Clock::time_point start = Clock::now();
    if (!queue.Start(settings)) {
        std::printf("the batch did not start\n");
        std::exit(1);
    }
    while (queue.Phase() != bpIdle)
        mainThread.WaitAndProcess(10);
    const Clock::time_point end = Clock::now();
    queue.RemoveObserver(&taker);
    std::printf("-j %d, %s: the batch took %.1f s\n", jobs, label,
                std::chrono::duration<double>(end - start).count());
    for (size_t i = 0; i < std::size(Marks); ++i) {
        const TMark& mark = taker.marks[i];
        if (!mark.Taken)
            continue;
        const double actual = std::chrono::duration<double>(end - mark.At).count();
        std::printf("  at %2.0f %%: estimate %6.1f s, took %6.1f s, off by %+5.1f %%\n",
                    Marks[i] * 100, mark.EstimateSec, actual,
                    actual > 0 ? (mark.EstimateSec - actual) / actual * 100 : 0.0);
    }
}

} // namespace

int main() {
    LoadLibrariesOrDie(true);
    TempDir dir;
    AppDirScope appDir(dir.File("app")); // the learned speeds start from nothing
    DispatcherScope mainThread;
    const double lengths[] = {5, 60, 10, 40, 20, 50, 30, 15};
    std::vector<std::string> clips;
    for (size_t i = 0; i < std::size(lengths); ++i) {
        clips.push_back(dir.File("clip" + std::to_string(i) + ".mp4"));
        TestMediaSpec spec = H264AacMp4(lengths[i]);
        spec.width = 640;
        spec.height = 480;
        MakeTestMedia(clips.back(), spec);
    }
    for (int jobs : {1, 2}) {
        RunBatch(clips, dir.File("out-teach"), jobs, "teaching", mainThread.dispatcher);
        RunBatch(clips, dir.File("out"), jobs, "measured", mainThread.dispatcher);
    }
    return 0;
}

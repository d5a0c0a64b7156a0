// The player on generated clips, headless: SDL's dummy video and audio
// drivers, events delivered through a main-thread queue that the test pumps.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media/FFmpegApi.h"
#include "media/MediaHelpers.h"
#include "platform/MainThread.h"
#include "player/FFPlay.h"
#include "support/StalledReads.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "SubtitledClip.h"

using namespace kx;

namespace {

// No device is needed: SDL draws into memory and plays into nothing, in real time.
const bool kDriversSet = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadLibrariesOrDie(true);
        InstallMainThreadDispatcher(&dispatcher_);
        player_.SetOnState([this](TCustomPlayer*, TPlayState s) {
            EXPECT_TRUE(IsMainThread());
            states_.push_back(s);
        });
        player_.SetOnPosition([this](TCustomPlayer*, int64_t us) { positions_.push_back(us); });
    }
    void TearDown() override {
        player_.Close(true);
        dispatcher_.Abort();
        InstallMainThreadDispatcher(nullptr);
    }

    std::string Make(const std::string& name, const test::TestMediaSpec& spec) {
        const std::string path = dir_.File(name);
        test::MakeTestMedia(path, spec);
        return path;
    }
    // Pumps the main-thread queue until `done` holds or `seconds` pass.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            dispatcher_.WaitAndProcess(10);
        }
        return true;
    }
    void PumpFor(double seconds) {
        PumpUntil([] { return false; }, seconds);
    }
    bool HasState(TPlayState s) const {
        return std::find(states_.begin(), states_.end(), s) != states_.end();
    }
    // Mean luma of the marker box of the last frame copy (black or white by second).
    static int MarkerLuma(const TBitmap24& bitmap) {
        const test::MarkerBox box = test::MarkerBoxOf(bitmap.Width(), bitmap.Height());
        long sum = 0, count = 0;
        for (int y = box.y + box.height / 4; y < box.y + box.height * 3 / 4; ++y)
            for (int x = box.x + box.width / 4; x < box.x + box.width * 3 / 4; ++x) {
                const uint8_t* p = bitmap.ScanLine(y) + x * 3;
                sum += (p[0] + p[1] + p[2]) / 3;
                ++count;
            }
        return count ? static_cast<int>(sum / count) : -1;
    }

    test::TempDir dir_;
    TQueueDispatcher dispatcher_;
    TFFPlayer player_;
    std::vector<TPlayState> states_;
    std::vector<int64_t> positions_;
};

TEST(PlayerErrorTest, OpenWithoutLibrariesFails) {
    TFFPlayer player;
    ASSERT_FALSE(player.LibrariesLoaded());
    EXPECT_FALSE(player.Open("/nonexistent.mp4", 0));
    EXPECT_EQ(player.ErrorText(), "libav or libsdl not loaded.");
    EXPECT_FALSE(player.Playing());
}

TEST_F(PlayerTest, BadFilesFailWithTheirReason) {
    const std::string missing = dir_.File("missing.mp4");
    EXPECT_FALSE(player_.Open(missing, 0));
    EXPECT_EQ(player_.ErrorText(), MediaErrorText(missing, AVERROR(ENOENT)));
    const std::string text = dir_.File("text.mp4");
    test::MakeTextFile(text);
    EXPECT_FALSE(player_.Open(text, 0));
    EXPECT_NE(player_.ErrorText().find(text), std::string::npos) << player_.ErrorText();
    EXPECT_FALSE(player_.Playing());
    // The player stays usable.
    EXPECT_TRUE(player_.Open(Make("good.mp4", test::H264AacMp4(1.0)), 0));
}

TEST_F(PlayerTest, PlaysToTheEndWithAdvancingPositions) {
    const std::string file = Make("clip.mp4", test::H264AacMp4(1.6));
    int64_t durationUs = 0;
    int width = 0, height = 0;
    player_.SetOnFileOpen([&](TCustomPlayer*, int64_t d, int w, int h, int&, int&) {
        durationUs = d;
        width = w;
        height = h;
    });
    ASSERT_TRUE(player_.Open(file, 0)) << player_.ErrorText();
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_NEAR(durationUs, 1600000, 100000);
    ASSERT_TRUE(PumpUntil([&] { return HasState(psEnd); })) << "no end reported";
    ASSERT_FALSE(states_.empty());
    EXPECT_EQ(states_.front(), psPlay);
    ASSERT_GE(positions_.size(), 10u);
    // The video clock runs on between pictures; a picture that comes late on a
    // busy machine may set it back by less than a frame interval.
    for (size_t i = 1; i < positions_.size(); ++i)
        EXPECT_GT(positions_[i], positions_[i - 1] - 40000) << "at " << i;
    // The last picture lasts until the duration.
    EXPECT_TRUE(PumpUntil([&] { return positions_.back() == durationUs; }, 1));
    player_.Close(true);
    PumpFor(0.05);
    EXPECT_EQ(states_.back(), psStop);
    EXPECT_EQ(std::count(states_.begin(), states_.end(), psEnd), 1);
    EXPECT_FALSE(player_.Playing());
}

// Two recordings joined end to end, the second with another picture size and
// another sound format (rate and channels): playback goes on across the join.
TEST_F(PlayerTest, PlaysAcrossAJoinWhereSoundAndPictureChange) {
    test::TestMediaSpec first = test::H264AacTs(1.2);
    first.sampleRate = 48000;
    test::TestMediaSpec second = test::H264AacTs(1.2);
    second.startTimeSec = first.startTimeSec + 1.2;
    second.width = 160;
    second.height = 120;
    second.sampleRate = 22050;
    second.channels = 1;
    const std::string joined = dir_.File("joined.ts");
    test::JoinFiles({Make("a.ts", first), Make("b.ts", second)}, joined);
    ASSERT_TRUE(player_.Open(joined, 0)) << player_.ErrorText();
    ASSERT_TRUE(PumpUntil([&] { return HasState(psEnd); })) << "no end reported";
    ASSERT_FALSE(positions_.empty());
    EXPECT_GT(*std::max_element(positions_.begin(), positions_.end()), 2000000);
    // The picture after the join is shown at its own size.
    int64_t shownUs = 0;
    EXPECT_EQ(player_.CurrentFrame(shownUs)->Width(), 160);
    player_.Close(true);
}

// No thread can be had (every new thread asks for a stack larger than the
// machine): the player stays closed and says why, and opens again later.
// SDL is started beforehand, so that its own threads are there already.
TEST_F(PlayerTest, AThreadThatCannotStartLeavesThePlayerClosedWithItsError) {
    const std::string file = Make("clip.mp4", test::H264AacMp4(1.0));
    const Uint32 sdl = SDL_INIT_AUDIO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_VIDEO;
    ASSERT_EQ(lav::SDL_InitSubSystem(sdl), 0) << lav::SDL_GetError();
    pthread_attr_t saved;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t{1} << 44);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    const bool opened = player_.Open(file, 0);
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);
    EXPECT_FALSE(opened);
    EXPECT_EQ(player_.ErrorText(), "SDL_CreateThread() failed.");
    EXPECT_EQ(player_.State(), psStop);
    EXPECT_FALSE(player_.Playing());
    EXPECT_TRUE(player_.Open(file, 0)) << player_.ErrorText();
    player_.Close(true);
    lav::SDL_QuitSubSystem(sdl);
}

// Handlers run while an Open or a Close waits (on the main thread, inside
// it): an Open or a Close they ask for is carried out when the one in flight
// is done, never on top of it.
TEST_F(PlayerTest, OpenAndCloseAskedForDuringAnotherAreCarriedOutInTurn) {
    const std::string first = Make("first.mp4", test::H264AacMp4(1.0));
    const std::string second = Make("second.mp4", test::H264AacMp4(1.0));
    enum Nested { OpenSecondWhenOpened, CloseWhenOpened, OpenSecondWhenStopped };
    for (const Nested nested : {OpenSecondWhenOpened, CloseWhenOpened, OpenSecondWhenStopped}) {
        SCOPED_TRACE(nested);
        bool asked = false;
        player_.SetOnFileOpen([&](TCustomPlayer*, int64_t, int, int, int&, int&) {
            if (asked || nested == OpenSecondWhenStopped)
                return;
            asked = true;
            if (nested == OpenSecondWhenOpened)
                EXPECT_TRUE(player_.Open(second, 0));
            else
                player_.Close(true);
        });
        player_.SetOnState([&](TCustomPlayer*, TPlayState s) {
            if (s == psStop && nested == OpenSecondWhenStopped && !asked) {
                asked = true;
                EXPECT_TRUE(player_.Open(second, 0));
            }
        });
        const bool opened = player_.Open(first, 0);
        if (nested == OpenSecondWhenStopped) {
            ASSERT_TRUE(opened) << player_.ErrorText();
            ASSERT_TRUE(PumpUntil([&] { return player_.State() == psPlay; }));
            player_.Close(true);
            ASSERT_TRUE(PumpUntil([&] { return asked; }));
        }
        EXPECT_TRUE(asked);
        if (nested == CloseWhenOpened) {
            EXPECT_FALSE(opened);
            EXPECT_FALSE(player_.Playing());
        } else {
            EXPECT_TRUE(player_.Playing());
            EXPECT_EQ(player_.FileName(), second);
        }
        player_.SetOnFileOpen(nullptr);
        player_.SetOnState(nullptr);
        player_.Close(true);
        EXPECT_FALSE(player_.Playing());
    }
}

// Requests from the main thread run on the steering thread: the newest wins,
// and an open whose file stops answering is given up for the next one while
// its read keeps only its own thread. The main thread never waits for it.
TEST_F(PlayerTest, AsyncRequestsEndInTheNewestAndAStalledOpenIsGivenUp) {
    const std::string stalled = Make("stalled.mp4", test::H264AacMp4(1.0));
    const std::string first = Make("first.mp4", test::H264AacMp4(1.0));
    const std::string second = Make("second.mp4", test::H264AacMp4(1.0));
    std::vector<bool> opened;
    player_.SetOnOpened([&](TCustomPlayer*, bool ok) {
        EXPECT_TRUE(IsMainThread());
        opened.push_back(ok);
    });
    test::TStalledReads stall("stalled.mp4");
    player_.OpenAsync(stalled, true);
    ASSERT_TRUE(stall.WaitForStop(10000, [&] { dispatcher_.WaitAndProcess(5); }));

    player_.OpenAsync(first, true);
    ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<bool>{true}) << player_.ErrorText();
    EXPECT_EQ(player_.FileName(), first);
    EXPECT_EQ(stall.Stopped(), 1); // still reading, on its own

    // A burst of requests, as fast row changes give: the last one counts.
    for (int i = 0; i < 10; ++i) {
        player_.OpenAsync(i % 2 ? first : second, i % 3 == 0);
        if (i % 4 == 0)
            player_.CloseAsync();
    }
    player_.OpenAsync(second, false);
    ASSERT_TRUE(PumpUntil([&] { return player_.FileName() == second && player_.Playing(); }));
    player_.CloseAsync();
    EXPECT_FALSE(player_.WaitSteered(0)); // the given-up read still runs
    stall.Release();
    ASSERT_TRUE(player_.WaitSteered(10000));
    EXPECT_FALSE(player_.Playing());
    EXPECT_EQ(opened.back(), true);
}

// A file that stops answering while it plays: its close waits for the read
// on the player's own threads only; every call of the caller returns and
// finds no playback meanwhile. (Video only, so that reading goes on as the
// pictures are shown: the video queue fills after a few packets.)
TEST_F(PlayerTest, ClosingAPlaybackWhoseReadHangsHoldsUpNoCaller) {
    test::TestMediaSpec spec = test::H264AacMp4(10.0);
    spec.audioCodec.clear();
    spec.width = 640;
    spec.height = 480;
    const std::string clip = Make("hangs.mp4", spec);
    player_.OpenAsync(clip, false);
    ASSERT_TRUE(PumpUntil([&] { return player_.PictureShown(); }));
    test::TStalledReads stall("hangs.mp4");
    ASSERT_TRUE(stall.WaitForStop(10000, [&] { dispatcher_.WaitAndProcess(5); }));

    player_.CloseAsync();
    ASSERT_TRUE(PumpUntil([&] { return !player_.Playing(); }));
    player_.TogglePause();
    player_.Seek(0, false, 1000000);
    int64_t timeUs = 0;
    EXPECT_EQ(player_.CurrentFrame(timeUs)->Width(), 0);
    EXPECT_FALSE(player_.WaitSteered(0)); // the close still waits for the read
    stall.Release();
    EXPECT_TRUE(player_.WaitSteered(10000));
}

TEST_F(PlayerTest, PauseHoldsThePositionAndResumeGoesOn) {
    ASSERT_TRUE(player_.Open(Make("clip.mp4", test::H264AacMp4(3.0)), 0));
    PumpFor(0.6);
    player_.Pause();
    EXPECT_EQ(player_.State(), psPause);
    PumpFor(0.2);
    const int64_t held = player_.CurrentPosition();
    PumpFor(0.5);
    EXPECT_NEAR(player_.CurrentPosition(), held, 40000);
    EXPECT_GT(held, 200000);
    player_.Resume();
    EXPECT_EQ(player_.State(), psResume);
    PumpFor(0.5);
    EXPECT_GT(player_.CurrentPosition(), held + 200000);
    player_.TogglePause();
    EXPECT_EQ(player_.State(), psPause);
    player_.TogglePause();
    EXPECT_EQ(player_.State(), psResume);
}

TEST_F(PlayerTest, SeekLandsNearItsTargetAndKeepsPlaying) {
    ASSERT_TRUE(player_.Open(Make("clip.mp4", test::H264AacMp4(4.0)), 0));
    PumpFor(0.3);
    player_.Seek(0, true, 2000000);
    ASSERT_TRUE(PumpUntil([&] { return player_.CurrentPosition() >= 1960000; }, 3));
    // Near the target, not at a later key frame; the pump may look late on a busy machine.
    EXPECT_LT(player_.CurrentPosition(), 2000000 + 400000);
    PumpFor(0.5);
    EXPECT_GT(player_.CurrentPosition(), 2300000);
    // Back to the start, then beyond the end: clamped to the duration.
    player_.Seek(0, true, 0);
    ASSERT_TRUE(PumpUntil([&] { return player_.CurrentPosition() < 500000; }, 3));
    states_.clear();
    player_.Seek(0, true, 60000000);
    EXPECT_TRUE(PumpUntil([&] { return HasState(psEnd); }, 5));
}

TEST_F(PlayerTest, CurrentFrameIsThePictureShown) {
    const std::string file = Make("clip.mp4", test::H264AacMp4(3.0));
    ASSERT_TRUE(player_.Open(file, 0, true));
    ASSERT_TRUE(PumpUntil([&] { return HasState(psPause); }, 5));
    int64_t timeUs = -2;
    ASSERT_TRUE(
        PumpUntil([&] { return player_.CurrentFrame(timeUs)->Height() > 0 && timeUs >= 0; }));
    TBitmap24* bitmap = player_.CurrentFrame(timeUs);
    EXPECT_EQ(bitmap->Width(), 320);
    EXPECT_EQ(bitmap->Height(), 240);
    EXPECT_LT(timeUs, 100000);
    EXPECT_LT(MarkerLuma(*bitmap), 60); // black in the first second
    // Seeking while paused shows the new picture and stays paused.
    player_.Seek(0, true, 1500000);
    ASSERT_TRUE(PumpUntil(
        [&] {
            player_.CurrentFrame(timeUs);
            return timeUs >= 1400000;
        },
        5));
    bitmap = player_.CurrentFrame(timeUs);
    EXPECT_LT(timeUs, 1600000);
    EXPECT_GT(MarkerLuma(*bitmap), 190); // white in the second second
    EXPECT_EQ(player_.State(), psPause);
    // The position follows once the new picture is drawn, which may come
    // after the picture is queued; from then on it must not move.
    ASSERT_TRUE(PumpUntil([&] { return player_.CurrentPosition() >= 1400000; }, 5));
    const int64_t held = player_.CurrentPosition();
    PumpFor(0.3);
    EXPECT_EQ(player_.CurrentPosition(), held);
}

// Pictures narrower or lower than two pixels (raw YUV 4:2:0 frames, their
// size given to the player) are shown at least 2 x 2 and play to their end.
TEST_F(PlayerTest, TinyPicturesPlayAtLeastTwoByTwo) {
    const struct { int width, height; } sizes[] = {{1, 1}, {1, 4}, {4, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const int chroma = ((size.width + 1) / 2) * ((size.height + 1) / 2);
        const size_t frameBytes = static_cast<size_t>(size.width * size.height + 2 * chroma);
        const std::string file = dir_.File("tiny.yuv");
        test::WriteFile(file, std::string(frameBytes * 12, '\x80')); // 12 grey frames at 25 fps
        player_.FrameWidth = size.width;
        player_.FrameHeight = size.height;
        states_.clear();
        ASSERT_TRUE(player_.Open(file, 0)) << player_.ErrorText();
        int64_t timeUs = -1; // stays -1 until a picture is there
        ASSERT_TRUE(PumpUntil([&] { return player_.CurrentFrame(timeUs) && timeUs >= 0; }));
        TBitmap24* bitmap = player_.CurrentFrame(timeUs);
        EXPECT_EQ(bitmap->Width(), std::max(2, size.width));
        EXPECT_EQ(bitmap->Height(), std::max(2, size.height));
        EXPECT_TRUE(PumpUntil([&] { return HasState(psEnd); }));
        player_.Close(true);
    }
}

// A bitmap subtitle is blended into the pictures while the current-frame
// copy is taken again and again: the copies show the white box.
TEST_F(PlayerTest, SubtitlesAreBlendedIntoTheCopiedPictures) {
    test::TestMediaSpec spec = test::H264AacMkv(1.5);
    spec.audioCodec.clear();
    const std::string file = dir_.File("subtitled.mkv");
    const test::SubtitleBox box{20, 100, 160, 40}; // clear of the flashing marker
    test::AddWhiteBoxSubtitle(Make("plain.mkv", spec), file, box, 1.5);
    ASSERT_TRUE(player_.Open(file, 0)) << player_.ErrorText();
    int brightest = 0;
    ASSERT_TRUE(PumpUntil([&] {
        int64_t timeUs = -1;
        const TBitmap24& bitmap = *player_.CurrentFrame(timeUs);
        if (timeUs >= 0) {
            long sum = 0;
            for (int y = box.y + 2; y < box.y + box.height - 2; ++y)
                for (int x = box.x + 2; x < box.x + box.width - 2; ++x)
                    sum += bitmap.ScanLine(y)[x * 3 + 1];
            brightest = std::max<int>(brightest, sum / ((box.width - 4) * (box.height - 4)));
        }
        return HasState(psEnd);
    }));
    EXPECT_GT(brightest, 240);
}

TEST_F(PlayerTest, AudioOnlyFileReportsPositionsAndEnd) {
    ASSERT_TRUE(player_.Open(Make("tone.wav", test::PcmWav(1.0)), 0)) << player_.ErrorText();
    ASSERT_TRUE(PumpUntil([&] { return HasState(psEnd); }));
    EXPECT_GE(positions_.size(), 5u);
    EXPECT_GE(positions_.back(), 900000);
    int64_t timeUs = 0;
    EXPECT_EQ(player_.CurrentFrame(timeUs)->Width(), 0);
    EXPECT_EQ(timeUs, -1);
    // The end comes once until a seek starts reading again.
    PumpFor(0.2);
    EXPECT_EQ(std::count(states_.begin(), states_.end(), psEnd), 1);
    player_.Seek(0, true, 0);
    EXPECT_TRUE(PumpUntil([&] { return std::count(states_.begin(), states_.end(), psEnd) == 2; }));
}

TEST_F(PlayerTest, VideoWithoutAudioPlaysOnTheSystemClock) {
    test::TestMediaSpec spec = test::H264AacMp4(1.0);
    spec.audioCodec.clear();
    ASSERT_TRUE(player_.Open(Make("video.mp4", spec), 0));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return HasState(psEnd); }));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(seconds, 0.8); // played at its pace, not as fast as it decodes
    EXPECT_TRUE(PumpUntil([&] { return positions_.back() == 1000000; }, 1));
}

// Each picture is presented when the audio clock reaches its time.
TEST_F(PlayerTest, VideoFollowsTheAudioClock) {
    std::mutex mutex;
    std::vector<std::pair<int64_t, int64_t>> presented; // picture time, audio clock
    player_.SetOnPresent([&](int64_t ptsUs, int64_t masterUs) {
        std::lock_guard lock(mutex);
        presented.emplace_back(ptsUs, masterUs);
    });
    ASSERT_TRUE(player_.Open(Make("clip.mp4", test::H264AacMp4(3.0)), 0));
    PumpFor(1.0);
    player_.Pause();
    PumpFor(0.3);
    player_.Resume();
    PumpFor(0.5);
    player_.Seek(0, true, 1800000);
    PumpFor(0.8);
    player_.Close(true);
    std::lock_guard lock(mutex);
    ASSERT_GE(presented.size(), 40u);
    // The video corrects once it is a frame interval (40 ms) off and the
    // refresh looks every 5 ms; a starved machine may show a picture late now
    // and then, but the pictures keep to the audio and no drift builds up.
    std::vector<int64_t> offsets;
    int64_t previous = 0;
    int settling = 0;
    for (const auto& [pts, audio] : presented) {
        // The first pictures after the start and after a seek are shown at
        // once, while the audio device starts over.
        if (std::llabs(pts - previous) > 100000)
            settling = 3;
        previous = pts;
        if (pts < 500000 || settling-- > 0)
            continue;
        offsets.push_back(std::llabs(pts - audio));
    }
    ASSERT_GE(offsets.size(), 20u);
    const auto within =
        std::count_if(offsets.begin(), offsets.end(), [](int64_t d) { return d < 50000; });
    EXPECT_GE(within * 10, static_cast<long>(offsets.size()) * 8)
        << within << " of " << offsets.size();
    const size_t half = offsets.size() / 2;
    for (const auto& part : {std::vector<int64_t>(offsets.begin(), offsets.begin() + half),
                             std::vector<int64_t>(offsets.begin() + half, offsets.end())}) {
        std::vector<int64_t> sorted = part;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_LT(sorted[sorted.size() / 2], 40000); // median offset, early and late
    }
}

TEST_F(PlayerTest, CloseDuringPlayAndSeekReturns) {
    const std::string file = Make("clip.mp4", test::H264AacMp4(3.0));
    ASSERT_TRUE(player_.Open(file, 0));
    PumpFor(0.2);
    player_.Seek(0, false, 2000000);
    player_.Close(true);
    EXPECT_FALSE(player_.Playing());
    EXPECT_EQ(player_.State(), psStop);
    // Opening again while playing stops the first playback first.
    ASSERT_TRUE(player_.Open(file, 0));
    PumpFor(0.2);
    states_.clear();
    ASSERT_TRUE(player_.Open(file, 0));
    ASSERT_TRUE(PumpUntil([&] { return states_.size() >= 2; }, 3));
    EXPECT_EQ(states_[0], psStop);
    EXPECT_EQ(states_[1], psPlay);
}

TEST_F(PlayerTest, HookDrawsOnThePicturesAndAResizeIsIgnored) {
    const std::string file = Make("clip.mp4", test::H264AacMp4(2.0));
    std::atomic<int> calls{0};
    player_.SetHook(true);
    player_.SetOnHook([&](TCustomPlayer*, TBitmap24* bitmap, int64_t) {
        ++calls;
        for (int y = 0; y < bitmap->Height(); ++y)
            std::fill(bitmap->ScanLine(y), bitmap->ScanLine(y) + bitmap->Width() * 3, uint8_t{255});
    });
    ASSERT_TRUE(player_.Open(file, 0, true));
    int64_t timeUs = 0;
    ASSERT_TRUE(
        PumpUntil([&] { return player_.CurrentFrame(timeUs)->Height() > 0 && timeUs >= 0; }));
    EXPECT_GT(calls.load(), 0);
    EXPECT_GT(MarkerLuma(*player_.CurrentFrame(timeUs)), 230); // painted white over black
    player_.Close(true);

    player_.SetOnHook([&](TCustomPlayer*, TBitmap24* bitmap, int64_t) { bitmap->SetSize(8, 8); });
    ASSERT_TRUE(player_.Open(file, 0, true));
    ASSERT_TRUE(
        PumpUntil([&] { return player_.CurrentFrame(timeUs)->Height() > 0 && timeUs >= 0; }));
    TBitmap24* bitmap = player_.CurrentFrame(timeUs);
    EXPECT_EQ(bitmap->Width(), 320);
    EXPECT_LT(MarkerLuma(*bitmap), 60); // left as decoded
}

} // namespace

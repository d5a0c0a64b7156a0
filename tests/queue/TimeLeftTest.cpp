// The batch's time left from the rows' work, and the profile speeds the
// estimate learns and keeps between runs.
#include <gtest/gtest.h>

#include "app/queue/LearnedSpeeds.h"
#include "app/queue/TimeLeft.h"
#include "support/TestEnv.h"

namespace kx {
namespace {

constexpr int64_t S = 1000000;

TEST(TimeLeft, RunningRowsGoOnAndWaitingRowsTakeTheFirstFreePlace) {
    const struct {
        const char* name;
        std::vector<TRowWork> rows;
        int slots;
        double seconds;
    } cases[] = {
        {"nothing left", {}, 1, 0},
        {"one running row", {{true, 30 * S, 2.0}}, 1, 15},
        {"one place, in turn",
         {{true, 10 * S, 1.0}, {false, 20 * S, 2.0}, {false, 4 * S, 1.0}},
         1,
         24},
        // 10 s and 2 s running; the waiting 6 s takes the place free after 2 s.
        {"two places", {{true, 10 * S, 1.0}, {true, 2 * S, 1.0}, {false, 6 * S, 1.0}}, 2, 10},
        {"two places, the long one waits",
         {{true, 3 * S, 1.0}, {true, 1 * S, 1.0}, {false, 20 * S, 2.0}},
         2,
         11},
        {"a free place starts a waiting row at once", {{false, 8 * S, 2.0}}, 3, 4},
        {"unknown length", {{true, -1, 1.0}}, 1, -1},
        {"unknown speed", {{false, 5 * S, 0}}, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(BatchSecondsLeft(c.rows, c.slots), c.seconds);
    }
    EXPECT_EQ(TimeLeftText(75.4), "01:15");
    EXPECT_EQ(TimeLeftText(3 * 3600 + 62), "03:01:02");
    EXPECT_EQ(TimeLeftText(-1), "--:--");
}

// A first guess before any measurement; each completed task moves the
// figure a third of the way, and a new reader (the next run) sees it.
TEST(LearnedSpeeds, AreGuessedFirstThenLearnedAndKeptInTheFile) {
    test::TempDir dir;
    const std::string file = dir.File("speeds.ini");
    TLearnedSpeeds speeds(file);
    EXPECT_DOUBLE_EQ(speeds.SpeedOf(300, true), 1.0);
    EXPECT_DOUBLE_EQ(speeds.SpeedOf(200, false), 20.0);
    speeds.Learn(300, 30 * S, 10 * S); // 3x
    EXPECT_NEAR(speeds.SpeedOf(300, true), 3.0, 1e-3);
    speeds.Learn(300, 60 * S, 10 * S); // 6x: a third of the way
    EXPECT_NEAR(TLearnedSpeeds(file).SpeedOf(300, true), 4.0, 1e-3);
    EXPECT_DOUBLE_EQ(TLearnedSpeeds(file).SpeedOf(301, true), 1.0);
    speeds.Learn(301, 0, 10 * S); // nothing converted: nothing learned
    EXPECT_DOUBLE_EQ(speeds.SpeedOf(301, true), 1.0);
}

} // namespace
} // namespace kx

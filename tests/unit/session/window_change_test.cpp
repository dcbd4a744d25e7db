// How often the server hears of a new terminal size while the window is being resized.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "session/window_change.hpp"

namespace remote {
namespace {

using std::chrono::milliseconds;
using Size = ssh::TerminalSize;

struct Step {
    int at_ms;                  // time of the frame
    std::optional<Size> want;   // the screen's size in that frame, if it changed
    std::optional<Size> sends;  // what goes to the server in that frame
};

TEST(WindowChangePacer, AtMostOneChangePerIntervalAndAlwaysTheLastSize) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Size start{80, 24};
    const Case cases[] = {
        {"an unchanged size sends nothing", {{0, start, std::nullopt}, {500, start, std::nullopt}}},
        {"a single change goes at once", {{0, Size{100, 30}, Size{100, 30}}}},
        {"a drag sends its first step, then the last one an interval later",
         {{0, Size{81, 24}, Size{81, 24}},
          {16, Size{82, 25}, std::nullopt},
          {33, Size{84, 26}, std::nullopt},
          {99, std::nullopt, std::nullopt},
          {100, std::nullopt, Size{84, 26}},
          {116, std::nullopt, std::nullopt}}},
        {"going back to the announced size in the interval sends nothing",
         {{0, Size{90, 24}, Size{90, 24}},
          {10, Size{100, 24}, std::nullopt},
          {20, Size{90, 24}, std::nullopt},
          {200, std::nullopt, std::nullopt}}},
        {"a change after a quiet spell goes at once",
         {{0, Size{90, 24}, Size{90, 24}}, {1000, Size{91, 24}, Size{91, 24}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowChangePacer pacer(start);
        const auto t0 = WindowChangePacer::Clock::time_point{} + std::chrono::hours(1);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at_ms);
            const auto now = t0 + milliseconds(step.at_ms);
            if (step.want) {
                pacer.want(*step.want);
            }
            const auto due = pacer.due(now);
            EXPECT_EQ(due, step.sends);
            if (due) {
                pacer.sent(*due, now);
            }
        }
        EXPECT_FALSE(pacer.waiting());
    }
}

TEST(WindowChangePacer, AChangeTheQueueRefusedStaysDueUntilSent) {
    WindowChangePacer pacer({80, 24});
    const auto t0 = WindowChangePacer::Clock::time_point{} + std::chrono::hours(1);
    pacer.want({120, 40});
    ASSERT_EQ(pacer.due(t0), (Size{120, 40}));
    // Not recorded as sent (the queue was full): it is still due in the next frame.
    EXPECT_TRUE(pacer.waiting());
    EXPECT_EQ(pacer.due(t0 + milliseconds(16)), (Size{120, 40}));
    pacer.sent({120, 40}, t0 + milliseconds(16));
    EXPECT_FALSE(pacer.waiting());
    EXPECT_EQ(pacer.announced(), (Size{120, 40}));
}

}  // namespace
}  // namespace remote

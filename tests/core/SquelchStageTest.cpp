// The one squelch timing every source goes through, on a clock the test
// moves: the close that waits, the settling after a transmission, the
// time-out and what re-arms it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SquelchStage.h"

namespace olvek {
namespace {

// A step of a scenario: after `afterMs` more milliseconds, one action.
struct Step {
  uint32_t afterMs;
  enum { Open, Closed, Release, Check, CloseAtOnce } action;
};

struct Scenario {
  const char* name;
  uint32_t settlingMs;
  uint32_t timeoutMs;
  std::vector<Step> steps;
  std::vector<std::string> told;  // "open", "closed", "too long", each with the time it was told at
};

TEST(SquelchStageTest, OneTimingForEverySource) {
  using S = Step;
  const Scenario scenarios[] = {
      {"opens at once and closes after half a second",
       0, 0,
       {{0, S::Open}, {1000, S::Closed}, {499, S::Check}, {1, S::Check}},
       {"open at 0", "closed at 1500"}},
      {"a drop shorter than half a second is no close",
       0, 0,
       {{0, S::Open}, {100, S::Closed}, {450, S::Open}, {1000, S::Check}},
       {"open at 0"}},
      {"after a release an open waits for the settling time",
       1000, 0,
       {{0, S::Release}, {200, S::Open}, {700, S::Check}, {100, S::Check}},
       {"open at 1000"}},
      {"an open that ends within the settling time is never told",
       1000, 0,
       {{0, S::Release}, {200, S::Open}, {300, S::Closed}, {2000, S::Check}},
       {}},
      {"open too long, once; a short drop does not re-arm it, a close does",
       0, 180000,
       {{0, S::Open}, {179999, S::Check}, {1, S::Check}, {1000, S::Check}, {100, S::Closed}, {200, S::Open},
        {60000, S::Check}, {0, S::Closed}, {500, S::Check}, {1000, S::Open}},
       {"open at 0", "too long at 180000", "closed at 241800", "open at 242800"}},
      {"without a time-out it stays open",
       0, 0,
       {{0, S::Open}, {3600000, S::Check}},
       {"open at 0"}},
      {"a source that is gone closes at once",
       0, 0,
       {{0, S::Open}, {100, S::CloseAtOnce}, {1000, S::Check}},
       {"open at 0", "closed at 100"}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    ManualClock clock(5000);
    uint32_t now = 0;
    std::vector<std::string> told;
    SquelchStage stage(clock, {[&](bool open) { told.push_back((open ? "open at " : "closed at ") + std::to_string(now)); },
                               [&] { told.push_back("too long at " + std::to_string(now)); }});
    stage.SetTiming(scenario.settlingMs, scenario.timeoutMs);
    for (const Step& step : scenario.steps) {
      clock.Advance(step.afterMs);
      now += step.afterMs;
      switch (step.action) {
        case S::Open: stage.Feed(true); break;
        case S::Closed: stage.Feed(false); break;
        case S::Release: stage.TransmitterReleased(); break;
        case S::Check: stage.Check(); break;
        case S::CloseAtOnce: stage.Close(); break;
      }
    }
    EXPECT_EQ(told, scenario.told);
  }
}

// The owner polls only while something is due.
TEST(SquelchStageTest, DeadlinesOnlyWhileATimeRuns) {
  ManualClock clock;
  SquelchStage stage(clock, {});
  stage.SetTiming(0, 0);
  EXPECT_FALSE(stage.HasDeadline());
  stage.Feed(true);
  EXPECT_FALSE(stage.HasDeadline());  // open, with no time-out to wait for
  stage.SetTiming(0, 1000);
  EXPECT_TRUE(stage.HasDeadline());
  clock.Advance(1000);
  stage.Check();
  EXPECT_TRUE(stage.OpenTooLong());
  EXPECT_FALSE(stage.HasDeadline());
  stage.Feed(false);
  EXPECT_TRUE(stage.HasDeadline());  // the close to confirm
  clock.Advance(500);
  stage.Check();
  EXPECT_FALSE(stage.Open());
  EXPECT_FALSE(stage.OpenTooLong());
  EXPECT_FALSE(stage.HasDeadline());
}

}  // namespace
}  // namespace olvek

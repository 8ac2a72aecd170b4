/*
 * Drives an activity log with a hand-moved clock and a status filled in by hand, then reads back
 * its heard list and its keying totals. Each test changes fields of the shared status, hands it to
 * Take, advances the clock, and checks what LastHeard, Totals or KeyedForMs report. A change is
 * seen only when Take is called, so the order is always set, Take, then Advance.
 */
#include <gtest/gtest.h>

#include "web/ActivityLog.h"

namespace olvek {
namespace {

struct ActivityLogTest : ::testing::Test {
  ManualClock clock;
  ActivityLog activity{clock};
  GatewayStatus status;

  // One complete key-up of `ms` milliseconds: keyed and taken, the clock moved, then unkeyed and
  // taken again.
  void Keying(uint32_t ms) {
    status.keyed = true;
    activity.Take(status);
    clock.Advance(ms);
    status.keyed = false;
    activity.Take(status);
  }
};

TEST_F(ActivityLogTest, HearsTheRoomAndTheRadioNewestFirst) {
  status.settings.callsign = "GW1ABC";
  status.talker = "DL2XY";
  activity.Take(status);
  clock.Advance(4000);
  status.talker = "";
  activity.Take(status);
  clock.Advance(1000);
  status.sending = true;
  activity.Take(status);
  // The sending entry is still open, so its duration runs up to the clock's present: 2500 ms since
  // it began.
  clock.Advance(2500);

  const auto heard = activity.LastHeard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].callsign, "GW1ABC");
  EXPECT_TRUE(heard[0].fromRadio);
  EXPECT_TRUE(heard[0].ongoing);
  EXPECT_EQ(heard[0].durationMs, 2500u);  // so far
  EXPECT_EQ(heard[1].callsign, "DL2XY");
  EXPECT_FALSE(heard[1].fromRadio);
  EXPECT_FALSE(heard[1].ongoing);
  EXPECT_EQ(heard[1].durationMs, 4000u);
}

TEST_F(ActivityLogTest, ATalkerChangeEndsOneEntryAndStartsTheNext) {
  status.talker = "A1";
  activity.Take(status);
  clock.Advance(3000);
  status.talker = "B2";
  activity.Take(status);
  const auto heard = activity.LastHeard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].callsign, "B2");
  EXPECT_EQ(heard[1].durationMs, 3000u);
  EXPECT_FALSE(heard[1].ongoing);
}

TEST_F(ActivityLogTest, KeepsOnlyTheNewestEntries) {
  // kHeardEntries + 5 different talkers, each starting an entry; the five oldest drop off, and
  // T(kHeardEntries + 4) comes first.
  for (size_t i = 0; i < ActivityLog::kHeardEntries + 5; ++i) {
    status.talker = "T" + std::to_string(i);
    activity.Take(status);
  }
  const auto heard = activity.LastHeard();
  ASSERT_EQ(heard.size(), ActivityLog::kHeardEntries);
  EXPECT_EQ(heard.front().callsign, "T" + std::to_string(ActivityLog::kHeardEntries + 4));
}

TEST_F(ActivityLogTest, TotalsCountShortKeyUpsApartAndForgetWhatIsOld) {
  Keying(5000);
  Keying(300);  // a short key-up
  // Two hours pass, so the 5000 ms and 300 ms key-ups leave the hour but stay in the day: day
  // transmitMs is 5000 + 10000 = 15000, with 300 and 999 counted apart as short.
  clock.Advance(2 * ActivityLog::kHourMs);
  Keying(10000);
  Keying(999);

  const ActivityTotals hour = activity.Totals(ActivityLog::kHourMs);
  EXPECT_EQ(hour.transmissions, 1);
  EXPECT_EQ(hour.transmitMs, 10000u);
  EXPECT_EQ(hour.shortKeyUps, 1);
  const ActivityTotals day = activity.Totals(ActivityLog::kDayMs);
  EXPECT_EQ(day.transmissions, 2);
  EXPECT_EQ(day.transmitMs, 15000u);
  EXPECT_EQ(day.shortKeyUps, 2);

  clock.Advance(ActivityLog::kDayMs);
  const ActivityTotals later = activity.Totals(ActivityLog::kDayMs);
  EXPECT_EQ(later.transmissions, 0);
  EXPECT_EQ(later.shortKeyUps, 0);
}

TEST_F(ActivityLogTest, AKeyingGoingOnCountsAndTellsHowLong) {
  status.keyed = true;
  activity.Take(status);
  clock.Advance(500);
  EXPECT_EQ(activity.KeyedForMs(), 500u);
  // A key-up still going on already adds to transmitMs (7500 below) but becomes a transmission
  // only once it ends.
  EXPECT_EQ(activity.Totals(ActivityLog::kHourMs).transmissions, 0);  // not yet a transmission
  clock.Advance(7000);
  EXPECT_EQ(activity.Totals(ActivityLog::kHourMs).transmitMs, 7500u);
  status.keyed = false;
  activity.Take(status);
  EXPECT_EQ(activity.KeyedForMs(), 0u);
  EXPECT_EQ(activity.Totals(ActivityLog::kHourMs).transmissions, 1);
}

TEST_F(ActivityLogTest, WorksAcrossTheClockWrap) {
  // Starts 1000 ms short of the 32-bit wrap, so the 3000 ms advance crosses zero and must still
  // measure 3000.
  ManualClock wrapping(0xFFFFFFFFu - 1000);
  ActivityLog log(wrapping);
  GatewayStatus s;
  s.keyed = true;
  log.Take(s);
  wrapping.Advance(3000);
  s.keyed = false;
  log.Take(s);
  EXPECT_EQ(log.Totals(ActivityLog::kHourMs).transmitMs, 3000u);
}

}  // namespace
}  // namespace olvek

/*
 * Tests three shared helpers. `MsgQueue` hands items out first in first out, owns what it still
 * holds, and wakes a waiter when an item is added. `ElapsedTimer` counts until stopped and
 * restarts on reset. Trace lines reach a sink only while one is set.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/ElapsedTimer.h"
#include "core/MsgQueue.h"
#include "core/Trace.h"

namespace olvek {
namespace {

// Counts live instances through a shared counter, so a test can tell which queued items were
// destroyed.
struct Counted {
  explicit Counted(int v, int* alive) : value(v), alive(alive) { ++*alive; }
  virtual ~Counted() { --*alive; }
  int value;
  int* alive;
};

TEST(MsgQueueTest, FirstInFirstOutAndOwnsWhatItHolds) {
  int alive = 0;
  MsgQueue<Counted> queue;
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Take(), nullptr);
  for (int i = 1; i <= 3; ++i) queue.Add(std::make_unique<Counted>(i, &alive));
  EXPECT_EQ(queue.Count(), 3u);
  auto first = queue.Take();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->value, 1);
  // `DeleteAll` destroys the two items still queued; the one taken out is owned by `first` and
  // survives.
  queue.DeleteAll();
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(alive, 1);  // only the one taken out is still alive
}

TEST(MsgQueueTest, WaitWakesWhenAnItemArrives) {
  int alive = 0;
  MsgQueue<Counted> queue;
  EXPECT_FALSE(queue.WaitNotEmpty(std::chrono::milliseconds(1)));
  std::thread producer([&] { queue.Add(std::make_unique<Counted>(7, &alive)); });
  // The long timeout only bounds a hang; the wait should return as soon as the producer adds.
  EXPECT_TRUE(queue.WaitNotEmpty(std::chrono::seconds(30)));
  producer.join();
  EXPECT_EQ(queue.Take()->value, 7);
}

TEST(ElapsedTimerTest, CountsUntilStopped) {
  ElapsedTimer timer;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(timer.Elapsed(), 20u);
  timer.Stop();
  EXPECT_TRUE(timer.IsStopped());
  // A stopped timer reports 0, and `Reset` starts it counting again.
  EXPECT_EQ(timer.Elapsed(), 0u);
  timer.Reset();
  EXPECT_FALSE(timer.IsStopped());
  EXPECT_LT(timer.Elapsed(), 60000u);
}

TEST(TraceTest, LinesReachTheSinkOnlyWhenEnabled) {
  std::vector<std::string> lines;
  // No sink is set yet, so this line goes nowhere, as does the one after the sink is cleared; only
  // the middle line is collected.
  OLVEK_TRACE("before %d", 1);
  SetTraceSink([&](std::string_view line) { lines.emplace_back(line); });
  OLVEK_TRACE("hello %d\n", 42);
  SetTraceSink(nullptr);
  OLVEK_TRACE("after");
  ASSERT_EQ(lines.size(), 1u);
  // Each collected line carries the source file name followed by an opening parenthesis.
  EXPECT_NE(lines[0].find("SharedTypesTest.cpp("), std::string::npos);
  EXPECT_NE(lines[0].find("hello 42\n"), std::string::npos);
}

}  // namespace
}  // namespace olvek

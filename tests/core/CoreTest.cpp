/*
 * Tests for four core helpers: an owning first-in-first-out queue with a timed wait, a millisecond
 * timer on an injected clock, a stop flag that exposes a pollable descriptor, and a trace macro
 * routed to a replaceable sink. Each test drives its object through public calls only. The queue
 * and flag tests use a second thread to show that a blocked waiter wakes when the other side acts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <poll.h>

#include "core/ElapsedTimer.h"
#include "core/StopFlag.h"
#include "core/MsgQueue.h"
#include "core/Trace.h"

namespace olvek {
namespace {

// Raises the shared counter on construction and lowers it on destruction, so a test can tell which
// queued items the queue has destroyed.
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
  // Taking from an empty queue yields null rather than blocking.
  EXPECT_EQ(queue.Take(), nullptr);
  for (int i = 1; i <= 3; ++i) queue.Add(std::make_unique<Counted>(i, &alive));
  EXPECT_EQ(queue.Count(), 3u);
  auto first = queue.Take();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->value, 1);
  // DeleteAll destroys the two items still held; the one already taken is owned by `first` and
  // survives.
  queue.DeleteAll();
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(alive, 1);  // only the one taken out is still alive
}

TEST(MsgQueueTest, WaitWakesWhenAnItemArrives) {
  int alive = 0;
  MsgQueue<Counted> queue;
  // With nothing queued, the 1 ms wait runs out and reports false.
  EXPECT_FALSE(queue.WaitNotEmpty(std::chrono::milliseconds(1)));
  std::thread producer([&] { queue.Add(std::make_unique<Counted>(7, &alive)); });
  // The long limit only bounds a hang; the wait returns as soon as the producer's Add lands.
  EXPECT_TRUE(queue.WaitNotEmpty(std::chrono::seconds(30)));
  producer.join();
  EXPECT_EQ(queue.Take()->value, 7);
}

TEST(ElapsedTimerTest, CountsUntilStoppedAndThroughTheTickCountersWrap) {
  ManualClock clock(0xFFFFFF00u);  // 256 ms before the 32-bit counter wraps
  ElapsedTimer timer(clock);
  // Advancing 1000 ms from 256 ms before the wrap carries the counter past zero, yet Elapsed still
  // reads 1000, so the difference survives unsigned wraparound.
  clock.Advance(1000);
  EXPECT_EQ(timer.Elapsed(), 1000u);
  timer.Stop();
  EXPECT_TRUE(timer.IsStopped());
  // A stopped timer reads 0 until Reset starts it again from the clock's current tick.
  EXPECT_EQ(timer.Elapsed(), 0u);
  timer.Reset();
  clock.Advance(20);
  EXPECT_FALSE(timer.IsStopped());
  EXPECT_EQ(timer.Elapsed(), 20u);
}

TEST(StopFlagTest, RaisingWakesAPollOnItsDescriptor) {
  StopFlag stop;
  ASSERT_GE(stop.WakeFd(), 0);
  pollfd pfd{stop.WakeFd(), POLLIN, 0};
  // A zero timeout polls once without waiting: nothing is readable before Raise.
  EXPECT_EQ(::poll(&pfd, 1, 0), 0);
  std::thread raiser([&] { stop.Raise(); });
  // poll reports one ready descriptor once the other thread's Raise makes it readable.
  EXPECT_EQ(::poll(&pfd, 1, 30000), 1);
  raiser.join();
  EXPECT_TRUE(stop.IsRaised());
  stop.Raise();  // twice is fine
}

TEST(TraceTest, LinesReachTheSinkOnlyWhenEnabled) {
  std::vector<std::string> lines;
  // No sink is set yet, so this line must not reach `lines`.
  OLVEK_TRACE("before %d", 1);
  SetTraceSink([&](std::string_view line) { lines.emplace_back(line); });
  OLVEK_TRACE("hello %d\n", 42);
  SetTraceSink(nullptr);
  OLVEK_TRACE("after");
  ASSERT_EQ(lines.size(), 1u);
  // A delivered line carries the source file name followed by a parenthesis, then the formatted
  // text with its newline kept.
  EXPECT_NE(lines[0].find("CoreTest.cpp("), std::string::npos);
  EXPECT_NE(lines[0].find("hello 42\n"), std::string::npos);
}

}  // namespace
}  // namespace olvek

// The gateway's counters, counted where the gateway learns of each event,
// with a clock the test moves: the keyed time to the millisecond, the
// packets each way, reconnects and lost devices.
#include <gtest/gtest.h>

#include "support/ControllerFixture.h"

namespace olvek {
namespace {

using test::Voice;

class CountersTest : public test::ControllerFixture {
 protected:
  const Counters& Counted() const { return Status().counters; }
  uint64_t Losses(DeviceKind kind) const { return Counted().deviceLosses[static_cast<size_t>(kind)]; }
  void RoomTalks(int packets) {
    for (int i = 0; i < packets; ++i) Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
    FinishInputHandOver();
  }
};

TEST_F(CountersTest, EachKeyDownCountsItsTimeFromTheClockAndEachPacketCountsOnce) {
  Start();
  ConnectOnline();
  RoomTalks(3);
  ASSERT_TRUE(Keyed());
  EXPECT_EQ(Counted().roomPacketsIn, 3u);
  // A long key-down counts as it goes on, at every heartbeat.
  clock.Advance(2500);
  gateway->Heartbeat();
  EXPECT_EQ(Counted().transmitMs, 2500u);
  clock.Advance(1001);
  playback.Lose("No such device");  // whatever ends it, the key-down is counted whole
  ASSERT_FALSE(Keyed());
  EXPECT_EQ(Counted().transmitMs, 3501u);
  EXPECT_EQ(Losses(DeviceKind::Sound), 1u);
  // Unkeyed time is not counted.
  clock.Advance(60'000);
  gateway->Heartbeat();
  EXPECT_EQ(Counted().transmitMs, 3501u);
  clock.Advance(AudioEngine::kRetryIntervalMs);
  gateway->Heartbeat();
  ASSERT_TRUE(Status().lostDevices.empty());

  // A second key-down adds to the first.
  RoomTalks(1);
  ASSERT_TRUE(Keyed());
  clock.Advance(499);
  gateway->Disconnect();
  ASSERT_FALSE(Keyed());
  EXPECT_EQ(Counted().transmitMs, 4000u);
  EXPECT_EQ(Counted().roomPacketsIn, 4u);
  EXPECT_EQ(Counted().roomPacketsOut, 0u);
  EXPECT_EQ(Losses(DeviceKind::Sound), 1u);
  EXPECT_EQ(Losses(DeviceKind::Keying), 0u);
}

TEST_F(CountersTest, WhatTheReceiverSendsToTheRoomCountsAs120MsAPacket) {
  Start();
  ConnectOnline();
  gateway->PushToTalk(true);
  const std::vector<int16_t> loud(960, 8000);
  for (int i = 0; i < 25; ++i) {
    ASSERT_FALSE(capture.queue.empty());
    capture.Complete(loud);
    clock.Advance(120);
  }
  EXPECT_EQ(Current().sound->Count(), 25u);
  EXPECT_EQ(Counted().roomPacketsOut, 25u);
  EXPECT_EQ(Counted().sentToRoomMs, 3000u);
  EXPECT_EQ(Counted().roomPacketsIn, 0u);
  EXPECT_EQ(Counted().transmitMs, 0u);

  // Offline nothing goes out, and nothing is counted.
  gateway->PushToTalk(false);
  gateway->Disconnect();
  FinishInputHandOver();
  gateway->PushToTalk(true);
  for (int i = 0; i < 5 && !capture.queue.empty(); ++i) capture.Complete(loud);
  EXPECT_EQ(Counted().roomPacketsOut, 25u);
}

TEST_F(CountersTest, OnlyAConnectionMadeAgainAfterALossIsAReconnect) {
  MainSettings main = DefaultMainSettings();
  main.reconnect = 1;
  Start(main);
  ConnectOnline();
  EXPECT_EQ(Counted().reconnects, 0u);
  for (uint64_t drop = 1; drop <= 2; ++drop) {
    Current().Deliver([](SessionEvents& e) { e.OnEnded(); });
    gateway->WatchdogTick();
    Current().Deliver([](SessionEvents& e) { e.OnConnectFailed("refused"); });  // the server is still away
    gateway->WatchdogTick();
    Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
    ASSERT_TRUE(Online());
    EXPECT_EQ(Counted().reconnects, drop);
  }
  // The operator's disconnect and connect are no reconnect.
  gateway->Disconnect();
  ConnectOnline();
  EXPECT_EQ(Counted().reconnects, 2u);
}

}  // namespace
}  // namespace olvek

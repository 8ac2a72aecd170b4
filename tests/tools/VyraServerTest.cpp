// vyra-server's turn rule, with stations speaking the protocol on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/TestStation.h"
#include "vyra-server/VyraServer.h"

namespace olvek {
namespace {

using server::ServerOptions;
using server::VyraServer;

// Polls without an event loop; the server runs on its own threads.
bool Eventually(const std::function<bool()>& done, int deadlineMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class VyraServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions options;
    options.port = 0;
    options.pingIntervalMs = 0;
    server = std::make_unique<VyraServer>(options);
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
  }
  void TearDown() override { server->Stop(); }
  std::unique_ptr<VyraServer> server;
};

TEST_F(VyraServerTest, ATurnHoldsThroughPausesAndEndsOnFifteenSilences) {
  test::TestStation talker(server->Port(), "QB2CD", "R1");
  test::TestStation listener(server->Port(), "QC3DE", "R1");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 2; }));
  talker.Talk(2);
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1") == "QB2CD"; }));
  talker.Silence(3);  // a pause in the speech
  talker.Talk(2);
  talker.Silence(14);
  ASSERT_TRUE(Eventually([&] { return listener.Count(kCmdSound) == 4 && listener.Count(kCmdSilence) == 17; }));
  EXPECT_EQ(server->Talker("R1"), "QB2CD");
  // Another station cannot break in while the turn holds.
  listener.Talk(1);
  ASSERT_TRUE(Eventually([&] {
    for (const auto& r : server->ReceivedMessages())
      if (r.callsign == "QC3DE" && r.command == kCmdSound) return true;
    return false;
  }));
  EXPECT_EQ(server->Talker("R1"), "QB2CD");
  talker.Silence(1);  // the fifteenth in a row
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1").empty(); }));
  EXPECT_EQ(talker.Count(kCmdSound), 0u);
}

TEST_F(VyraServerTest, ATurnEndsAfterTwoSecondsWithoutAMessage) {
  test::TestStation talker(server->Port(), "QB2CD", "R1");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 1; }));
  talker.Talk(1);
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1") == "QB2CD"; }));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1").empty(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST_F(VyraServerTest, EndTxEndsATurnAtOnce) {
  test::TestStation talker(server->Port(), "QB2CD", "R1");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 1; }));
  talker.Talk(1);
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1") == "QB2CD"; }));
  talker.EndTx();
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1").empty(); }));
}

}  // namespace
}  // namespace olvek

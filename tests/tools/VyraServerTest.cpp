// vyra-server's turn rule, with stations speaking the protocol on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/Eventually.h"
#include "support/StatusAssert.h"
#include "support/TestStation.h"
#include "vyra-server/VyraServer.h"

namespace olvek {
namespace {

using server::ServerOptions;
using server::VyraServer;

using test::Eventually;

class VyraServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions options;
    options.port = 0;
    options.pingIntervalMs = 0;
    options.recordReceived = true;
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
  ASSERT_TRUE(test::Succeeded(talker.Talk(2)));
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1") == "QB2CD"; }));
  ASSERT_TRUE(test::Succeeded(talker.Silence(3)));  // a pause in the speech
  ASSERT_TRUE(test::Succeeded(talker.Talk(2)));
  ASSERT_TRUE(test::Succeeded(talker.Silence(14)));
  ASSERT_TRUE(Eventually([&] { return listener.Count(kCmdSound) == 4 && listener.Count(kCmdSilence) == 17; }));
  EXPECT_EQ(server->Talker("R1"), "QB2CD");
  // Another station cannot break in while the turn holds.
  ASSERT_TRUE(test::Succeeded(listener.Talk(1)));
  ASSERT_TRUE(Eventually([&] {
    for (const auto& r : server->ReceivedMessages())
      if (r.callsign == "QC3DE" && r.command == kCmdSound) return true;
    return false;
  }));
  EXPECT_EQ(server->Talker("R1"), "QB2CD");
  ASSERT_TRUE(test::Succeeded(talker.Silence(1)));  // the fifteenth in a row
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1").empty(); }));
  EXPECT_EQ(talker.Count(kCmdSound), 0u);
}

TEST_F(VyraServerTest, ATurnEndsAfterTwoSecondsWithoutAMessage) {
  test::TestStation talker(server->Port(), "QB2CD", "R1");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 1; }));
  ASSERT_TRUE(test::Succeeded(talker.Talk(1)));
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1") == "QB2CD"; }));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1").empty(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST_F(VyraServerTest, EndTxEndsATurnAtOnce) {
  test::TestStation talker(server->Port(), "QB2CD", "R1");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 1; }));
  ASSERT_TRUE(test::Succeeded(talker.Talk(1)));
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1") == "QB2CD"; }));
  ASSERT_TRUE(test::Succeeded(talker.EndTx()));
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1").empty(); }));
}

TEST_F(VyraServerTest, ATalkerFasterThanRealTimeIsNotRelayedBeyondItsPace) {
  test::TestStation talker(server->Port(), "QB2CD", "R1");
  test::TestStation listener(server->Port(), "QC3DE", "R1");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 2; }));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(test::Succeeded(talker.Write(SoundMessage(SoundPayload{}, false))));
  ASSERT_TRUE(test::Succeeded(talker.EndTx()));
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1").empty(); }));
  // About a second's burst and whatever real time allowed meanwhile.
  ASSERT_TRUE(Eventually([&] { return listener.Count(kCmdSound) >= 10; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LT(listener.Count(kCmdSound), 60u);
}

// A client that sends but never reads: its queue fills and it is dropped,
// while the others go on.
TEST(VyraServerQueueTest, AClientThatNeverReadsIsDropped) {
  ServerOptions options;
  options.port = 0;
  options.pingIntervalMs = 0;
  options.maxClientQueue = 50;
  options.socketBufferBytes = 4096;
  auto server = std::make_unique<VyraServer>(options);
  std::string error;
  ASSERT_TRUE(server->Start(error)) << error;
  test::TestStation talker(server->Port(), "QB2CD", "R1");
  const int deaf = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int small = 4096;
  ::setsockopt(deaf, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server->Port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(deaf, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  JoinMessage join;
  join.callsign = "QD4EF";
  join.room = "R1";
  ASSERT_TRUE(test::Succeeded(SendMessage(deaf, join, nullptr)));
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 2; }));
  // Far more than the deaf client's socket holds.
  for (int turn = 0; turn < 100 && server->Stations("R1").size() == 2; ++turn) {
    ASSERT_TRUE(test::Succeeded(talker.Talk(5)));
    ASSERT_TRUE(test::Succeeded(talker.EndTx()));
  }
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 1; }));
  EXPECT_EQ(server->Stations("R1"), std::vector<std::string>{"QB2CD"});
  ::close(deaf);
  server->Stop();
}

// Many echoed turns in quick succession: one worker replays them, and the
// server neither grows a thread per turn nor falls over.
TEST(VyraServerEchoTest, ManyEchoedTurnsAreHandled) {
  ServerOptions options;
  options.port = 0;
  options.pingIntervalMs = 0;
  options.echo = true;
  VyraServer server(options);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  {
    test::TestStation talker(server.Port(), "QB2CD", "R1");
    ASSERT_TRUE(Eventually([&] { return server.Stations("R1").size() == 1; }));
    // The flood ends early should the server drop the station for falling
    // behind: its writes fail from then on.
    for (int turn = 0; turn < 2000; ++turn)
      if (!talker.Write(SoundMessage(SoundPayload{}, false)) || !talker.EndTx()) break;
    // The room is still served (the flooding station may have been dropped
    // for falling behind): another station joins and is listed.
    test::TestStation other(server.Port(), "QC3DE", "R1");
    ASSERT_TRUE(Eventually([&] {
      const auto stations = server.Stations("R1");
      return std::find(stations.begin(), stations.end(), "QC3DE") != stations.end();
    }));
  }
  server.Stop();
}

}  // namespace
}  // namespace olvek

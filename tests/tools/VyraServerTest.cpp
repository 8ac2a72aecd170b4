// vyra-server's turn rule, with stations speaking the protocol on loopback
// and the server's time on a clock the test moves.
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
#include "protocol/AdminMessages.h"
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
    options.clock = &clock;
    server = std::make_unique<VyraServer>(options);
      ASSERT_TRUE(test::Succeeded(server->Start()));
  }
  void TearDown() override { server->Stop(); }
  // How many talking notices `station` has had (the first comes with the join).
  static size_t Notices(const test::TestStation& station) { return station.Talkers().size(); }

  ManualClock clock;
  std::unique_ptr<VyraServer> server;
};

TEST_F(VyraServerTest, ATurnHoldsThroughPausesAndEndsOnFifteenSilences) {
  test::TestStation talker(server->Port(), "QB2CD", "R1");
  test::TestStation listener(server->Port(), "QC3DE", "R1");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 2; }));
  ASSERT_TRUE(test::Succeeded(talker.Talk(2, clock)));
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1") == "QB2CD"; }));
  ASSERT_TRUE(test::Succeeded(talker.Silence(3)));  // a pause in the speech
  ASSERT_TRUE(test::Succeeded(talker.Talk(2, clock)));
  ASSERT_TRUE(test::Succeeded(talker.Silence(14)));
  ASSERT_TRUE(Eventually([&] { return listener.Count(kCmdSound) == 4 && listener.Count(kCmdSilence) == 17; }));
  EXPECT_EQ(server->Talker("R1"), "QB2CD");
  // Another station cannot break in while the turn holds.
  ASSERT_TRUE(test::Succeeded(listener.Talk(1, clock)));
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
  ASSERT_TRUE(test::Succeeded(talker.Write(SoundMessage(test::TestStation::TonePayload(), false))));
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1") == "QB2CD"; }));
  clock.Advance(2000);
  // Two whole passes of the server's housekeeping at 2000 ms: the turn holds.
  const uint64_t passes = server->HousekeepingPasses();
  ASSERT_TRUE(Eventually([&] { return server->HousekeepingPasses() >= passes + 2; }));
  EXPECT_EQ(server->Talker("R1"), "QB2CD");
  clock.Advance(1);
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1").empty(); }));
}

TEST_F(VyraServerTest, EndTxEndsATurnAtOnce) {
  test::TestStation talker(server->Port(), "QB2CD", "R1");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 1; }));
  ASSERT_TRUE(test::Succeeded(talker.Talk(1, clock)));
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1") == "QB2CD"; }));
  ASSERT_TRUE(test::Succeeded(talker.EndTx()));
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1").empty(); }));
}

TEST_F(VyraServerTest, ATalkerFasterThanRealTimeIsNotRelayedBeyondItsPace) {
  test::TestStation talker(server->Port(), "QB2CD", "R1");
  test::TestStation listener(server->Port(), "QC3DE", "R1");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 2; }));
  ASSERT_TRUE(Eventually([&] { return Notices(listener) == 1; }));
  // A flood in no time at all, twice: each turn's end notice reaches the
  // listener after everything relayed in that turn.
  auto flood = [&] {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(test::Succeeded(talker.Write(SoundMessage(SoundPayload{}, false))));
    ASSERT_TRUE(test::Succeeded(talker.EndTx()));
  };
  flood();
  ASSERT_TRUE(Eventually([&] { return Notices(listener) == 3; }));
  EXPECT_EQ(listener.Count(kCmdSound), 10u);  // a second's burst
  // Half a second later another half second's worth may go.
  clock.Advance(600);
  flood();
  ASSERT_TRUE(Eventually([&] { return Notices(listener) == 5; }));
  EXPECT_EQ(listener.Count(kCmdSound), 15u);
}

// A server whose clients' queues and socket buffers are small, so that a
// client that never reads fills them soon.
class VyraServerQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions options;
    options.clock = &clock;
    options.port = 0;
    options.pingIntervalMs = 0;
    options.maxClientQueueBytes = 8 * 1024;
    options.socketBufferBytes = 4096;
    options.adminPassword = "s3cret";
    server = std::make_unique<VyraServer>(options);
    ASSERT_TRUE(test::Succeeded(server->Start()));
  }
  void TearDown() override {
    if (deaf >= 0) ::close(deaf);
    server->Stop();
  }
  // Joins `room` as `call` over a socket that never reads.
  void JoinDeaf(const std::string& call, const std::string& room) {
    deaf = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    ::setsockopt(deaf, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server->Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(deaf, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    JoinMessage join;
    join.callsign = call;
    join.room = room;
    ASSERT_TRUE(test::Succeeded(SendMessage(deaf, join, nullptr)));
    ASSERT_TRUE(Eventually([&] { return server->Stations(room).size() == 1; }));
  }

  ManualClock clock;
  std::unique_ptr<VyraServer> server;
  int deaf = -1;
};

// A listener that never reads: its queue fills and it is dropped, while the
// others go on.
TEST_F(VyraServerQueueTest, AListenerThatNeverReadsIsDropped) {
  ASSERT_NO_FATAL_FAILURE(JoinDeaf("QD4EF", "R1"));
  test::TestStation talker(server->Port(), "QB2CD", "R1");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 2; }));
  // Far more than the deaf client's socket holds. The talker reads what each
  // turn brings it before the next, as it would in real time.
  for (size_t turn = 1; turn <= 100 && server->Stations("R1").size() == 2; ++turn) {
    ASSERT_TRUE(test::Succeeded(talker.Talk(5, clock)));
    ASSERT_TRUE(test::Succeeded(talker.EndTx()));
    ASSERT_TRUE(Eventually([&] { return talker.Talkers().size() >= 1 + 2 * turn; }));
  }
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 1; }));
  EXPECT_EQ(server->Stations("R1"), std::vector<std::string>{"QB2CD"});
}

// An administrator who asks for a long list again and again and never
// reads: the lists count toward its queue's bound, and it is dropped.
TEST_F(VyraServerQueueTest, AnAdministratorWhoNeverReadsItsListsIsDropped) {
  ASSERT_NO_FATAL_FAILURE(JoinDeaf("QA1AD", "ADMIN"));
  test::TestStation other(server->Port(), "QB2CD", "R1");
  AdminRequestMessage request;
  request.text = "s3cret";
  ASSERT_TRUE(test::Succeeded(SendMessage(deaf, request, nullptr)));
  // A list of about 10 KB: on its own more than the queue's bound.
  for (int i = 0; i < 200; ++i) {
    AddRestrictionMessage add;
    add.record.callsign = "QX" + std::to_string(i);
    add.record.restriction = kBanned;
    add.record.reason = "a reason long enough";
    ASSERT_TRUE(test::Succeeded(SendMessage(deaf, add, nullptr)));
  }
  ASSERT_TRUE(Eventually([&] { return server->RestrictionRecords().size() == 200; }));
  // A hundred lists: far more bytes than its queue and socket hold, though
  // few messages.
  for (int i = 0; i < 100 && SendMessage(deaf, Msg(kCmdGetRestrict), nullptr); ++i) {
  }
  ASSERT_TRUE(Eventually([&] { return server->Stations("ADMIN").empty(); }));
  EXPECT_EQ(server->Stations("R1"), std::vector<std::string>{"QB2CD"});
}

// Many echoed turns in quick succession: one worker replays them, and the
// server neither grows a thread per turn nor falls over.
TEST(VyraServerEchoTest, ManyEchoedTurnsAreHandled) {
  ServerOptions options;
  options.port = 0;
  options.pingIntervalMs = 0;
  options.echo = true;
  VyraServer server(options);
  ASSERT_TRUE(test::Succeeded(server.Start()));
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

// The echo waits a second after the turn, then replays it at the talker's
// pace, both on the server's clock.
TEST(VyraServerEchoTest, ATurnIsReplayedASecondAfterItEndsAtItsPace) {
  ManualClock clock;
  ServerOptions options;
  options.port = 0;
  options.pingIntervalMs = 0;
  options.echo = true;
  options.clock = &clock;
  VyraServer server(options);
  ASSERT_TRUE(test::Succeeded(server.Start()));
  {
    test::TestStation talker(server.Port(), "QB2CD", "R1");
    ASSERT_TRUE(Eventually([&] { return server.Stations("R1").size() == 1; }));
    ASSERT_TRUE(test::Succeeded(talker.Talk(3, clock)));
    ASSERT_TRUE(test::Succeeded(talker.EndTx()));
    ASSERT_TRUE(Eventually([&] { return talker.Talkers().size() == 3; }));  // the join's, the turn's start and end
    const uint32_t ended = clock.NowMs();
    // The clock moves on in small steps until the echo has played and ended.
    ASSERT_TRUE(Eventually([&] {
      if (talker.Talkers().size() == 5 && talker.Count(kCmdSound) == 3) return true;
      clock.Advance(10);
      return false;
    }));
    EXPECT_EQ(talker.Talkers()[3], "ECHO");
    EXPECT_GE(clock.NowMs() - ended, 1000u + 3 * 120);
  }
  server.Stop();
}

}  // namespace
}  // namespace olvek

// CAT keying for real against Hamlib's dummy rig behind rigctld on loopback,
// directly and through a link that loses the first PTT-off.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/FdOwner.h"
#include "core/StopFlag.h"

#include "rig/RecordedRigEvents.h"
#include "support/EventLoop.h"
#include "support/Loopback.h"
#include "support/Rigctld.h"

namespace olvek {
namespace {

// The network between the gateway and rigctld: it passes everything on,
// except the first PTT-off command ("T 0", as Hamlib's network backend
// sends it), which meets the fault.
class FaultyLink {
 public:
  enum class Fault {
    Refused,    // answered with an error instead of passing it on
    Swallowed,  // answered "done" but never passed on: only a read back shows it
    Dropped,    // the connection breaks instead
    Outage,     // the connection breaks, and new ones are cut for two seconds
  };

  FaultyLink(int rigctldPort, Fault fault) : m_RigctldPort(rigctldPort), m_Fault(fault) {
    m_Listen = FdOwner(test::ListenOnLoopback(4, m_Port));
    m_Thread = std::thread([this] { Run(); });
  }
  ~FaultyLink() {
    m_Stop.Raise();
    m_Thread.join();
  }
  int Port() const { return m_Port; }
  bool Faulted() const { return m_Faulted; }
  // Connections cut during an outage.
  int Cut() const { return m_Cut; }

 private:
  struct Connection {
    FdOwner gateway, rigctld;
    std::string pending;  // from the gateway, up to the end of a line
    bool open = true;
  };

  static void Send(int fd, const std::string& bytes) {
    [[maybe_unused]] const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

  void FromGateway(Connection& c) {
    char buf[512];
    const ssize_t n = ::read(c.gateway.Get(), buf, sizeof buf);
    if (n <= 0) {
      c.open = false;
      return;
    }
    c.pending.append(buf, static_cast<size_t>(n));
    for (auto end = c.pending.find('\n'); end != std::string::npos; end = c.pending.find('\n')) {
      const std::string line = c.pending.substr(0, end);
      c.pending.erase(0, end + 1);
      if (line == "T 0" && !m_Faulted.exchange(true)) {
        if (m_Fault == Fault::Refused) Send(c.gateway.Get(), "RPRT -9\n");  // rejected
        if (m_Fault == Fault::Swallowed) Send(c.gateway.Get(), "RPRT 0\n");
        if (m_Fault == Fault::Dropped || m_Fault == Fault::Outage) {
          if (m_Fault == Fault::Outage) m_OutageEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
          c.open = false;
          return;
        }
        continue;
      }
      Send(c.rigctld.Get(), line + "\n");
    }
  }

  void Run() {
    std::vector<std::unique_ptr<Connection>> connections;
    while (!m_Stop.IsRaised()) {
      std::vector<pollfd> fds{{m_Stop.WakeFd(), POLLIN, 0}, {m_Listen.Get(), POLLIN, 0}};
      for (const auto& c : connections) {
        fds.push_back({c->gateway.Get(), POLLIN, 0});
        fds.push_back({c->rigctld.Get(), POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
      for (size_t i = 0; i < connections.size(); ++i) {
        Connection& c = *connections[i];
        if (fds[2 + 2 * i].revents) FromGateway(c);
        if (c.open && fds[3 + 2 * i].revents) {
          char buf[4096];
          const ssize_t n = ::read(c.rigctld.Get(), buf, sizeof buf);
          if (n <= 0)
            c.open = false;
          else
            Send(c.gateway.Get(), std::string(buf, static_cast<size_t>(n)));
        }
      }
      std::erase_if(connections, [](const auto& c) { return !c->open; });
      if (fds[1].revents & POLLIN) {
        auto c = std::make_unique<Connection>();
        c->gateway = FdOwner(::accept4(m_Listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (std::chrono::steady_clock::now() < m_OutageEnd) {  // cut at once
          ++m_Cut;
          continue;
        }
        c->rigctld = FdOwner(test::ConnectToLoopback(m_RigctldPort));
        if (c->gateway.Valid() && c->rigctld.Valid()) connections.push_back(std::move(c));
      }
    }
  }

  int m_RigctldPort;
  Fault m_Fault;
  int m_Port = 0;
  FdOwner m_Listen;
  std::atomic<bool> m_Faulted{false};
  std::atomic<int> m_Cut{0};
  std::chrono::steady_clock::time_point m_OutageEnd;  // the link's thread only
  StopFlag m_Stop;
  std::thread m_Thread;
};

// CAT keying through rigctld (model 2) on a loopback port.
std::map<std::string, std::string> CatThrough(int port, const char* squelch = "0") {
  return {{"TYPE", "7"}, {"SQLLINE", squelch}, {"CATMODEL", "2"}, {"CATDEVICE", "127.0.0.1:" + std::to_string(port)}};
}


TEST(CatRigTest, KeysAndReleasesTheDummyRigThroughRigctld) {
  if (!test::HaveRigctld()) GTEST_SKIP() << "rigctld is not installed";
  test::Rigctld rigctld;
  ASSERT_TRUE(rigctld.PttBecomes(0)) << "rigctld did not start";
  ManualClock clock;
  test::RecordedRigEvents recorded;
  auto rig = recorded.Build(CatThrough(rigctld.Port()), clock);
  rig->Key();
  EXPECT_TRUE(rigctld.PttBecomes(1));
  rig->Unkey();
  EXPECT_TRUE(rigctld.PttBecomes(0));
  rig->Key();
  EXPECT_TRUE(rigctld.PttBecomes(1));
  rig->Close();  // closing unkeys
  EXPECT_EQ(rigctld.Ptt(), 0);
  EXPECT_TRUE(recorded.errors.empty());
  EXPECT_EQ(recorded.LogWith("by CAT"),
            std::vector<std::string>{"rig keying by CAT, Hamlib model 2 on 127.0.0.1:" + std::to_string(rigctld.Port())});
}

// The DCD squelch over CAT with another keying method shares nothing with
// the PTT: it leaves it as it is, also when it closes.
TEST(CatRigTest, TheSquelchAloneLeavesThePttAlone) {
  if (!test::HaveRigctld()) GTEST_SKIP() << "rigctld is not installed";
  test::Rigctld rigctld;
  ASSERT_TRUE(rigctld.PttBecomes(0)) << "rigctld did not start";
  ASSERT_TRUE(rigctld.SetPtt(1));
  ManualClock clock;
  test::RecordedRigEvents recorded;
  auto settings = CatThrough(rigctld.Port(), "5");
  settings["TYPE"] = "3";
  auto rig = recorded.Build(settings, clock);
  EXPECT_TRUE(rig->SquelchLineInUse());
  rig->Key();
  rig->Unkey();
  test::RunFor(300);  // the link is up and asks for the DCD meanwhile
  rig->Close();
  EXPECT_EQ(rigctld.Ptt(), 1);
  EXPECT_TRUE(recorded.errors.empty());
}

TEST(CatRigTest, ARigThatCannotBeReachedIsReported) {
  test::RefusingPort refusing;
  ManualClock clock;
  test::RecordedRigEvents recorded;
  const auto settings = CatThrough(refusing.Port());
  auto rig = recorded.Build(settings, clock);
  ASSERT_TRUE(test::RunUntil([&] { return !recorded.errors.empty(); }));
  EXPECT_EQ(recorded.errors.front(), "Cannot Open CAT Port");
  EXPECT_EQ(recorded.details.front(), settings.at("CATDEVICE") + ": IO error");  // Hamlib's words, without its debug lines
  rig->Key();  // does nothing, and does not crash
}

// The link to rigctld fails the PTT-off in four ways; each time the unkey is
// logged as failed, tried again every half second until the rig itself
// reports PTT off, and logged as done.
class CatFaultTest : public ::testing::TestWithParam<FaultyLink::Fault> {};

TEST_P(CatFaultTest, AnUnkeyTheRigDidNotTakeIsTriedAgainUntilItReportsPttOff) {
  if (!test::HaveRigctld()) GTEST_SKIP() << "rigctld is not installed";
  test::Rigctld rigctld;
  ASSERT_TRUE(rigctld.PttBecomes(0)) << "rigctld did not start";
  FaultyLink link(rigctld.Port(), GetParam());
  test::RecordedRigEvents recorded;
  ManualClock clock;
  const auto settings = CatThrough(link.Port());
  auto rig = recorded.Build(settings, clock);
  rig->Key();
  ASSERT_TRUE(rigctld.PttBecomes(1))
      << ::testing::PrintToString(recorded.log) << ::testing::PrintToString(recorded.details);
  rig->Unkey();
  ASSERT_TRUE(test::RunUntil([&] { return link.Faulted(); }));
  EXPECT_TRUE(rigctld.PttBecomes(0));
  ASSERT_TRUE(test::RunUntil([&] { return !recorded.LogWith("unkeyed after").empty(); }));
  const auto failed = recorded.LogWith("cannot unkey");
  ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(recorded.log);
  EXPECT_NE(failed[0].find("Hamlib model 2 on " + settings.at("CATDEVICE")), std::string::npos) << failed[0];
  if (GetParam() == FaultyLink::Fault::Dropped || GetParam() == FaultyLink::Fault::Outage) {
    // A broken connection is the link lost, and reopened 2 s on.
    EXPECT_EQ(recorded.lost.size(), 1u) << ::testing::PrintToString(recorded.lost);
    EXPECT_EQ(recorded.back, (std::vector<std::string>{"rig control link"}));
  }
  rig->Close();
  EXPECT_EQ(rigctld.Ptt(), 0);
  EXPECT_FALSE(rig->UnkeyFailed());
  EXPECT_TRUE(recorded.errors.empty());
}

const char* NameOf(FaultyLink::Fault fault) {
  switch (fault) {
    case FaultyLink::Fault::Refused: return "Refused";
    case FaultyLink::Fault::Swallowed: return "Swallowed";
    case FaultyLink::Fault::Dropped: return "Dropped";
    case FaultyLink::Fault::Outage: return "Outage";
  }
  return "Unknown";
}

// How GoogleTest names a fault in its output.
void PrintTo(FaultyLink::Fault fault, std::ostream* out) { *out << NameOf(fault); }

INSTANTIATE_TEST_SUITE_P(Faults, CatFaultTest,
                         ::testing::Values(FaultyLink::Fault::Refused, FaultyLink::Fault::Swallowed,
                                           FaultyLink::Fault::Dropped, FaultyLink::Fault::Outage),
                         [](const ::testing::TestParamInfo<FaultyLink::Fault>& info) { return NameOf(info.param); });

// Closed while keyed, as at the end of the program: the CAT thread's last
// attempt to unkey reaches the rig even though the link breaks at it.
TEST(CatRigTest, TheLastUnkeyAtCloseGetsThroughALinkThatBreaks) {
  if (!test::HaveRigctld()) GTEST_SKIP() << "rigctld is not installed";
  test::Rigctld rigctld;
  ASSERT_TRUE(rigctld.PttBecomes(0)) << "rigctld did not start";
  FaultyLink link(rigctld.Port(), FaultyLink::Fault::Dropped);
  test::RecordedRigEvents recorded;
  ManualClock clock;
  auto rig = recorded.Build(CatThrough(link.Port()), clock);
  rig->Key();
  ASSERT_TRUE(rigctld.PttBecomes(1));
  rig->Close();
  EXPECT_TRUE(link.Faulted());
  EXPECT_EQ(rigctld.Ptt(), 0);
  EXPECT_FALSE(rig->UnkeyFailed());
}

}  // namespace
}  // namespace olvek

// The gateway's web page against hostile callers, with the gateway run as
// the service runs it: a child process under the service's limit of 1,024
// descriptors, its keying and squelch on a pseudo-terminal, in a room of a
// Vyra server on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/SquelchKeyedGateway.h"
#include "core/Version.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/Loopback.h"
#include "support/ModemPty.h"
#include "support/StatusAssert.h"
#include "support/TempDir.h"
#include "support/TestStation.h"
#include "vyra-server/VyraServer.h"

namespace olvek {
namespace {

using test::ChildProcess;
using test::Eventually;

constexpr const char* kCall = "QA1BC-L";
constexpr int kGatewayDescriptors = 1024;  // systemd's default for a service

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int FreeLoopbackPort() {
  int port = 0;
  ::close(test::ListenOnLoopback(1, port));
  return port;
}

int OpenDescriptors(int pid) {
  std::error_code error;
  int count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++count;
  return count;
}

// The most the process's resident memory has been, in KiB.
long PeakMemoryKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int ConnectNonBlocking(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A blocking exchange of one request for the whole answer.
std::string Exchange(int port, const std::string& request) {
  const int fd = ConnectNonBlocking(port);
  if (fd < 0) return {};
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  timeval wait{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  pollfd connected{fd, POLLOUT, 0};
  ::poll(&connected, 1, 20000);
  std::string answer;
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

// Slowloris: keeps `count` connections open to a port, each with half a
// request that never ends, opening a new one for each that is closed.
class HalfOpenFlood {
 public:
  HalfOpenFlood(int port, size_t count) : m_Thread([this, port, count] { Run(port, count); }) {}
  ~HalfOpenFlood() {
    m_Stop = true;
    m_Thread.join();
  }
  size_t Opened() const { return m_Opened; }
  size_t Cut() const { return m_Cut; }
  // Those the other end held for a while before it cut them off.
  size_t CutAfterHolding() const { return m_CutAfterHolding; }

 private:
  void Run(int port, size_t count) {
    std::vector<pollfd> fds;
    std::vector<bool> sent;
    std::vector<std::chrono::steady_clock::time_point> since;
    while (!m_Stop) {
      // A few at a time, as fast as a real flood comes in, without taking a
      // whole core from the gateway on a small machine.
      for (int opened = 0; fds.size() < count && opened < 50; ++opened) {
        const int fd = ConnectNonBlocking(port);
        if (fd < 0) break;
        fds.push_back({fd, POLLOUT, 0});
        sent.push_back(false);
        since.push_back(std::chrono::steady_clock::now());
        ++m_Opened;
      }
      ::poll(fds.data(), fds.size(), 50);
      for (size_t i = 0; i < fds.size();) {
        pollfd& p = fds[i];
        bool gone = (p.revents & (POLLERR | POLLHUP)) != 0;
        if (!gone && (p.revents & POLLOUT) && !sent[i]) {
          static const char kHalf[] = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
          gone = ::send(p.fd, kHalf, sizeof kHalf - 1, MSG_NOSIGNAL) < 0;
          sent[i] = true;
          p.events = POLLIN;
        } else if (!gone && (p.revents & POLLIN)) {
          char buffer[512];
          gone = ::recv(p.fd, buffer, sizeof buffer, 0) <= 0;
        }
        if (gone) {
          ::close(p.fd);
          if (std::chrono::steady_clock::now() - since[i] > std::chrono::seconds(5)) ++m_CutAfterHolding;
          fds[i] = fds.back();
          fds.pop_back();
          sent[i] = sent.back();
          sent.pop_back();
          since[i] = since.back();
          since.pop_back();
          ++m_Cut;
        } else {
          ++i;
        }
      }
    }
    for (const pollfd& p : fds) ::close(p.fd);
  }

  std::atomic<bool> m_Stop{false};
  std::atomic<size_t> m_Opened{0};
  std::atomic<size_t> m_Cut{0};
  std::atomic<size_t> m_CutAfterHolding{0};
  std::thread m_Thread;
};

// Sends `prefix` and then up to `flood` bytes more, reading whatever comes
// back meanwhile, until the other end refuses more; what came back, and how
// much of the flood went out.
struct FloodOutcome {
  std::string answer;
  size_t sent = 0;
};
FloodOutcome Flood(int port, const std::string& prefix, size_t flood) {
  FloodOutcome outcome;
  const int fd = ConnectNonBlocking(port);
  if (fd < 0) return outcome;
  std::string pending = prefix;
  const std::string chunk(64 * 1024, 'x');
  for (;;) {
    pollfd p{fd, static_cast<short>(POLLIN | (outcome.sent < flood ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 20000) <= 0) break;
    if (p.revents & POLLIN) {
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      outcome.answer.append(buffer, static_cast<size_t>(n));
    } else if (p.revents & POLLOUT) {
      if (pending.empty()) pending = chunk;
      const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
      if (n < 0) continue;  // the refusal may still be there to read
      pending.erase(0, static_cast<size_t>(n));
      outcome.sent += static_cast<size_t>(n);
    } else {
      break;
    }
  }
  ::close(fd);
  return outcome;
}

// Prometheus's own reading of a metrics text, by the parser of its Python
// client: each family must come with its HELP and TYPE. What it read, one
// sample a line as `name{label="value",...} value`, labels in order.
constexpr const char* kPrometheusReader = R"(
import sys
from prometheus_client.parser import text_string_to_metric_families
for family in text_string_to_metric_families(open(sys.argv[1], encoding="utf-8").read()):
    if not family.documentation or family.type not in ("gauge", "counter"):
        sys.exit("no HELP or TYPE for " + family.name)
    for sample in family.samples:
        labels = ",".join('%s="%s"' % item for item in sorted(sample.labels.items()))
        print(sample.name + ("{" + labels + "}" if labels else ""), repr(sample.value))
)";

class WebPageProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own end of 1,100 connections needs more than the usual 1,024.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 4096 && limit.rlim_max > limit.rlim_cur) {
      limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    m_Descriptors = limit.rlim_cur;
  }
  void WriteConfig(const std::string& text) { std::ofstream(config) << text; }
  // The gateway as the service starts it, with its limit of descriptors.
  std::vector<std::string> Args(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"/usr/bin/prlimit", "--nofile=" + std::to_string(kGatewayDescriptors),
                                     OLVEK_BINARY,       "--headless",
                                     "--config",         config,
                                     "--log",            log,
                                     "--tx-wav",         temp.File("tx.wav"),
                                     "--bus",            "none"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  bool LogSays(const std::string& text, int deadlineMs = 30000) {
    return Eventually([&] { return Read(log).find(text) != std::string::npos; }, deadlineMs);
  }
  std::string StatusAnswer() const {
    return Exchange(webPort, "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(webPort) + "\r\n\r\n");
  }
  // A Vyra server on loopback, and in its room TEST the gateway keyed and
  // squelched on the pty, its receiver playing a tone, with `web` in its
  // section [WEB] after the page's port.
  void StartInRoom(const std::string& web = "") {
    server::ServerOptions options;
    options.port = 0;
    server = std::make_unique<server::VyraServer>(options);
    ASSERT_TRUE(test::Succeeded(server->Start()));
    ASSERT_TRUE(test::WriteReceiverTone(temp.File("rx.wav")));
    pty.SetInput(TIOCM_CTS, true);  // no carrier
    WriteConfig(test::SquelchKeyedSettings(server->Port(), pty.SlavePath(),
                                           "[WEB]\nPort=" + std::to_string(webPort) + "\n" + web));
    gateway = std::make_unique<ChildProcess>(Args({"--rx-wav", temp.File("rx.wav"), "--rx-loop", "TEST"}),
                                             pty.ChildEnvironment(), temp.File("out.txt"));
    ASSERT_TRUE(gateway->Started());
    ASSERT_TRUE(Eventually([&] { return test::InRoomTest(*server); }, 60000)) << Read(log);
    ASSERT_TRUE(LogSays("web page on")) << Read(log);
  }
  // The room talks for 40 packets: the transmitter keys and lets go.
  void RoomTalks(test::TestStation& station) {
    Status talked;
    std::thread talk([&] { talked = station.Talk(40); });
    const bool keyed = Eventually([&] { return !pty.Rts(); }, 30000);
    talk.join();
    ASSERT_TRUE(test::Succeeded(talked));
    ASSERT_TRUE(keyed) << "never keyed\n" << Read(log);
    ASSERT_TRUE(Eventually([&] { return pty.Rts(); }, 30000)) << "left keyed\n" << Read(log);
  }
  // The radio's squelch opens and closes: the room hears the gateway.
  void RadioTalks() {
    pty.SetInput(TIOCM_CTS, false);
    ASSERT_TRUE(Eventually([&] { return server->Talker("TEST") == kCall; }, 30000)) << Read(log);
    pty.SetInput(TIOCM_CTS, true);
    ASSERT_TRUE(Eventually([&] { return server->Talker("TEST").empty(); }, 30000));
  }
  // Ends the gateway as the service manager does: it exits cleanly.
  void StopGateway() {
    gateway->Signal(SIGTERM);
    const auto status = gateway->Wait(30000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Read(temp.File("out.txt"));
  }

  rlim_t m_Descriptors = 0;
  test::TempDir temp{"olvek-web-process"};
  const std::string config = temp.File("olvek.ini");
  const std::string log = temp.File("olvek.log");
  const int webPort = FreeLoopbackPort();
  test::ModemPty pty{temp.Path()};
  std::unique_ptr<server::VyraServer> server;  // started by StartInRoom
  std::unique_ptr<ChildProcess> gateway;
};

// Under a flood of half-open connections, more than its descriptors could
// hold, the gateway stays in its room and keeps carrying the room to the
// transmitter and the receiver to the room; the page holds a bounded number
// of them and answers again once the flood ends.
TEST_F(WebPageProcessTest, HalfOpenConnectionsTakeNeitherTheSessionNorTheKeying) {
  constexpr size_t kFlood = 1100;
  if (m_Descriptors < kFlood + 200) GTEST_SKIP() << "this test may open only " << m_Descriptors << " descriptors";
  ASSERT_NO_FATAL_FAILURE(StartInRoom());
  auto inRoom = [&] { return test::InRoomTest(*server); };
  ASSERT_NE(StatusAnswer().find("HTTP/1.1 200"), std::string::npos);
  const int idle = OpenDescriptors(gateway->Pid());

  {
    HalfOpenFlood flood(webPort, kFlood);
    ASSERT_TRUE(Eventually([&] { return flood.Opened() >= kFlood; }, 60000));
    // The page holds its 64 and closes the rest at once; after 10 s it cuts
    // off those it held, and the flood fills their places again.
    ASSERT_TRUE(Eventually([&] { return flood.Cut() >= kFlood - 64; }, 60000)) << flood.Cut();
    int most = OpenDescriptors(gateway->Pid());

    test::TestStation station(server->Port(), "QA9XY", "TEST");
    ASSERT_NO_FATAL_FAILURE(RoomTalks(station));
    most = std::max(most, OpenDescriptors(gateway->Pid()));

    ASSERT_NO_FATAL_FAILURE(RadioTalks());

    // Past the 10 s a request may take to arrive, the page cuts off those
    // it held, and the flood takes their places again.
    ASSERT_TRUE(Eventually([&] { return flood.CutAfterHolding() >= 64; }, 60000)) << flood.CutAfterHolding();
    most = std::max(most, OpenDescriptors(gateway->Pid()));
    EXPECT_LE(most, idle + 64 + 4) << "descriptors held by the page (a few more for the gateway's own work)";
    EXPECT_TRUE(gateway->Running());
    EXPECT_TRUE(inRoom());
    std::printf("%zu connections opened, %zu cut off (%zu after being held); the gateway held %d descriptors at "
                "most, %d when idle\n",
                flood.Opened(), flood.Cut(), flood.CutAfterHolding(), most, idle);
  }

  // Once the flood is over, a proper request is answered.
  ASSERT_TRUE(Eventually([&] { return StatusAnswer().find("HTTP/1.1 200") != std::string::npos; }, 30000));
  const std::string text = Read(log);
  EXPECT_EQ(text.find("connection lost"), std::string::npos) << text;
  EXPECT_EQ(text.find("disconnected"), std::string::npos) << text;

  ASSERT_NO_FATAL_FAILURE(StopGateway());
  EXPECT_TRUE(pty.Rts()) << "left unkeyed";
}

// What a real gateway serves at /metrics is read by Prometheus's own
// parser, and a transmission each way moves the counters; without the
// password nothing is given away.
TEST_F(WebPageProcessTest, MetricsReadAsPrometheusReadsThemAndATransmissionMovesThem) {
  ASSERT_NO_FATAL_FAILURE(StartInRoom("Password=s3cret\n"));

  const std::string request = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(webPort) + "\r\n";
  const std::string refused = Exchange(webPort, request + "\r\n");
  EXPECT_EQ(refused.rfind("HTTP/1.1 401", 0), 0u) << refused;
  EXPECT_EQ(refused.find("olvek_"), std::string::npos) << refused;

  std::string answer;
  // Scraped with the password ("olvek:s3cret" in Base64) and read by Prometheus's parser.
  auto scrape = [&] {
    answer = Exchange(webPort, request + "Authorization: Basic b2x2ZWs6czNjcmV0\r\n\r\n");
    const size_t body = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.1 200", 0) != 0 || body == std::string::npos) return std::map<std::string, double>{};
    std::ofstream(temp.File("metrics.txt")) << answer.substr(body + 4);
    const std::string read = temp.File("read.txt");
    std::filesystem::remove(read);
    ChildProcess parser({"/usr/bin/python3", "-c", kPrometheusReader, temp.File("metrics.txt")}, {}, read);
    const auto status = parser.Wait(60000);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Read(read) << "\n" << answer;
    std::map<std::string, double> samples;
    std::istringstream lines(Read(read));
    for (std::string name, value; lines >> name >> value;) samples[name] = std::stod(value);
    return samples;
  };
  const auto before = scrape();
  ASSERT_FALSE(before.empty()) << answer;
  EXPECT_NE(answer.find("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"), std::string::npos) << answer;
  EXPECT_EQ(before.at("olvek_connected"), 1);
  EXPECT_EQ(before.at("olvek_info{callsign=\"QA1BC-L\",version=\"" + std::string(kVersionText) + "\"}"), 1);
  for (const char* device : {"sound", "keying", "cat", "hid", "gpio"})
    EXPECT_EQ(before.at("olvek_device_losses_total{device=\"" + std::string(device) + "\"}"), 0) << device;

  // One transmission each way.
  test::TestStation station(server->Port(), "QA9XY", "TEST");
  ASSERT_NO_FATAL_FAILURE(RoomTalks(station));
  ASSERT_NO_FATAL_FAILURE(RadioTalks());

  std::map<std::string, double> after;
  ASSERT_TRUE(Eventually(
      [&] {
        after = scrape();
        return !after.empty() && after.at("olvek_transmitter_keyed") == 0 && after.at("olvek_squelch_open") == 0;
      },
      30000))
      << answer;
  EXPECT_EQ(after.at("olvek_room_packets_total{direction=\"in\"}") -
                before.at("olvek_room_packets_total{direction=\"in\"}"),
            40);
  // Forty packets of 120 ms kept the transmitter keyed while they played.
  EXPECT_GE(after.at("olvek_transmit_seconds_total") - before.at("olvek_transmit_seconds_total"), 4.0);
  const double sent = after.at("olvek_room_packets_total{direction=\"out\"}") -
                      before.at("olvek_room_packets_total{direction=\"out\"}");
  EXPECT_GT(sent, 0);
  EXPECT_NEAR(after.at("olvek_receive_seconds_total") - before.at("olvek_receive_seconds_total"), sent * 0.12, 0.0005);
  EXPECT_EQ(after.at("olvek_stations"), 2);
  EXPECT_EQ(after.at("olvek_reconnects_total"), 0);
  EXPECT_EQ(after.at("olvek_transmitter_disabled"), 0);

  ASSERT_NO_FATAL_FAILURE(StopGateway());
}

// A gigantic head or body is refused once the first bytes of it have come,
// without a password, and the gateway's memory hardly moves.
TEST_F(WebPageProcessTest, AHugeHeadOrBodyIsRefusedEarlyAndCostsNoMemory) {
  WriteConfig("[OLVEK_CLIENT]\nCALL=QA1BC-L\n[WEB]\nPort=" + std::to_string(webPort) + "\nPassword=s3cret\n");
  ChildProcess gateway(Args(), {}, temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  ASSERT_TRUE(LogSays("web page on")) << Read(log);
  ASSERT_NE(StatusAnswer().find("HTTP/1.1 401"), std::string::npos);
  const long before = PeakMemoryKb(gateway.Pid());

  constexpr size_t kFloodBytes = 256u << 20;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(webPort) + "\r\n";
  struct Case {
    const char* what;
    std::string prefix;
    const char* answer;
  };
  const Case cases[] = {
      {"head", "GET /api/status HTTP/1.1\r\n" + host + "X-Huge: ", "HTTP/1.1 431"},
      {"body", "POST /api/connect HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(kFloodBytes) + "\r\n\r\n",
       "HTTP/1.1 413"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FloodOutcome outcome = Flood(webPort, c.prefix, kFloodBytes);
    EXPECT_EQ(outcome.answer.rfind(c.answer, 0), 0u) << outcome.answer;
    // What the two kernels' buffers take before the refusal, and no more.
    EXPECT_LT(outcome.sent, 32u << 20);
    std::printf("%s: refused after %zu bytes\n", c.what, outcome.sent);
  }
  const long after = PeakMemoryKb(gateway.Pid());
  std::printf("peak memory %ld KiB before, %ld KiB after\n", before, after);
  EXPECT_LT(after - before, 8 * 1024) << "peak memory grew from " << before << " KiB to " << after << " KiB";
  ASSERT_NE(StatusAnswer().find("HTTP/1.1 401"), std::string::npos);

  gateway.Signal(SIGTERM);
  const auto status = gateway.Wait(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Read(temp.File("out.txt"));
}

// The README once showed "Port=8080 ; page": that is not a number, and the
// log says so, with the file, instead of calling it 0.
TEST_F(WebPageProcessTest, APortThatIsNotANumberIsToldAsSuch) {
  WriteConfig("[OLVEK_CLIENT]\nCALL=QA1BC-L\n[WEB]\nPort=8080 ; page\n");
  ChildProcess gateway(Args(), {}, temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  ASSERT_TRUE(LogSays("web page off: WEB Port=8080 ; page in " + config + " is not a number")) << Read(log);
  EXPECT_EQ(Read(log).find("Port is 0"), std::string::npos);
}

}  // namespace
}  // namespace olvek

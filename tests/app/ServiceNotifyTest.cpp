// The gateway under a service manager: readiness, watchdog pings and the
// stop notice arrive on the notification socket the manager names, and the
// log lines on the journal's stream carry their priorities.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace olvek {
namespace {

using Clock = std::chrono::steady_clock;

// The manager's end: a datagram socket bound to a path in the test's folder.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : m_Path(path) {
    m_Fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    m_Bound = m_Fd >= 0 && ::bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~NotifySocket() {
    if (m_Fd >= 0) ::close(m_Fd);
  }
  bool Bound() const { return m_Bound; }
  const std::string& Path() const { return m_Path; }

  // Every line of every message received until one holds `line`, or until
  // `deadlineMs` has passed; whether it came.
  bool WaitFor(const std::string& line, int deadlineMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (Clock::now() < deadline) {
      pollfd waiting{m_Fd, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (::poll(&waiting, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(m_Fd, buffer, sizeof buffer, 0);
      if (n <= 0) continue;
      std::string message(buffer, static_cast<size_t>(n));
      size_t start = 0;
      while (start <= message.size()) {
        const size_t end = std::min(message.find('\n', start), message.size());
        const std::string received = message.substr(start, end - start);
        if (!received.empty()) m_Received.push_back(received);
        if (received == line) return true;
        start = end + 1;
      }
    }
    return false;
  }
  int Count(const std::string& line) const {
    return static_cast<int>(std::count(m_Received.begin(), m_Received.end(), line));
  }

 private:
  std::string m_Path;
  int m_Fd = -1;
  bool m_Bound = false;
  std::vector<std::string> m_Received;
};

class ServiceNotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(config) << "[OLVEK_CLIENT]\nCALL=QA1BC-L\nRECO=yes\n";
    ASSERT_TRUE(manager.Bound()) << std::strerror(errno);
    // The gateway's output is the journal's stream, as systemd names it.
    std::ofstream{output};
    struct stat st {};
    ASSERT_EQ(::stat(output.c_str(), &st), 0);
    journalStream = "JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  // The gateway through a shell that puts its own pid (which the gateway
  // keeps, by exec) into WATCHDOG_PID when `watchdogForItself`, else names
  // the test's pid there: a watchdog meant for another process.
  test::ChildProcess Start(bool watchdogForItself) {
    const std::string pid = watchdogForItself ? "$$" : std::to_string(::getpid());
    return test::ChildProcess({"/bin/sh", "-c", "WATCHDOG_PID=" + pid + " exec \"$0\" \"$@\"", OLVEK_BINARY,
                               "--headless", "--config", config, "--tx-wav", temp.File("tx.wav"), "--bus", "none"},
                              {"NOTIFY_SOCKET=" + manager.Path(), "WATCHDOG_USEC=200000", journalStream}, output);
  }
  void StopCleanly(test::ChildProcess& gateway) {
    gateway.Signal(SIGTERM);
    EXPECT_TRUE(manager.WaitFor("STOPPING=1", 30000));
    const auto status = gateway.Wait(30000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }

  test::TempDir temp{"olvek-notify"};
  const std::string config = temp.File("olvek.ini");
  const std::string output = temp.File("out.txt");
  std::string journalStream;
  NotifySocket manager{temp.File("notify")};
};

TEST_F(ServiceNotifyTest, SaysReadyPingsTheWatchdogAndSaysStoppingOnSigterm) {
  test::ChildProcess gateway = Start(true);
  ASSERT_TRUE(gateway.Started());
  ASSERT_TRUE(manager.WaitFor("READY=1", 30000));
  // The first ping comes with readiness; more come from the main loop.
  ASSERT_TRUE(manager.WaitFor("WATCHDOG=1", 30000));
  ASSERT_TRUE(manager.WaitFor("WATCHDOG=1", 30000));
  ASSERT_TRUE(manager.WaitFor("WATCHDOG=1", 30000));
  StopCleanly(gateway);
  EXPECT_EQ(manager.Count("READY=1"), 1);

  // Every log line (time-stamped) with its priority; a setting that does
  // not read is a warning.
  std::ifstream in(output);
  bool starting = false, warned = false;
  for (std::string line; std::getline(in, line);) {
    EXPECT_FALSE(line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[4] == '-') << line;
    starting = starting || (line.rfind("<6>", 0) == 0 && line.find(" starting; settings in ") != std::string::npos);
    warned = warned || (line.rfind("<4>", 0) == 0 && line.find("RECO=yes") != std::string::npos);
  }
  EXPECT_TRUE(starting);
  EXPECT_TRUE(warned);
}

TEST_F(ServiceNotifyTest, AWatchdogMeantForAnotherProcessGetsNoPings) {
  test::ChildProcess gateway = Start(false);
  ASSERT_TRUE(gateway.Started());
  ASSERT_TRUE(manager.WaitFor("READY=1", 30000));
  // Several of the pings a 200 ms watchdog would have had.
  EXPECT_FALSE(manager.WaitFor("WATCHDOG=1", 600));
  StopCleanly(gateway);
  EXPECT_EQ(manager.Count("WATCHDOG=1"), 0);
}

}  // namespace
}  // namespace olvek

// The real classes losing their device: a pty whose other end closes and
// a new one behind the same name, and rigctld stopped and started again.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/Clock.h"
#include "core/FdOwner.h"
#include "rig/RecordedRigEvents.h"

namespace olvek {
namespace {

// Runs the event loop until `done`, for at most `seconds`.
bool EventuallyTrue(const std::function<bool()>& done, int seconds = 8) {
  for (int i = 0; i < seconds * 100; ++i) {
    QCoreApplication::processEvents();
    if (done()) return true;
    QThread::msleep(10);
  }
  return done();
}

// A pty's master end, with the slave's path; the slave is not held open
// here, so that the master's close hangs the port up.
struct Pty {
  FdOwner master;
  std::string slave;
  static Pty Open() {
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return {};
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return {FdOwner(master), name};
  }
  // Every byte that arrived so far.
  std::string Read() {
    std::string got;
    char buffer[64];
    for (ssize_t n; (n = ::read(master.Get(), buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    return got;
  }
};

// Repoints `link` to `target` in one step, as udev does with a by-id name.
void PointLink(const std::filesystem::path& link, const std::string& target) {
  const std::filesystem::path next = link.string() + ".new";
  std::filesystem::remove(next);
  std::filesystem::create_symlink(target, next);
  std::filesystem::rename(next, link);
}

TEST(RealDeviceLossTest, AnIlinkPtyThatHangsUpIsReopenedBehindItsName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::filesystem::path com = dir.filePath("com").toStdString();
  Pty first = Pty::Open();
  ASSERT_TRUE(first.master.Valid());
  PointLink(com, first.slave);
  test::RecordedRigEvents recorded;
  ManualClock clock;
  auto rig = recorded.Build({{"TYPE", "1"}, {"ILINK", "1"}, {"COM1", com.string()}}, clock);
  ASSERT_TRUE(recorded.errors.empty()) << recorded.details.front();
  rig->Key();
  EXPECT_TRUE(EventuallyTrue([&] { return first.Read().find('T') != std::string::npos; }));

  first.master.Reset();  // the adapter is pulled
  rig->Unkey();           // fails on the hung-up port, if its notifier has not told already
  ASSERT_TRUE(EventuallyTrue([&] { return !recorded.lost.empty(); })) << ::testing::PrintToString(recorded.log);
  EXPECT_EQ(recorded.lost[0].rfind("keying port: " + com.string() + ": ", 0), 0u) << recorded.lost[0];
  rig->Key();  // wanted again while away
  rig->ReopenLost();  // the old pty is gone for good
  EXPECT_TRUE(recorded.back.empty());

  Pty second = Pty::Open();
  ASSERT_TRUE(second.master.Valid());
  PointLink(com, second.slave);
  rig->ReopenLost();
  EXPECT_EQ(recorded.back, (std::vector<std::string>{"keying port"}));
  std::string got;
  EXPECT_TRUE(EventuallyTrue([&] {
    got += second.Read();
    return got.size() >= 2;
  }));
  EXPECT_EQ(got, "RT");  // unkeyed first, then the wanted key
  EXPECT_EQ(recorded.lost.size(), 1u);
  rig->Unkey();
  EXPECT_TRUE(EventuallyTrue([&] { return second.Read().find('R') != std::string::npos; }));
}

// A CM108 HID node stands in as a pty: the output reports arrive at the
// master, and the master's close makes the node's writes fail with EIO, as
// an unplugged card's do with ENODEV.
TEST(RealDeviceLossTest, AHidNodeThatVanishesIsFoundAgainBehindItsName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::filesystem::path node = dir.filePath("hidraw").toStdString();
  Pty first = Pty::Open();
  ASSERT_TRUE(first.master.Valid());
  PointLink(node, first.slave);
  test::RecordedRigEvents recorded;
  ManualClock clock;
  auto rig = recorded.Build({{"TYPE", "5"}, {"HIDDEVICE", node.string()}, {"HIDPTTPIN", "3"}}, clock);
  ASSERT_TRUE(recorded.errors.empty()) << recorded.details.front();
  const std::string keyed("\x00\x00\x04\x04\x00", 5), unkeyed("\x00\x00\x00\x04\x00", 5);
  std::string got;
  rig->Key();
  EXPECT_TRUE(EventuallyTrue([&] {
    got += first.Read();
    return got.size() >= 10;
  }));
  EXPECT_EQ(got, unkeyed + keyed);  // unkeyed at the start, then keyed

  first.master.Reset();  // the card is pulled
  rig->Unkey();
  ASSERT_TRUE(EventuallyTrue([&] { return !recorded.lost.empty(); })) << ::testing::PrintToString(recorded.log);
  EXPECT_EQ(recorded.lost[0].rfind("HID device: " + node.string() + ": ", 0), 0u) << recorded.lost[0];
  rig->Key();  // wanted again while away
  std::filesystem::remove(node);
  rig->ReopenLost();
  EXPECT_TRUE(recorded.back.empty());

  Pty second = Pty::Open();
  ASSERT_TRUE(second.master.Valid());
  PointLink(node, second.slave);
  rig->ReopenLost();
  EXPECT_EQ(recorded.back, (std::vector<std::string>{"HID device"}));
  got.clear();
  EXPECT_TRUE(EventuallyTrue([&] {
    got += second.Read();
    return got.size() >= 10;
  }));
  EXPECT_EQ(got, unkeyed + keyed);  // unkeyed first, then the wanted key
  EXPECT_EQ(recorded.lost.size(), 1u);
}

// A loopback port nobody listens on now.
int FreePort() {
  FdOwner fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0) return 0;
  ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// rigctld with the dummy rig on one port, stopped and started again there.
// Its questions go over one connection, kept while it runs: rigctld closes
// other connections (the gateway's) now and then when it gets hundreds of
// new ones a second.
class Rigctld {
 public:
  explicit Rigctld(int port) : m_Port(port) {}
  ~Rigctld() { Stop(); }
  bool Found() const { return !m_Program.isEmpty(); }
  bool Start() {
    m_Process.start(m_Program, {"-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", QString::number(m_Port)});
    return m_Process.waitForStarted(3000) && EventuallyTrue([this] { return Ask("t").has_value(); });
  }
  void Stop() {
    m_Query.Reset();
    if (m_Process.state() == QProcess::NotRunning) return;
    m_Process.kill();
    m_Process.waitForFinished(3000);
  }
  // Whether the dummy rig's PTT comes to `value` in good time.
  bool PttBecomes(const std::string& value) {
    return EventuallyTrue([&] {
      if (Ask("t") == value) return true;
      QThread::msleep(40);
      return false;
    });
  }

 private:
  // The first line of the answer to `command`; none when there was none.
  std::optional<std::string> Ask(const std::string& command) {
    if (!m_Query.Valid()) {
      m_Query = FdOwner(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(m_Port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(m_Query.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        m_Query.Reset();
        return std::nullopt;
      }
    }
    const std::string line = command + "\n";
    std::string answer;
    char c = 0;
    pollfd pfd{m_Query.Get(), POLLIN, 0};
    bool ended = false;
    if (::write(m_Query.Get(), line.data(), line.size()) == static_cast<ssize_t>(line.size()))
      while (::poll(&pfd, 1, 3000) > 0 && ::read(m_Query.Get(), &c, 1) == 1)
        if ((ended = c == '\n')) break;
        else answer += c;
    if (!ended) {
      m_Query.Reset();
      return std::nullopt;
    }
    return answer;
  }

  int m_Port;
  QString m_Program = QStandardPaths::findExecutable("rigctld");
  QProcess m_Process;
  FdOwner m_Query;
};

TEST(RealDeviceLossTest, ARigctldLinkThatGoesAwayComesBackAndKeysAgain) {
  const int port = FreePort();
  ASSERT_NE(port, 0);
  Rigctld rigctld(port);
  if (!rigctld.Found()) GTEST_SKIP() << "rigctld is not installed (scripts/setup installs it)";
  ASSERT_TRUE(rigctld.Start());
  test::RecordedRigEvents recorded;
  ManualClock clock;
  auto rig = recorded.Build(
      {{"TYPE", "7"}, {"CATMODEL", "2"}, {"CATDEVICE", "127.0.0.1:" + std::to_string(port)}, {"SQLLINE", "5"}}, clock);
  rig->Key();
  EXPECT_TRUE(rigctld.PttBecomes("1"));

  rigctld.Stop();
  rig->Unkey();  // the release finds the link gone
  ASSERT_TRUE(EventuallyTrue([&] { return !recorded.lost.empty(); })) << ::testing::PrintToString(recorded.log);
  EXPECT_EQ(recorded.lost[0].rfind("rig control link: Hamlib model 2 on 127.0.0.1:", 0), 0u) << recorded.lost[0];
  rig->Key();  // remembered for the return

  ASSERT_TRUE(rigctld.Start());
  EXPECT_TRUE(EventuallyTrue([&] { return !recorded.back.empty(); }));
  EXPECT_EQ(recorded.back, (std::vector<std::string>{"rig control link"}));
  EXPECT_TRUE(rigctld.PttBecomes("1"));
  EXPECT_EQ(recorded.lost.size(), 1u) << ::testing::PrintToString(recorded.lost);
  rig->Unkey();
  EXPECT_TRUE(rigctld.PttBecomes("0"));
}

// With no squelch to read, an idle link is still looked at: its loss is
// found, and the link reopened, before the next transmission needs it.
TEST(RealDeviceLossTest, AnIdleRigctldLinkIsFoundLostAndBackWithoutAKeying) {
  const int port = FreePort();
  ASSERT_NE(port, 0);
  Rigctld rigctld(port);
  if (!rigctld.Found()) GTEST_SKIP() << "rigctld is not installed (scripts/setup installs it)";
  ASSERT_TRUE(rigctld.Start());
  test::RecordedRigEvents recorded;
  ManualClock clock;
  auto rig = recorded.Build({{"TYPE", "7"}, {"CATMODEL", "2"}, {"CATDEVICE", "127.0.0.1:" + std::to_string(port)}},
                            clock);
  ASSERT_TRUE(recorded.errors.empty()) << recorded.details.front();
  // The link is up once a transmission has gone through it.
  rig->Key();
  ASSERT_TRUE(rigctld.PttBecomes("1"));
  rig->Unkey();
  ASSERT_TRUE(rigctld.PttBecomes("0"));
  // Time for the release's read-back, so that the link is idle when it goes.
  (void)EventuallyTrue([] { return false; }, 1);

  rigctld.Stop();
  ASSERT_TRUE(EventuallyTrue([&] { return !recorded.lost.empty(); })) << ::testing::PrintToString(recorded.log);
  for (const std::string& line : recorded.log)
    EXPECT_EQ(line.find("cannot"), std::string::npos) << "found by a keying, not while idle: " << line;
  ASSERT_TRUE(rigctld.Start());
  EXPECT_TRUE(EventuallyTrue([&] { return !recorded.back.empty(); }));
  rig->Key();
  EXPECT_TRUE(rigctld.PttBecomes("1"));
  EXPECT_EQ(recorded.lost.size(), 1u) << ::testing::PrintToString(recorded.lost);
  rig->Unkey();
  EXPECT_TRUE(rigctld.PttBecomes("0"));
}

}  // namespace
}  // namespace olvek

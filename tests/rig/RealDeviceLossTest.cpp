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
#include <map>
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

// A device that is a pty behind a stable name (as udev's by-id links are):
// pulled by closing the pty's master, which makes the device's calls fail
// with EIO, and plugged back as a new pty under the same name.
class PtyDeviceLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(Plug());
  }
  bool Plug() {
    pty = Pty::Open();
    if (!pty.master.Valid()) return false;
    PointLink(name, pty.slave);
    return true;
  }
  // What arrives at the device until `enough` says so.
  std::string ReadUntil(const std::function<bool(const std::string&)>& enough) {
    std::string got;
    (void)EventuallyTrue([&] {
      got += pty.Read();
      return enough(got);
    });
    return got;
  }
  // Pulls the device and wants the transmitter keyed while it is away: one
  // loss, with its name, and no return while the name points nowhere.
  void PullAndWantKeyed(Rig& rig, const std::string& kind) {
    pty.master.Reset();
    rig.Unkey();  // fails on the hung-up device, if nothing has told already
    ASSERT_TRUE(EventuallyTrue([&] { return !recorded.lost.empty(); })) << ::testing::PrintToString(recorded.log);
    EXPECT_EQ(recorded.lost[0].rfind(kind + ": " + name.string() + ": ", 0), 0u) << recorded.lost[0];
    rig.Key();
    std::filesystem::remove(name);
    rig.ReopenLost();
    EXPECT_TRUE(recorded.back.empty());
  }
  // A new pty behind the name, found by the next reopen.
  void PlugBack(Rig& rig, const std::string& kind) {
    ASSERT_TRUE(Plug());
    rig.ReopenLost();
    EXPECT_EQ(recorded.back, (std::vector<std::string>{kind}));
    EXPECT_EQ(recorded.lost.size(), 1u);
  }

  QTemporaryDir dir;
  const std::filesystem::path name = dir.filePath("device").toStdString();
  Pty pty;
  test::RecordedRigEvents recorded;
  ManualClock clock;
};

TEST_F(PtyDeviceLossTest, AnIlinkBoardThatHangsUpIsReopenedBehindItsName) {
  auto rig = recorded.Build({{"TYPE", "1"}, {"ILINK", "1"}, {"COM1", name.string()}}, clock);
  ASSERT_TRUE(recorded.errors.empty()) << recorded.details.front();
  rig->Key();
  EXPECT_NE(ReadUntil([](const std::string& got) { return got.find('T') != std::string::npos; }).find('T'),
            std::string::npos);

  ASSERT_NO_FATAL_FAILURE(PullAndWantKeyed(*rig, "keying port"));
  ASSERT_NO_FATAL_FAILURE(PlugBack(*rig, "keying port"));
  // Unkeyed first, then the wanted key.
  EXPECT_EQ(ReadUntil([](const std::string& got) { return got.size() >= 2; }), "RT");
  rig->Unkey();
  EXPECT_EQ(ReadUntil([](const std::string& got) { return !got.empty(); }), "R");
}

// A CM108 HID node as a pty: its output reports arrive at the master.
TEST_F(PtyDeviceLossTest, AHidNodeThatVanishesIsFoundAgainBehindItsName) {
  auto rig = recorded.Build({{"TYPE", "5"}, {"HIDDEVICE", name.string()}, {"HIDPTTPIN", "3"}}, clock);
  ASSERT_TRUE(recorded.errors.empty()) << recorded.details.front();
  const std::string keyed("\x00\x00\x04\x04\x00", 5), unkeyed("\x00\x00\x00\x04\x00", 5);
  const auto twoReports = [](const std::string& got) { return got.size() >= 10; };
  rig->Key();
  EXPECT_EQ(ReadUntil(twoReports), unkeyed + keyed);  // unkeyed at the start, then keyed

  ASSERT_NO_FATAL_FAILURE(PullAndWantKeyed(*rig, "HID device"));
  ASSERT_NO_FATAL_FAILURE(PlugBack(*rig, "HID device"));
  EXPECT_EQ(ReadUntil(twoReports), unkeyed + keyed);  // unkeyed first, then the wanted key
}

// A keying device that hangs up while nothing is keyed is found by the look
// the rig takes every 2 s, not by the next keying, and is opened again
// behind its name.
TEST_F(PtyDeviceLossTest, AKeyingDeviceThatHangsUpWhileIdleIsFoundWithoutAKeying) {
  const struct {
    const char* name;
    std::map<std::string, std::string> txCtrl;
    const char* kind;
  } cases[] = {
      {"iLink board", {{"TYPE", "1"}, {"ILINK", "1"}, {"COM1", name.string()}}, "keying port"},
      {"CM108 PTT", {{"TYPE", "5"}, {"HIDDEVICE", name.string()}}, "HID device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorded = {};
    ASSERT_TRUE(Plug());
    auto rig = recorded.Build(c.txCtrl, clock);
    ASSERT_TRUE(recorded.errors.empty()) << recorded.details.front();
    // The unkey of the start is done (on the port's thread, for the iLink board).
    ASSERT_TRUE(EventuallyTrue([&] { return recorded.faultsTold >= 1; }));
    const size_t logged = recorded.log.size();
    pty.master.Reset();
    ASSERT_TRUE(EventuallyTrue([&] { return !recorded.lost.empty(); })) << ::testing::PrintToString(recorded.log);
    EXPECT_EQ(recorded.lost[0].rfind(std::string(c.kind) + ": " + name.string() + ": ", 0), 0u) << recorded.lost[0];
    for (size_t i = logged; i < recorded.log.size(); ++i)
      EXPECT_EQ(recorded.log[i].find("cannot"), std::string::npos) << "found by a keying write: " << recorded.log[i];
    ASSERT_NO_FATAL_FAILURE(PlugBack(*rig, c.kind));
  }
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
      while (::poll(&pfd, 1, 3000) > 0 && ::read(m_Query.Get(), &c, 1) == 1) {
        if ((ended = c == '\n')) break;
        answer += c;
      }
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

// A rig keyed by CAT through rigctld, running on a free loopback port.
class RigctldLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(port, 0);
    if (!rigctld.Found()) GTEST_SKIP() << "rigctld is not installed (scripts/setup installs it)";
    ASSERT_TRUE(rigctld.Start());
  }
  std::unique_ptr<Rig> Build(int squelchLine) {
    return recorded.Build({{"TYPE", "7"},
                           {"CATMODEL", "2"},
                           {"CATDEVICE", "127.0.0.1:" + std::to_string(port)},
                           {"SQLLINE", std::to_string(squelchLine)}},
                          clock);
  }

  const int port = FreePort();
  Rigctld rigctld{port};
  test::RecordedRigEvents recorded;
  ManualClock clock;
};

TEST_F(RigctldLossTest, ALinkThatGoesAwayComesBackAndKeysAgain) {
  auto rig = Build(5);  // the squelch by DCD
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
TEST_F(RigctldLossTest, AnIdleLinkIsFoundLostAndBackWithoutAKeying) {
  auto rig = Build(0);  // no squelch to read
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

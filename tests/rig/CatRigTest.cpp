// CAT keying for real against Hamlib's dummy rig behind rigctld on loopback.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "rig/RecordedRigEvents.h"
#include "rig/Rig.h"
#include "support/EventLoop.h"
#include "support/Loopback.h"

namespace olvek {
namespace {

// rigctld with the dummy rig (PTT by CAT) on a free loopback port.
class Rigctld {
 public:
  Rigctld() {
    const int probe = test::ListenOnLoopback(1, m_Port);
    ::close(probe);
    m_Pid = ::fork();
    if (m_Pid == 0) {
      const std::string port = std::to_string(m_Port);
      ::execlp("rigctld", "rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", port.c_str(),
               static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Rigctld() {
    ::kill(m_Pid, SIGTERM);
    ::waitpid(m_Pid, nullptr, 0);
  }
  int Port() const { return m_Port; }
  // The dummy rig's PTT as rigctld reports it ("t"), or -1.
  int Ptt() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_Port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int value = -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::write(fd, "t\n", 2) == 2) {
      char reply[32] = {};
      if (::read(fd, reply, sizeof reply - 1) > 0) value = std::atoi(reply);
    }
    ::close(fd);
    return value;
  }

 private:
  int m_Port = 0;
  pid_t m_Pid = -1;
};

TEST(CatRigTest, KeysAndReleasesTheDummyRigThroughRigctld) {
  if (::system("command -v rigctld >/dev/null 2>&1") != 0) GTEST_SKIP() << "rigctld is not installed";
  Rigctld rigctld;
  ASSERT_TRUE(test::RunUntil([&] { return rigctld.Ptt() == 0; })) << "rigctld did not start";
  ManualClock clock;
  test::RecordedRigEvents recorded;
  Rig rig(recorded.Events(), clock);
  RigConfig config;
  config.method = static_cast<int>(KeyingMethod::Cat);
  config.cat = {2, "127.0.0.1:" + std::to_string(rigctld.Port()), 0, false};
  rig.Configure(config);
  rig.Key();
  EXPECT_TRUE(test::RunUntil([&] { return rigctld.Ptt() == 1; }));
  rig.Unkey();
  EXPECT_TRUE(test::RunUntil([&] { return rigctld.Ptt() == 0; }));
  rig.Key();
  EXPECT_TRUE(test::RunUntil([&] { return rigctld.Ptt() == 1; }));
  rig.Close();  // closing unkeys
  EXPECT_EQ(rigctld.Ptt(), 0);
  EXPECT_TRUE(recorded.errors.empty());
}

TEST(CatRigTest, ARigThatCannotBeReachedIsReported) {
  test::RefusingPort refusing;
  const int port = refusing.Port();
  ManualClock clock;
  test::RecordedRigEvents recorded;
  Rig rig(recorded.Events(), clock);
  RigConfig config;
  config.method = static_cast<int>(KeyingMethod::Cat);
  config.cat = {2, "127.0.0.1:" + std::to_string(port), 0, false};
  rig.Configure(config);
  ASSERT_TRUE(test::RunUntil([&] { return !recorded.errors.empty(); }));
  EXPECT_EQ(recorded.errors.front(), "Cannot Open CAT Port");
  rig.Key();  // does nothing, and does not crash
}

}  // namespace
}  // namespace olvek

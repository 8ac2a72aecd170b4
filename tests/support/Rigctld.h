// rigctld with Hamlib's dummy rig on a free loopback port, for the tests of
// CAT keying in the gateway and in olvek-tool.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/FdOwner.h"
#include "support/EventLoop.h"
#include "support/Loopback.h"

namespace olvek::test {

// A connected socket, or -1.
inline int ConnectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// rigctld with the dummy rig (PTT by CAT) on a free loopback port; `more`
// adds options (a DCD from a serial line: "-D", "SERIAL_CTS", "-d", DEVICE)
// and `environment` NAME=VALUE entries (a pty's modem-lines shim).
class Rigctld {
 public:
  explicit Rigctld(std::vector<std::string> more = {}, std::vector<std::string> environment = {}) {
    const int probe = test::ListenOnLoopback(1, m_Port);
    ::close(probe);
    std::vector<std::string> args = {"rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", std::to_string(m_Port)};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    m_Pid = ::fork();
    if (m_Pid == 0) {
      for (auto& entry : environment) ::putenv(entry.data());
      ::execvp("rigctld", argv.data());
      _exit(127);
    }
  }
  ~Rigctld() {
    m_Query.Reset();
    ::kill(m_Pid, SIGTERM);
    ::waitpid(m_Pid, nullptr, 0);
  }
  int Port() const { return m_Port; }
  // Whether the dummy rig's PTT comes to `value` in good time.
  bool PttBecomes(int value) {
    return test::RunUntil([&] {
      if (Ptt() == value) return true;
      ::usleep(20000);
      return false;
    });
  }
  // Sets the dummy rig's PTT as another program would.
  bool SetPtt(int value) {
    const std::string reply = Ask("T " + std::to_string(value));
    return reply == "RPRT 0" && PttBecomes(value);
  }
  // The dummy rig's PTT as rigctld reports it ("t"), or -1. The questions go
  // over one connection: with a new connection for each, hundreds a second,
  // rigctld 4.5 now and then closed the gateway's connection unanswered
  // under load.
  int Ptt() {
    const std::string reply = Ask("t");
    return reply.empty() ? -1 : std::atoi(reply.c_str());
  }

 private:
  // One line of rigctld's answer to `command`; empty when there was none.
  std::string Ask(const std::string& command) {
    if (!m_Query.Valid()) {
      m_Query = FdOwner(ConnectToLoopback(m_Port));
      const timeval timeout{5, 0};
      if (m_Query.Valid()) ::setsockopt(m_Query.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    const std::string line = command + "\n";
    if (!m_Query.Valid() ||
        ::send(m_Query.Get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
      m_Query.Reset();
      return {};
    }
    std::string reply;
    char c = 0;
    while (::read(m_Query.Get(), &c, 1) == 1 && c != '\n') reply += c;
    if (c != '\n' || reply.empty()) {
      m_Query.Reset();
      return {};
    }
    return reply;
  }

  int m_Port = 0;
  pid_t m_Pid = -1;
  FdOwner m_Query;
};

inline bool HaveRigctld() { return ::system("command -v rigctld >/dev/null 2>&1") == 0; }

}  // namespace olvek::test

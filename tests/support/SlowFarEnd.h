// The far end of a pty that is slow to take what a program writes to the
// slave: it holds the output off (as a handshake line would) for `heldMs`
// at a time and lets it through for a moment between, or for good when
// `heldMs` is below 0; what comes through is read away and kept.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace olvek::test {

class SlowFarEnd {
 public:
  SlowFarEnd(const std::string& slavePath, int master, int heldMs)
      : m_Slave(::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)), m_Master(master), m_HeldMs(heldMs) {
    ::tcflow(m_Slave, TCOOFF);
    m_Thread = std::thread([this] { Run(); });
  }
  ~SlowFarEnd() {
    m_Stop = true;
    m_Thread.join();
    ::tcflow(m_Slave, TCOON);
    ::close(m_Slave);
  }
  SlowFarEnd(const SlowFarEnd&) = delete;
  SlowFarEnd& operator=(const SlowFarEnd&) = delete;

  // Everything that came through so far.
  std::string Received() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Received;
  }

 private:
  void Run() {
    while (!m_Stop) {
      ReadFor(m_HeldMs < 0 ? 50 : m_HeldMs);
      if (m_HeldMs < 0) continue;
      ::tcflow(m_Slave, TCOON);
      ReadFor(50);
      ::tcflow(m_Slave, TCOOFF);
    }
  }
  void ReadFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pollfd pfd{m_Master, POLLIN, 0};
    while (!m_Stop && std::chrono::steady_clock::now() < end) {
      if (::poll(&pfd, 1, 5) <= 0 || !(pfd.revents & POLLIN)) continue;
      char bytes[64];
      const ssize_t n = ::read(m_Master, bytes, sizeof bytes);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Received.append(bytes, static_cast<size_t>(n));
    }
  }

  int m_Slave;
  int m_Master;
  int m_HeldMs;
  std::atomic<bool> m_Stop{false};
  std::mutex m_Lock;
  std::string m_Received;
  std::thread m_Thread;
};

}  // namespace olvek::test

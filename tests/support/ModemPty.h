// A pseudo-terminal that behaves like a UART with modem lines, through the
// modemlines shim (tests/support/modemlines.c): RTS and DTR that a program
// sets land in a state file, CTS and DSR written there are what it reads,
// and a close with HUPCL set drops RTS and DTR as a real UART's last close
// does. The slave starts with a UART's termios (HUPCL set) and is held
// open, so its termios can be read after the program has ended.
//
// A child process gets the shim through ChildEnvironment(); a test binary
// started with LD_PRELOAD set to the shim points it at this pty with
// ActivateInProcess().
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace olvek::test {

#ifdef OLVEK_MODEMLINES_SHIM
inline constexpr const char* kModemLinesShim = OLVEK_MODEMLINES_SHIM;
#endif

class ModemPty {
 public:
  explicit ModemPty(const std::filesystem::path& folder) : m_State((folder / "modemlines.state").string()) {
    m_Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(m_Master);
    ::unlockpt(m_Master);
    m_SlavePath = ::ptsname(m_Master);
    m_Slave = ::open(m_SlavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    ::tcgetattr(m_Slave, &tio);
    ::cfmakeraw(&tio);
    tio.c_cflag |= HUPCL | CLOCAL | CREAD;
    ::cfsetspeed(&tio, B9600);
    ::tcsetattr(m_Slave, TCSANOW, &tio);
    WriteBits(0);
  }
  ~ModemPty() {
    ::close(m_Slave);
    ::close(m_Master);
  }
  ModemPty(const ModemPty&) = delete;
  ModemPty& operator=(const ModemPty&) = delete;

  const std::string& SlavePath() const { return m_SlavePath; }
  const std::string& StatePath() const { return m_State; }
  // What the program writes arrives here.
  int Master() const { return m_Master; }

  // The TIOCM_* bits as the shim keeps them.
  int Bits() const {
    const int fd = ::open(m_State.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ::flock(fd, LOCK_SH);
    char buf[32] = {0};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return n > 0 ? std::atoi(buf) : 0;
  }
  bool Rts() const { return (Bits() & TIOCM_RTS) != 0; }
  bool Dtr() const { return (Bits() & TIOCM_DTR) != 0; }

  // Sets an input line (TIOCM_CTS, TIOCM_DSR, ...) as the radio would.
  void SetInput(int bit, bool on) {
    const int fd = ::open(m_State.c_str(), O_RDWR | O_CLOEXEC);
    ::flock(fd, LOCK_EX);
    char buf[32] = {0};
    (void)!::pread(fd, buf, sizeof buf - 1, 0);
    int bits = std::atoi(buf);
    bits = on ? (bits | bit) : (bits & ~bit);
    const int len = std::snprintf(buf, sizeof buf, "%d\n", bits);
    (void)!::ftruncate(fd, 0);
    (void)!::pwrite(fd, buf, static_cast<size_t>(len), 0);
    ::flock(fd, LOCK_UN);
    ::close(fd);
  }

  // Whether the slave's termios has HUPCL (drop the lines at the last close).
  bool HangUpOnClose() const {
    termios tio{};
    ::tcgetattr(m_Slave, &tio);
    return (tio.c_cflag & HUPCL) != 0;
  }

#ifdef OLVEK_MODEMLINES_SHIM
  // NAME=VALUE entries that give a child process the shim on this pty.
  std::vector<std::string> ChildEnvironment() const {
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    // The shim is preloaded ahead of the sanitizer runtime.
    asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
    return {std::string("LD_PRELOAD=") + kModemLinesShim, "MODEMLINES_DEV=" + m_SlavePath,
            "MODEMLINES_STATE=" + m_State, "ASAN_OPTIONS=" + asan};
  }
#endif
  // Points a shim already preloaded into this process at this pty.
  void ActivateInProcess() const {
    ::setenv("MODEMLINES_DEV", m_SlavePath.c_str(), 1);
    ::setenv("MODEMLINES_STATE", m_State.c_str(), 1);
  }

 private:
  void WriteBits(int bits) {
    const int fd = ::open(m_State.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    char buf[32];
    const int len = std::snprintf(buf, sizeof buf, "%d\n", bits);
    (void)!::write(fd, buf, static_cast<size_t>(len));
    ::close(fd);
  }

  std::string m_State;
  std::string m_SlavePath;
  int m_Master = -1;
  int m_Slave = -1;
};

}  // namespace olvek::test

// A D-Bus daemon of the test's own, so that a test never touches the bus
// of the desktop or the system it runs on. Its address goes to the
// programs the test starts as DBUS_SESSION_BUS_ADDRESS.
#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace olvek::test {

class PrivateBus {
 public:
  PrivateBus() : m_Dir("olvek-bus") {
    const std::string out = m_Dir.File("address");
    m_Daemon = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address"},
        std::vector<std::string>{}, out);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_Address.empty() && m_Daemon->Running() && std::chrono::steady_clock::now() < end) {
      // The address is whole once its line has ended.
      std::ifstream in(out);
      std::stringstream text;
      text << in.rdbuf();
      const std::string printed = text.str();
      const size_t end = printed.find('\n');
      if (printed.rfind("unix:", 0) == 0 && end != std::string::npos) m_Address = printed.substr(0, end);
      if (m_Address.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Empty when the daemon did not start.
  const std::string& Address() const { return m_Address; }
  std::string Environment() const { return "DBUS_SESSION_BUS_ADDRESS=" + m_Address; }

 private:
  TempDir m_Dir;
  std::unique_ptr<ChildProcess> m_Daemon;
  std::string m_Address;
};

}  // namespace olvek::test

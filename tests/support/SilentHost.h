// A loopback address and port where a TCP connect neither succeeds nor
// fails: a listener whose accept queue is full and never served, so the
// kernel drops further handshakes and the connecting side waits.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "support/Loopback.h"

namespace olvek::test {

class SilentHost {
 public:
  SilentHost() {
    m_Listener = ListenOnLoopback(0, m_Port);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_Port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Fill the accept queue; these connections are never accepted.
    for (int i = 0; i < 4; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      m_Fillers.push_back(fd);
    }
    ::usleep(100 * 1000);
  }
  ~SilentHost() {
    for (int fd : m_Fillers) ::close(fd);
    ::close(m_Listener);
  }
  int Port() const { return m_Port; }

 private:
  int m_Listener = -1;
  int m_Port = 0;
  std::vector<int> m_Fillers;
};

}  // namespace olvek::test

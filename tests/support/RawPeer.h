// The server end of one connection, driven by the test message by message:
// it accepts the gateway, writes what the test says and records what comes.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "protocol/Msg.h"
#include "support/Loopback.h"
#include "support/MessageRecorder.h"

namespace olvek::test {

class RawPeer {
 public:
  RawPeer() { m_Listener = ListenOnLoopback(1, m_Port); }
  ~RawPeer() {
    m_Stop.Raise();
    if (m_Fd >= 0) ::shutdown(m_Fd, SHUT_RDWR);
    m_Recorder.Join();
    if (m_Fd >= 0) ::close(m_Fd);
    ::close(m_Listener);
  }
  int Port() const { return m_Port; }

  // Takes the gateway's connection (it is already in the backlog once the
  // gateway's Connect has returned) and records what it sends from then on.
  void Accept(bool record = true) {
    m_Fd = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int one = 1;
    ::setsockopt(m_Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(m_Fd, F_SETFL, ::fcntl(m_Fd, F_GETFL) | O_NONBLOCK);
    if (record) m_Recorder.Start(m_Fd, m_Stop);
  }
  // A message the test scripted that cannot go out fails the test.
  void Write(const Msg& msg) {
    if (const Status sent = SendMessage(m_Fd, msg, &m_Stop); !sent)
      throw std::runtime_error("the peer's write failed: " + sent.Reason());
  }
  void WriteRaw(const void* data, size_t n) { ::send(m_Fd, data, n, MSG_NOSIGNAL); }
  int Fd() const { return m_Fd; }

  size_t Count(uint8_t command) const { return m_Recorder.Count(command); }

 private:
  int m_Listener = -1;
  int m_Fd = -1;
  int m_Port = 0;
  StopFlag m_Stop;
  MessageRecorder m_Recorder;
};

}  // namespace olvek::test

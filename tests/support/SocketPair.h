// Connected socket pairs for driving the wire code in tests.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/Msg.h"

namespace olvek::test {

inline void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Two connected stream sockets: `near` is the code's side (non-blocking, as
// the session's socket is), `far` plays the server.
class SocketPair {
 public:
  // tcp=true gives a real loopback TCP connection with Nagle off, so every
  // send of the far side leaves as its own segment.
  explicit SocketPair(bool tcp = false) {
    if (tcp)
      ConnectTcp();
    else if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_Fds) != 0)
      throw std::runtime_error("socketpair failed");
    SetNonBlocking(m_Fds[0]);
  }
  ~SocketPair() {
    CloseNear();
    CloseFar();
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  int Near() const { return m_Fds[0]; }
  int Far() const { return m_Fds[1]; }
  void CloseNear() { Close(m_Fds[0]); }
  void CloseFar() { Close(m_Fds[1]); }

  // The far side sends raw bytes.
  void Feed(const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      const ssize_t n = ::send(m_Fds[1], bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("feed failed");
      off += static_cast<size_t>(n);
    }
  }

  // Everything the near side has written so far, as the far side receives it.
  std::string Drain() {
    std::string out;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::recv(m_Fds[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

  // What one message's Write puts on the wire.
  std::string Written(const Msg& msg) {
    if (const Status sent = SendMessage(Near(), msg, nullptr); !sent)
      throw std::runtime_error("write failed: " + sent.Reason());
    return Drain();
  }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  void ConnectTcp() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("listen failed");
    m_Fds[0] = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(m_Fds[0], reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("connect failed");
    m_Fds[1] = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    const int one = 1;
    ::setsockopt(m_Fds[1], IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(m_Fds[0], IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }

  int m_Fds[2] = {-1, -1};
};

// "0A FA 00" -> bytes. Spaces and commas are ignored.
inline std::string Hex(const std::string& text) {
  std::string out;
  int nibbles = 0;
  unsigned value = 0;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    value = value << 4 | static_cast<unsigned>(v);
    if (++nibbles == 2) {
      out.push_back(static_cast<char>(value));
      nibbles = 0;
      value = 0;
    }
  }
  if (nibbles != 0) throw std::runtime_error("odd hex");
  return out;
}

inline std::string ToHex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace olvek::test

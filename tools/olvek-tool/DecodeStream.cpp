#include "olvek-tool/DecodeStream.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "protocol/Msg.h"

namespace olvek::tool {
namespace {

// No reader error code is negative one: it stands for "the reader set none".
constexpr int kNoCode = -1;

// Copies the input into the write end of the socket pair, then closes it so
// the reader sees the end of the stream as a server closing the connection.
void Pump(int inputFd, int sock) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(inputFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ssize_t off = 0;
    while (off < n) {
      const ssize_t w = ::send(sock, buffer + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ::close(sock);
        return;
      }
      off += w;
    }
  }
  ::close(sock);
}

// True when another message starts; false when the stream ended here.
bool MoreInput(int sock) {
  for (;;) {
    char b;
    const ssize_t n = ::recv(sock, &b, 1, MSG_PEEK);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      pollfd pfd{sock, POLLIN, 0};
      ::poll(&pfd, 1, -1);
      continue;
    }
    return true;  // let the reader report the socket error
  }
}

}  // namespace

int DecodeStream(int inputFd, std::ostream& out) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
    out << "error " << errno << "\n";
    return 1;
  }
  const int readEnd = pair[0];
  ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
  std::thread pump(Pump, inputFd, pair[1]);

  StopFlag stop{0};
  int status = 0;
  while (MoreInput(readEnd)) {
    int error = kNoCode;
    auto msg = ReadMessage(readEnd, stop, error);
    if (!msg) {
      if (error == kNoCode)
        out << "error refused\n";
      else
        out << "error " << error << "\n";
      status = 1;
      break;
    }
    out << msg->Describe() << "\n";
  }
  if (status == 0) out << "end\n";
  ::close(readEnd);  // unblocks the pump if the reader stopped early
  pump.join();
  out.flush();
  return status;
}

}  // namespace olvek::tool

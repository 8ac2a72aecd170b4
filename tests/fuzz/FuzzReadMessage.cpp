// Feeds arbitrary bytes to the reader as a server's stream: it must end
// cleanly on anything, never crash, leak or allocate from a hostile length.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "protocol/Msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  // Inputs stay well below the socket buffer (-max_len), so one write holds all.
  if (size > 0 && ::send(fds[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
  }
  ::close(fds[1]);
  olvek::StopFlag stop{0};
  int error = -1;
  while (auto msg = olvek::ReadMessage(fds[0], stop, error)) {
    (void)msg->Describe();
  }
  ::close(fds[0]);
  return 0;
}

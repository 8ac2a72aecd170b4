#include "protocol/Transport.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include "protocol/Trace.h"

namespace olvek {
namespace {

// Waits until the socket is readable or writable, or kPollMillis pass, so a
// partial transfer resumes as soon as the bytes are there.
void WaitFor(int sock, short events) {
  pollfd pfd{sock, events, 0};
  ::poll(&pfd, 1, kPollMillis);
}

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

}  // namespace

bool ReceiveExact(int sock, const StopFlag& stop, void* buffer, size_t count, int& error) {
  if (stop.load(std::memory_order_relaxed) != 0) return false;
  auto* out = static_cast<unsigned char*>(buffer);
  size_t received = 0;
  while (received < count) {
    const ssize_t n = ::recv(sock, out + received, count - received, 0);
    if (n > 0) {
      received += static_cast<size_t>(n);
    } else if (n == 0) {
      error = kErrPeerClosed;
      return false;
    } else if (WouldBlock(errno)) {
      WaitFor(sock, POLLIN);
    } else {
      error = errno;
      return false;
    }
    if (stop.load(std::memory_order_relaxed) != 0) break;
  }
  if (received == count) return true;
  error = kErrStopped;
  return false;
}

bool SendAll(int sock, const StopFlag& stop, const void* buffer, size_t count) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  size_t sent = 0;
  while (sent < count) {
    const ssize_t n = ::send(sock, in + sent, count - sent, MSG_NOSIGNAL);
    if (n < 0) {
      const int err = errno;
      if (WouldBlock(err)) {
        WaitFor(sock, POLLOUT);
      } else {
        OLVEK_TRACE("********** Send error ******** %d, %d\n", static_cast<int>(n), err);
        return false;
      }
    } else {
      sent += static_cast<size_t>(n);
    }
    if (stop.load(std::memory_order_relaxed) != 0) break;
  }
  return true;
}

bool ReceiveU8(int sock, const StopFlag& stop, uint8_t& value, int& error) {
  return ReceiveExact(sock, stop, &value, 1, error);
}

bool ReceiveU32(int sock, const StopFlag& stop, uint32_t& value, int& error) {
  unsigned char b[4];
  if (!ReceiveExact(sock, stop, b, 4, error)) return false;
  value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return true;
}

bool ReceiveI32(int sock, const StopFlag& stop, int32_t& value, int& error) {
  uint32_t raw = 0;
  if (!ReceiveU32(sock, stop, raw, error)) return false;
  value = static_cast<int32_t>(raw);
  return true;
}

bool SendU8(int sock, const StopFlag& stop, uint8_t value) {
  return SendAll(sock, stop, &value, 1);
}

bool SendU16(int sock, const StopFlag& stop, uint16_t value) {
  const unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
  return SendAll(sock, stop, b, 2);
}

bool SendU32(int sock, const StopFlag& stop, uint32_t value) {
  const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16),
                              static_cast<unsigned char>(value >> 24)};
  return SendAll(sock, stop, b, 4);
}

bool SendI32(int sock, const StopFlag& stop, int32_t value) {
  return SendU32(sock, stop, static_cast<uint32_t>(value));
}

std::string StringPrefix(uint32_t length) {
  std::string prefix;
  auto put16 = [&](uint32_t v) {
    prefix.push_back(static_cast<char>(v & 0xFF));
    prefix.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  if (length < 0xFF) {
    prefix.push_back(static_cast<char>(length));
  } else if (length < 0xFFFE) {
    prefix.push_back(static_cast<char>(0xFF));
    put16(length);
  } else {
    prefix.push_back(static_cast<char>(0xFF));
    put16(0xFFFF);
    put16(length & 0xFFFF);
    put16(length >> 16);
  }
  return prefix;
}

bool SendString(int sock, const StopFlag& stop, std::string_view text) {
  const auto length = static_cast<uint32_t>(text.size());
  if (length < 0xFF) {
    if (!SendU8(sock, stop, static_cast<uint8_t>(length))) return false;
  } else if (length < 0xFFFE) {
    if (!SendU8(sock, stop, 0xFF) || !SendU16(sock, stop, static_cast<uint16_t>(length))) return false;
  } else {
    if (!SendU8(sock, stop, 0xFF) || !SendU16(sock, stop, 0xFFFF) || !SendU32(sock, stop, length))
      return false;
  }
  return length == 0 || SendAll(sock, stop, text.data(), length);
}

bool ReceiveString(int sock, const StopFlag& stop, std::string& text, int& error) {
  uint8_t first = 0;
  if (!ReceiveU8(sock, stop, first, error)) return false;
  uint32_t length = first;
  if (first == 0xFF) {
    unsigned char b[2];
    if (!ReceiveExact(sock, stop, b, 2, error)) return false;
    length = uint32_t{b[0]} | uint32_t{b[1]} << 8;
    if (length == 0xFFFF && !ReceiveU32(sock, stop, length, error)) return false;
  }
  text.clear();
  if (length == 0) return true;
  if (length > kMaxTextLength) {
    error = kErrTextTooLong;
    return false;
  }
  // Grow with the bytes that actually arrive, never from the length alone.
  constexpr size_t kChunk = 64 * 1024;
  size_t have = 0;
  while (have < length) {
    const size_t step = std::min<size_t>(kChunk, length - have);
    text.resize(have + step);
    if (!ReceiveExact(sock, stop, text.data() + have, step, error)) {
      text.clear();
      return false;
    }
    have += step;
  }
  return true;
}

}  // namespace olvek

#include "protocol/Transport.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

#include "core/Trace.h"

namespace olvek {
namespace {

bool Retry(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

enum class Wait { Ready, Stopped, TimedOut };

// Waits until the socket is ready, the stop flag is raised or `timeoutMs`
// pass (-1: no limit).
Wait WaitReady(int sock, short events, const StopFlag* stop, int timeoutMs) {
  if (stop && stop->IsRaised()) return Wait::Stopped;
  pollfd fds[2] = {{sock, events, 0}, {stop ? stop->WakeFd() : -1, POLLIN, 0}};
  const nfds_t count = (stop && stop->WakeFd() >= 0) ? 2 : 1;
  // Without a wake descriptor the flag is looked at every 10 ms.
  const bool pollFlag = stop && count == 1;
  const int n = ::poll(fds, count, pollFlag ? (timeoutMs < 0 ? 10 : std::min(timeoutMs, 10)) : timeoutMs);
  if (stop && stop->IsRaised()) return Wait::Stopped;
  if (n == 0 && !pollFlag) return Wait::TimedOut;
  return Wait::Ready;
}

}  // namespace

bool MemorySource::ReadBytes(void* buffer, size_t count, int& error) {
  if (Remaining() < count) {
    m_Position = m_Bytes.size();
    error = kErrPeerClosed;
    return false;
  }
  if (count > 0) std::memcpy(buffer, m_Bytes.data() + m_Position, count);
  m_Position += count;
  return true;
}

bool SocketSource::ReadBytes(void* buffer, size_t count, int& error) {
  auto* out = static_cast<unsigned char*>(buffer);
  if (m_Stop && m_Stop->IsRaised()) {
    error = kErrStopped;
    return false;
  }
  while (count > 0) {
    if (m_Begin == m_End) {
      const ssize_t n = ::recv(m_Sock, m_Buffer.get(), kBufferBytes, 0);
      if (n > 0) {
        m_Begin = 0;
        m_End = static_cast<size_t>(n);
      } else if (n == 0) {
        error = kErrPeerClosed;
        return false;
      } else if (!Retry(errno)) {
        error = errno;
        return false;
      } else if (const Wait wait = WaitReady(m_Sock, POLLIN, m_Stop, m_QuietLimitMs); wait != Wait::Ready) {
        error = wait == Wait::Stopped ? kErrStopped : ETIMEDOUT;
        return false;
      }
      continue;
    }
    const size_t step = std::min(count, m_End - m_Begin);
    std::memcpy(out, m_Buffer.get() + m_Begin, step);
    m_Begin += step;
    out += step;
    count -= step;
  }
  return true;
}

bool SendAll(int sock, const void* buffer, size_t count, const StopFlag* stop) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  size_t sent = 0;
  while (sent < count) {
    const ssize_t n = ::send(sock, in + sent, count - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
    } else if (!Retry(errno)) {
      OLVEK_TRACE("********** Send error ******** %d, %d\n", static_cast<int>(n), errno);
      return false;
    } else if (WaitReady(sock, POLLOUT, stop, stop ? -1 : 1000) != Wait::Ready) {
      return false;
    }
  }
  return true;
}

bool ReceiveExact(ByteSource& in, void* buffer, size_t count, int& error) { return in.Read(buffer, count, error); }

bool ReceiveU8(ByteSource& in, uint8_t& value, int& error) { return in.Read(&value, 1, error); }

bool ReceiveU32(ByteSource& in, uint32_t& value, int& error) {
  unsigned char b[4];
  if (!in.Read(b, 4, error)) return false;
  value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return true;
}

bool ReceiveI32(ByteSource& in, int32_t& value, int& error) {
  uint32_t raw = 0;
  if (!ReceiveU32(in, raw, error)) return false;
  value = static_cast<int32_t>(raw);
  return true;
}

bool SendBytes(ByteSink& out, const void* data, size_t count) {
  out.Append(data, count);
  return true;
}

bool SendU8(ByteSink& out, uint8_t value) { return SendBytes(out, &value, 1); }

bool SendU16(ByteSink& out, uint16_t value) {
  const unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
  return SendBytes(out, b, 2);
}

bool SendU32(ByteSink& out, uint32_t value) {
  const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16),
                              static_cast<unsigned char>(value >> 24)};
  return SendBytes(out, b, 4);
}

bool SendI32(ByteSink& out, int32_t value) { return SendU32(out, static_cast<uint32_t>(value)); }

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

bool SendString(ByteSink& out, std::string_view text) {
  if (text.size() > kMaxTextLength) return false;
  const std::string prefix = StringPrefix(static_cast<uint32_t>(text.size()));
  out.Append(prefix.data(), prefix.size());
  out.Append(text.data(), text.size());
  return true;
}

bool ReceiveString(ByteSource& in, std::string& text, int& error) {
  uint8_t first = 0;
  if (!ReceiveU8(in, first, error)) return false;
  uint32_t length = first;
  if (first == 0xFF) {
    unsigned char b[2];
    if (!in.Read(b, 2, error)) return false;
    length = uint32_t{b[0]} | uint32_t{b[1]} << 8;
    if (length == 0xFFFF && !ReceiveU32(in, length, error)) return false;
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
    if (!in.Read(text.data() + have, step, error)) {
      text.clear();
      return false;
    }
    have += step;
  }
  return true;
}

}  // namespace olvek

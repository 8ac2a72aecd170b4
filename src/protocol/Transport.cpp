/*
 * Reads from memory or a socket through ByteSource, writes into a ByteSink, and sends a whole
 * buffer to a socket. Numbers travel little-endian. Texts travel with a prefix of 1, 3 or 7 bytes.
 * Socket reads and sends retry on EAGAIN or EINTR, waiting with poll for readiness, a raised stop
 * flag, or a time limit.
 */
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
  // The stop flag's wake descriptor, when it has one, is polled alongside the socket, so raising
  // the flag ends the wait at once.
  pollfd fds[2] = {{sock, events, 0}, {stop ? stop->WakeFd() : -1, POLLIN, 0}};
  const nfds_t count = (stop && stop->WakeFd() >= 0) ? 2 : 1;
  // Without a wake descriptor the flag is looked at every 10 ms.
  const bool pollFlag = stop && count == 1;
  // Example: with a stop flag but no wake descriptor and a 1000 ms limit, poll waits 10 ms. A
  // quiet poll then counts as Ready, and the caller tries again and checks the flag again.
  const int n = ::poll(fds, count, pollFlag ? (timeoutMs < 0 ? 10 : std::min(timeoutMs, 10)) : timeoutMs);
  if (stop && stop->IsRaised()) return Wait::Stopped;
  if (n == 0 && !pollFlag) return Wait::TimedOut;
  return Wait::Ready;
}

// The failures are made apart from the paths that read, which stay short.
[[gnu::cold]] Status Stopped() { return Status::Failed("stopped", kErrStopped); }
[[gnu::cold]] Status Ended(const char* what) { return Status::Failed(what, kErrPeerClosed); }

}  // namespace

Status ByteSource::MessageTooLong() {
  return Status::Failed(StrFormat("a message longer than %zu bytes", kMaxMessageBytes), kErrMessageTooLong);
}

Status ByteSource::ListTooLong() {
  return Status::Failed(StrFormat("a message with more than %zu list entries", kMaxListEntries), kErrListTooLong);
}

Status ByteSource::ReadOnward(unsigned char* out, size_t count) {
  for (;;) {
    // Takes the bytes at hand first, then refills until count is met. A failed refill leaves out
    // partly filled.
    const size_t step = std::min(count, AtHand());
    if (step > 0) std::memcpy(out, m_Next, step);
    m_Next += step;
    out += step;
    count -= step;
    if (count == 0) return {};
    if (Status more = Refill(); !more) return more;
  }
}

// A memory source has nothing beyond its bytes, so running short means the input ended.
Status MemorySource::Refill() { return Ended("the input ended"); }

Status SocketSource::Refill() {
  for (;;) {
    // Checked before every recv, so a raised flag stops even a busy stream.
    if (m_Stop && m_Stop->IsRaised()) return Stopped();
    const ssize_t n = ::recv(m_Sock, m_Buffer.get(), kBufferBytes, 0);
    if (n > 0) {
      SetAtHand(m_Buffer.get(), m_Buffer.get() + n);
      return {};
    }
    // recv returning 0 means the peer closed the stream in order. This is reported as
    // kErrPeerClosed, not as an errno.
    if (n == 0) return Ended("the peer closed the connection");
    if (!Retry(errno)) return Error::FromErrno("recv");
    // Waits for data up to m_QuietLimitMs. A timeout is reported with ETIMEDOUT.
    if (const Wait wait = WaitReady(m_Sock, POLLIN, m_Stop, m_QuietLimitMs); wait != Wait::Ready) {
      if (wait == Wait::Stopped) return Stopped();
      return Status::Failed(StrFormat("nothing received for %d ms", m_QuietLimitMs), ETIMEDOUT);
    }
  }
}

Status SendAll(int sock, const void* buffer, size_t count, const StopFlag* stop) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  size_t sent = 0;
  while (sent < count) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE signal.
    const ssize_t n = ::send(sock, in + sent, count - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
    } else if (!Retry(errno)) {
      Error failure = Error::FromErrno("send");
      OLVEK_TRACE("********** Send error ******** %d, %d\n", static_cast<int>(n), failure.code);
      return failure;
    } else if (const Wait wait = WaitReady(sock, POLLOUT, stop, stop ? -1 : 1000); wait != Wait::Ready) {
      if (wait == Wait::Stopped) return Stopped();
      return Status::Failed("no room to send for a second", ETIMEDOUT);
    }
  }
  return {};
}

void SendBytes(ByteSink& out, const void* data, size_t count) { out.Append(data, count); }

void SendU8(ByteSink& out, uint8_t value) { SendBytes(out, &value, 1); }

void SendU16(ByteSink& out, uint16_t value) {
  // Least significant byte first.
  const unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
  SendBytes(out, b, 2);
}

void SendU32(ByteSink& out, uint32_t value) {
  const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16),
                              static_cast<unsigned char>(value >> 24)};
  SendBytes(out, b, 4);
}

void SendI32(ByteSink& out, int32_t value) { SendU32(out, static_cast<uint32_t>(value)); }

// Examples: length 10 gives 0A. Length 300 gives FF 2C 01. Length 70000 gives FF FF FF 70 11 01
// 00, where the two halves, low first, form a little-endian 32-bit length. 0xFF and 0xFFFF act as
// escapes, so 255 already takes the 3-byte form.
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

Status SendString(ByteSink& out, std::string_view text) {
  // Checked before anything is appended, so a refused text leaves the sink unchanged.
  if (text.size() > kMaxTextLength)
    return Status::Failed(StrFormat("a text of %zu bytes, above the %u the wire takes", text.size(), kMaxTextLength),
                          kErrTextTooLong);
  const std::string prefix = StringPrefix(static_cast<uint32_t>(text.size()));
  out.Append(prefix.data(), prefix.size());
  out.Append(text.data(), text.size());
  return {};
}

void AssignText(std::string& text, const unsigned char* bytes, size_t length) {
  text.assign(reinterpret_cast<const char*>(bytes), length);
}

Status ReceiveString(ByteSource& in, std::string& text) {
  uint8_t first = 0;
  if (Status read = ReceiveU8(in, first); !read) return read;
  uint32_t length = first;
  if (first == 0xFF) {
    unsigned char b[2];
    if (Status read = in.Read(b, 2); !read) return read;
    length = uint32_t{b[0]} | uint32_t{b[1]} << 8;
    if (length == 0xFFFF) {
      if (Status read = ReceiveU32(in, length); !read) return read;
    }
  }
  // Cleared only once the prefix has been read, so a failed prefix read keeps the old text.
  text.clear();
  if (length == 0) return {};
  // The length is checked before any memory is reserved for it.
  if (length > kMaxTextLength)
    return Status::Failed(StrFormat("a text of %u bytes announced, above the %u taken", length, kMaxTextLength),
                          kErrTextTooLong);
  // Most texts are wholly at hand: copied straight out of the source.
  if (const unsigned char* at = in.TakeAtHand(length)) {
    AssignText(text, at, length);
    return {};
  }
  // Grow with the bytes that actually arrive, never from the length alone.
  constexpr size_t kChunk = 64 * 1024;
  size_t have = 0;
  while (have < length) {
    // The text grows by at most 64 KiB per read. A failure clears whatever was read.
    const size_t step = std::min<size_t>(kChunk, length - have);
    text.resize(have + step);
    if (Status read = in.Read(text.data() + have, step); !read) {
      text.clear();
      return read;
    }
    have += step;
  }
  return {};
}

}  // namespace olvek

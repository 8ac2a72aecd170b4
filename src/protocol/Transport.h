// The wire's integer and length-prefixed text forms, read from a byte
// source and written to a byte sink. The socket source fills its buffer
// with as many bytes as one recv() gives and the parser works from memory;
// a whole message is built in memory and sent at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "core/StopFlag.h"

namespace olvek {

// The codes of the reader's and the writer's failures (Error::code). Any
// other positive value is the socket's errno.
inline constexpr int kErrUnknownCommand = 0;  // command byte above 26
inline constexpr int kErrPeerClosed = 1;      // the peer closed the connection
inline constexpr int kErrStopped = 3;         // the stop flag ended a read or a send
inline constexpr int kErrRefusedKind = -1;    // a change list held a kind that is not allowed
inline constexpr int kErrTextTooLong = -2;    // a text length above kMaxTextLength
inline constexpr int kErrMessageTooLong = -3;  // a message above kMaxMessageBytes
inline constexpr int kErrListTooLong = -4;     // a message with more list entries than kMaxListEntries

// Texts longer than this are refused: no real message comes near it, and a
// hostile length must not make the gateway allocate gigabytes.
inline constexpr uint32_t kMaxTextLength = 1u << 20;
// One message may hold this many bytes and list entries (all its lists
// together) at most: far above any real room, and a bound on what a
// hostile server can make the gateway hold.
inline constexpr size_t kMaxMessageBytes = 8u << 20;
inline constexpr size_t kMaxListEntries = 250000;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Exactly `count` bytes into `buffer`, waiting for them as needed; fails
  // when they cannot all be had or the message would grow beyond its limit.
  // Bytes the source already holds are copied straight out; only when they
  // run short does it ask for more.
  Status Read(void* buffer, size_t count) {
    if (m_MessageBytes + count > kMaxMessageBytes) return MessageTooLong();
    m_MessageBytes += count;
    if (count <= static_cast<size_t>(m_End - m_Next)) {
      if (count > 0) std::memcpy(buffer, m_Next, count);
      m_Next += count;
      return {};
    }
    return ReadOnward(static_cast<unsigned char*>(buffer), count);
  }
  // The next `count` bytes where the source holds them, counted as Read
  // counts them; none when they are not all at hand or would pass the
  // message's limit (Read them then, which waits or says why).
  const unsigned char* TakeAtHand(size_t count) {
    if (m_MessageBytes + count > kMaxMessageBytes || count > static_cast<size_t>(m_End - m_Next)) return nullptr;
    m_MessageBytes += count;
    const unsigned char* taken = m_Next;
    m_Next += count;
    return taken;
  }
  // A text in its short form (a length byte below 0xFF) whose bytes are
  // all at hand, taken and counted as ReceiveString would; none, and
  // nothing taken, otherwise (ReceiveString reads it then). Most texts on
  // the wire are short, and this way they cost no Status.
  const unsigned char* TakeShortText(size_t& length) {
    if (m_Next == m_End) return nullptr;
    const size_t announced = *m_Next;
    if (announced == 0xFF || announced + 1 > static_cast<size_t>(m_End - m_Next) ||
        m_MessageBytes + announced + 1 > kMaxMessageBytes)
      return nullptr;
    m_MessageBytes += announced + 1;
    length = announced;
    const unsigned char* text = m_Next + 1;
    m_Next += announced + 1;
    return text;
  }
  // A new message starts: its limits count from here.
  void StartMessage() {
    m_MessageBytes = 0;
    m_MessageEntries = 0;
  }
  // The bytes of the current message read so far.
  size_t MessageBytes() const { return m_MessageBytes; }
  // One more list entry of the current message; fails beyond the limit.
  Status CountEntry() {
    if (!EntryFits()) return ListTooLong();
    return {};
  }
  // The same, without the reason (ListTooLong gives it).
  bool EntryFits() { return ++m_MessageEntries <= kMaxListEntries; }
  [[gnu::cold]] static Status ListTooLong();

 protected:
  // The bytes at hand, which reads take first.
  void SetAtHand(const unsigned char* begin, const unsigned char* end) {
    m_Next = begin;
    m_End = end;
  }
  size_t AtHand() const { return static_cast<size_t>(m_End - m_Next); }
  // Puts at least one more byte at hand (SetAtHand), waiting for it as
  // needed; fails when none will come.
  virtual Status Refill() = 0;

 private:
  Status ReadOnward(unsigned char* out, size_t count);
  [[gnu::cold]] static Status MessageTooLong();

  const unsigned char* m_Next = nullptr;
  const unsigned char* m_End = nullptr;
  size_t m_MessageBytes = 0;
  size_t m_MessageEntries = 0;
};

// Bytes already in memory; their end reads as the peer having closed.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    SetAtHand(begin, begin + bytes.size());
  }
  size_t Remaining() const { return AtHand(); }

 protected:
  Status Refill() override;
};

// A connected non-blocking socket, read up to 64 KiB at a time. Waits in
// poll() on the socket and the stop flag's descriptor, so an idle session
// costs nothing and a raised flag ends a wait at once. With a quiet limit,
// a wait for bytes that lasts longer fails with ETIMEDOUT: a peer that has
// gone silent is taken as gone.
class SocketSource : public ByteSource {
 public:
  SocketSource(int sock, const StopFlag* stop, int quietLimitMs = -1)
      : m_Sock(sock),
        m_Stop(stop),
        m_QuietLimitMs(quietLimitMs),
        m_Buffer(std::make_unique<unsigned char[]>(kBufferBytes)) {}

 protected:
  Status Refill() override;

 private:
  static constexpr size_t kBufferBytes = 64 * 1024;

  int m_Sock;
  const StopFlag* m_Stop;
  int m_QuietLimitMs;
  std::unique_ptr<unsigned char[]> m_Buffer;
};

// A message being built for the wire.
class ByteSink {
 public:
  void Append(const void* data, size_t count) { m_Bytes.append(static_cast<const char*>(data), count); }
  const std::string& Bytes() const { return m_Bytes; }
  std::string TakeBytes() && { return std::move(m_Bytes); }

 private:
  std::string m_Bytes;
};

// Sends every byte. With a stop flag, waits as long as needed unless the
// flag is raised (then kErrStopped); without one, gives up after a second
// (ETIMEDOUT).
Status SendAll(int sock, const void* buffer, size_t count, const StopFlag* stop);

// The small reads are here, so that the reader's checks fold into its callers.
inline Status ReceiveExact(ByteSource& in, void* buffer, size_t count) { return in.Read(buffer, count); }
inline Status ReceiveU8(ByteSource& in, uint8_t& value) { return in.Read(&value, 1); }
inline uint32_t LoadU32(const unsigned char* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}
inline Status ReceiveU32(ByteSource& in, uint32_t& value) {
  unsigned char b[4];
  if (Status read = in.Read(b, 4); !read) return read;
  value = LoadU32(b);
  return {};
}
inline Status ReceiveI32(ByteSource& in, int32_t& value) {
  uint32_t raw = 0;
  if (Status read = ReceiveU32(in, raw); !read) return read;
  value = static_cast<int32_t>(raw);
  return {};
}
Status ReceiveString(ByteSource& in, std::string& text);
// `text` becomes the `length` bytes at `bytes`. Kept out of line: inlined,
// the compiler copies these short texts with a slow string instruction.
void AssignText(std::string& text, const unsigned char* bytes, size_t length);

// A text above kMaxTextLength is refused (kErrTextTooLong): no reader would
// take it. The other forms always fit.
Status SendString(ByteSink& out, std::string_view text);
void SendU8(ByteSink& out, uint8_t value);
void SendU16(ByteSink& out, uint16_t value);
void SendU32(ByteSink& out, uint32_t value);
void SendI32(ByteSink& out, int32_t value);
void SendBytes(ByteSink& out, const void* data, size_t count);

// The prefix bytes the writer puts before a text of the given length.
std::string StringPrefix(uint32_t length);

}  // namespace olvek

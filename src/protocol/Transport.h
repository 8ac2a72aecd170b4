// Moving exact byte counts over the session's connected, non-blocking TCP
// socket, and the wire's integer and length-prefixed text forms.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace olvek {

// Set to non-zero by any thread to end the session; the transport functions
// look at it between socket calls.
using StopFlag = std::atomic<int>;

// Error codes left by the transport functions and the reader. Any other
// positive value is the socket's errno.
inline constexpr int kErrUnknownCommand = 0;  // command byte above 26
inline constexpr int kErrPeerClosed = 1;      // the peer closed the connection
inline constexpr int kErrStopped = 3;         // the stop flag ended a read
inline constexpr int kErrTextTooLong = -2;    // a text length above kMaxTextLength

// Texts longer than this are refused: no real message comes near it, and a
// hostile length must not make the gateway allocate gigabytes.
inline constexpr uint32_t kMaxTextLength = 1u << 20;

// How long one wait for socket readiness lasts before the stop flag is
// looked at again.
inline constexpr int kPollMillis = 10;

bool ReceiveExact(int sock, const StopFlag& stop, void* buffer, size_t count, int& error);
// Returns true when the stop flag ends the loop before everything was sent:
// the session is ending then, and a final one-byte Bye still goes out on its
// first attempt.
bool SendAll(int sock, const StopFlag& stop, const void* buffer, size_t count);
bool ReceiveString(int sock, const StopFlag& stop, std::string& text, int& error);
bool SendString(int sock, const StopFlag& stop, std::string_view text);

// Little-endian integers, each through its own transfer.
bool ReceiveU8(int sock, const StopFlag& stop, uint8_t& value, int& error);
bool ReceiveU32(int sock, const StopFlag& stop, uint32_t& value, int& error);
bool ReceiveI32(int sock, const StopFlag& stop, int32_t& value, int& error);
bool SendU8(int sock, const StopFlag& stop, uint8_t value);
bool SendU16(int sock, const StopFlag& stop, uint16_t value);
bool SendU32(int sock, const StopFlag& stop, uint32_t value);
bool SendI32(int sock, const StopFlag& stop, int32_t value);

// The prefix bytes the writer puts before a text of the given length.
std::string StringPrefix(uint32_t length);

}  // namespace olvek

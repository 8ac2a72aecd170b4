// When a part that the heartbeat drives next has something to do, so that
// the heartbeat sleeps while nothing is due.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace olvek {

// Milliseconds from now; none while nothing is due.
using NextTick = std::optional<uint32_t>;

// The heartbeat's period while something runs on it (a key-down and its
// time-out, a lost sound card's reopening).
inline constexpr uint32_t kHeartbeatMs = 250;

// When `timer` (elapsed ms, as an ElapsedTimer reads) passes `limitMs`:
// the tick after it, or now when it has.
inline uint32_t DueAfter(uint32_t elapsedMs, uint64_t limitMs) {
  return elapsedMs > limitMs ? 0 : static_cast<uint32_t>(std::min<uint64_t>(limitMs - elapsedMs + 1, UINT32_MAX));
}

inline NextTick Earliest(NextTick a, NextTick b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace olvek

// Where the controller's timing rules get their time from, so that a test
// can move time on instead of waiting for it.
#pragma once

#include <atomic>
#include <cstdint>

namespace olvek {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds of a monotonic clock, wrapping at 2^32 like a tick counter.
  virtual uint32_t NowMs() const = 0;
};

class SteadyClock : public Clock {
 public:
  uint32_t NowMs() const override;
  // The one process-wide instance, used wherever no other clock is given.
  static const Clock& Instance();
};

// A clock that moves only when told to.
class ManualClock : public Clock {
 public:
  explicit ManualClock(uint32_t start = 1000) : m_Now(start) {}
  uint32_t NowMs() const override { return m_Now.load(); }
  void Advance(uint32_t ms) { m_Now += ms; }

 private:
  std::atomic<uint32_t> m_Now;
};

}  // namespace olvek

// A stopwatch on the millisecond tick counter, safe to share between threads.
#pragma once

#include <cstdint>
#include <mutex>

namespace olvek {

// Milliseconds of a monotonic clock, wrapping at 2^32 like a tick counter.
uint32_t TickCount();

class ElapsedTimer {
 public:
  ElapsedTimer() { Reset(); }
  void Reset();
  // Milliseconds since Reset as an unsigned 32-bit difference, so the tick
  // counter's wrap-around is harmless; 0 while stopped.
  uint32_t Elapsed() const;
  void Stop();
  bool IsStopped() const;

 private:
  mutable std::mutex m_Lock;
  bool m_Stopped = false;
  uint32_t m_Start = 0;
};

}  // namespace olvek

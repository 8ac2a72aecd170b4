// A stopwatch on a millisecond clock. Each one belongs to one thread (the
// main thread's parts, or a worker's own), so it has no lock.
#pragma once

#include <cstdint>

#include "core/Clock.h"

namespace olvek {

class ElapsedTimer {
 public:
  explicit ElapsedTimer(const Clock& clock = SteadyClock::Instance()) : m_Clock(&clock) { Reset(); }
  void Reset();
  // Milliseconds since Reset as an unsigned 32-bit difference, so the tick
  // counter's wrap-around is harmless; 0 while stopped.
  uint32_t Elapsed() const;
  void Stop();
  bool IsStopped() const;

 private:
  const Clock* m_Clock;
  bool m_Stopped = false;
  uint32_t m_Start = 0;
};

}  // namespace olvek

/*
 * Reads the steady clock as a millisecond count that wraps at 2^32, and runs the stopwatch by
 * subtracting a start reading from it.
 */
#include "core/ElapsedTimer.h"

#include <chrono>

namespace olvek {

uint32_t SteadyClock::NowMs() const {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

const Clock& SteadyClock::Instance() {
  static const SteadyClock clock;
  return clock;
}

void ElapsedTimer::Reset() {
  m_Start = m_Clock->NowMs();
  m_Stopped = false;
}

uint32_t ElapsedTimer::Elapsed() const {
  // The unsigned subtraction survives the wrap: a start of 4294967290 and a now of 10 give 16.
  return m_Stopped ? 0 : m_Clock->NowMs() - m_Start;
}

void ElapsedTimer::Stop() {
  m_Stopped = true;
}

bool ElapsedTimer::IsStopped() const {
  return m_Stopped;
}

}  // namespace olvek

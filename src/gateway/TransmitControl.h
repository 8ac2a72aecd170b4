// Whether the transmitter is keyed, and the transmit time-out that cuts
// relayed room audio off after one long key-down.
#pragma once

#include "core/ElapsedTimer.h"

namespace olvek {

class TransmitControl {
 public:
  explicit TransmitControl(const Clock& clock) : m_Duration(clock), m_Restart(clock) {}

  // Seconds; with a restart time of 0 there is no time-out.
  void SetLimits(int timeoutSeconds, int restartSeconds) {
    m_TimeoutMs = timeoutSeconds > 0 ? static_cast<uint32_t>(timeoutSeconds) * 1000u : 0;
    m_RestartMs = restartSeconds > 0 ? static_cast<uint32_t>(restartSeconds) * 1000u : 0;
  }

  // True when the state changed.
  bool Key() {
    m_Duration.Reset();
    const bool changed = !m_Keyed;
    m_Keyed = true;
    return changed;
  }
  bool Unkey() {
    const bool changed = m_Keyed;
    m_Keyed = false;
    return changed;
  }
  bool Keyed() const { return m_Keyed; }

  struct Verdict {
    bool play = true;      // the message goes to the transmitter
    bool struck = false;   // the time-out struck with this message
    bool resumed = false;  // room audio resumes with this message
  };
  // For every sound or silence message from the room.
  Verdict Check();

  // A new session, or the end of a local transmission: the count starts again.
  void Restart() {
    m_TimedOut = false;
    m_Restart.Reset();
    m_Duration.Reset();
  }

 private:
  bool m_Keyed = false;
  bool m_TimedOut = false;
  uint32_t m_TimeoutMs = 400'000;
  uint32_t m_RestartMs = 0;
  ElapsedTimer m_Duration;
  ElapsedTimer m_Restart;
};

}  // namespace olvek

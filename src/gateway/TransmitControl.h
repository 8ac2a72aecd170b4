// Whether the transmitter is keyed, what keyed it, and the transmit
// time-out: one cap on a continuous key-down, whatever keys.
#pragma once

#include "core/ElapsedTimer.h"

namespace olvek {

// What holds the transmitter keyed.
enum class KeyingSource {
  RoomAudio,
  Announcement,
  Identification,
  Courtesy,
  DtmfAnswer,
  PushToTalk,  // the wait for the room's answer after the operator's transmission
  Squelch,     // the same after a transmission that the squelch ended
};

// How the log names it.
const char* KeyingSourceName(KeyingSource source);

class TransmitControl {
 public:
  explicit TransmitControl(const Clock& clock) : m_Duration(clock), m_Restart(clock) {}

  // Seconds; with a restart time of 0 there is no time-out.
  void SetLimits(int timeoutSeconds, int restartSeconds);

  // True when the state changed. A key-down is timed from the moment the
  // transmitter went from unkeyed to keyed, so that one that goes on
  // cannot start its count again.
  bool Key();
  bool Unkey() {
    const bool changed = m_Keyed;
    m_Keyed = false;
    return changed;
  }
  bool Keyed() const { return m_Keyed; }

  struct Verdict {
    bool struck = false;   // the key-down has lasted too long: release it now
    bool resumed = false;  // the restart time has passed: keying is allowed again
  };
  // For every sound or silence message from the room, and every heartbeat.
  Verdict Check();
  // Struck and the restart time not over: nothing may key.
  bool TimedOut() const { return m_TimedOut; }
  // How long the key-down has lasted, in whole seconds.
  uint32_t KeyedSeconds() const { return m_Keyed ? m_Duration.Elapsed() / 1000 : 0; }

  // A new session, or the end of a local transmission: the time-out is
  // over and the count starts again (a key-down that goes on keeps its own).
  void Restart();

 private:
  bool m_Keyed = false;
  bool m_TimedOut = false;
  uint32_t m_TimeoutMs = 400'000;
  uint32_t m_RestartMs = 0;
  ElapsedTimer m_Duration;
  ElapsedTimer m_Restart;
};

}  // namespace olvek

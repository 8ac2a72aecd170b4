// What the web page tells about past traffic: the stations last heard, from
// the radio or from the room, and how much the transmitter was keyed over
// the last hour and the last day. Fed from the gateway state's changes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "core/Clock.h"
#include "gateway/GatewayState.h"

namespace olvek {

struct HeardEntry {
  std::string callsign;
  bool fromRadio = false;  // else from the room
  uint32_t startMs = 0;    // on the log's clock
  uint32_t durationMs = 0;
  bool ongoing = false;
};

struct ActivityTotals {
  uint32_t transmitMs = 0;
  int transmissions = 0;
  int shortKeyUps = 0;  // too short to be a real transmission, counted apart
};

class ActivityLog {
 public:
  static constexpr size_t kHeardEntries = 20;
  static constexpr uint32_t kShortKeyUpMs = 1000;
  static constexpr uint32_t kHourMs = 3600u * 1000u;
  static constexpr uint32_t kDayMs = 24u * kHourMs;

  explicit ActivityLog(const Clock& clock) : m_Clock(clock) {}

  // The status after a change: the talker, what the gateway sends and the
  // transmitter's keying are compared with what they were before.
  void Take(const GatewayStatus& status);

  // Newest first; an entry still going has its duration up to now.
  std::deque<HeardEntry> LastHeard() const;
  // Keyings that ended within the window, and the one going on, up to now.
  ActivityTotals Totals(uint32_t windowMs) const;
  uint32_t NowMs() const { return m_Clock.NowMs(); }
  // How long the transmitter has been keyed; 0 while it is not.
  uint32_t KeyedForMs() const { return m_Keyed ? m_Clock.NowMs() - m_KeyedSinceMs : 0; }

 private:
  struct Keying {
    uint32_t startMs;
    uint32_t durationMs;
  };

  void Begin(const std::string& callsign, bool fromRadio);
  void End(bool fromRadio);
  void Prune();

  const Clock& m_Clock;
  std::deque<HeardEntry> m_Heard;  // newest first
  std::deque<Keying> m_Keyings;    // oldest first, within a day
  std::string m_Talker;
  bool m_Sending = false;
  bool m_Keyed = false;
  uint32_t m_KeyedSinceMs = 0;
};

}  // namespace olvek

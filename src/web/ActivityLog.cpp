#include "web/ActivityLog.h"

namespace olvek {

void ActivityLog::Take(const GatewayStatus& status) {
  if (status.talker != m_Talker) {
    if (!m_Talker.empty()) End(false);
    m_Talker = status.talker;
    if (!m_Talker.empty()) Begin(m_Talker, false);
  }
  if (status.sending != m_Sending) {
    m_Sending = status.sending;
    if (m_Sending) {
      // What the radio hears goes out under the gateway's own callsign.
      Begin(status.settings.callsign, true);
    } else {
      End(true);
    }
  }
  if (status.keyed != m_Keyed) {
    m_Keyed = status.keyed;
    const uint32_t now = m_Clock.NowMs();
    if (m_Keyed) {
      m_KeyedSinceMs = now;
    } else {
      m_Keyings.push_back({m_KeyedSinceMs, now - m_KeyedSinceMs});
    }
  }
  Prune();
}

void ActivityLog::Begin(const std::string& callsign, bool fromRadio) {
  m_Heard.push_front({callsign, fromRadio, m_Clock.NowMs(), 0, true});
  if (m_Heard.size() > kHeardEntries) m_Heard.pop_back();
}

void ActivityLog::End(bool fromRadio) {
  for (HeardEntry& entry : m_Heard) {
    if (entry.ongoing && entry.fromRadio == fromRadio) {
      entry.ongoing = false;
      entry.durationMs = m_Clock.NowMs() - entry.startMs;
      return;
    }
  }
}

void ActivityLog::Prune() {
  const uint32_t now = m_Clock.NowMs();
  // Unsigned differences, so that the clock's wrap does not matter.
  while (!m_Keyings.empty() && now - (m_Keyings.front().startMs + m_Keyings.front().durationMs) >= kDayMs)
    m_Keyings.pop_front();
}

std::deque<HeardEntry> ActivityLog::LastHeard() const {
  std::deque<HeardEntry> heard = m_Heard;
  const uint32_t now = m_Clock.NowMs();
  for (HeardEntry& entry : heard)
    if (entry.ongoing) entry.durationMs = now - entry.startMs;
  return heard;
}

ActivityTotals ActivityLog::Totals(uint32_t windowMs) const {
  const uint32_t now = m_Clock.NowMs();
  ActivityTotals totals;
  auto count = [&](uint32_t startMs, uint32_t durationMs) {
    if (now - (startMs + durationMs) >= windowMs) return;  // the window holds the last windowMs, not one more
    if (durationMs < kShortKeyUpMs) {
      ++totals.shortKeyUps;
      return;
    }
    ++totals.transmissions;
    totals.transmitMs += durationMs;
  };
  for (const Keying& keying : m_Keyings) count(keying.startMs, keying.durationMs);
  // The keying going on counts once it is long enough to be a transmission.
  if (m_Keyed && now - m_KeyedSinceMs >= kShortKeyUpMs) count(m_KeyedSinceMs, now - m_KeyedSinceMs);
  return totals;
}

}  // namespace olvek

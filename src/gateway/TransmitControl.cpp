#include "gateway/TransmitControl.h"

namespace olvek {

const char* KeyingSourceName(KeyingSource source) {
  switch (source) {
    case KeyingSource::RoomAudio: return "room audio";
    case KeyingSource::Announcement: return "an announcement";
    case KeyingSource::Identification: return "the identification";
    case KeyingSource::Courtesy: return "a courtesy tone";
    case KeyingSource::DtmfAnswer: return "a DTMF answer";
    case KeyingSource::PushToTalk: return "push-to-talk";
    case KeyingSource::Squelch: return "the squelch";
  }
  return "?";
}

void TransmitControl::SetLimits(int timeoutSeconds, int restartSeconds) {
  m_TimeoutMs = timeoutSeconds > 0 ? static_cast<uint32_t>(timeoutSeconds) * 1000u : 0;
  m_RestartMs = restartSeconds > 0 ? static_cast<uint32_t>(restartSeconds) * 1000u : 0;
  // Without a restart time there is no time-out, nor one left holding.
  if (m_RestartMs == 0) m_TimedOut = false;
}

bool TransmitControl::Key() {
  if (m_Keyed) return false;
  m_Keyed = true;
  m_Duration.Reset();
  return true;
}

TransmitControl::Verdict TransmitControl::Check() {
  Verdict verdict;
  if (m_RestartMs == 0) return verdict;
  // Only a key-down counts: a transmitter that has been at rest for a while
  // does not time out the moment it is keyed again.
  if (!m_TimedOut && m_Keyed && m_Duration.Elapsed() > m_TimeoutMs) {
    m_TimedOut = true;
    m_Restart.Reset();
    verdict.struck = true;
  }
  if (m_TimedOut && m_Restart.Elapsed() > m_RestartMs) {
    m_TimedOut = false;
    m_Duration.Reset();
    verdict.resumed = true;
  }
  return verdict;
}

void TransmitControl::Restart() {
  m_TimedOut = false;
  m_Restart.Reset();
  if (!m_Keyed) m_Duration.Reset();
}

}  // namespace olvek

#include "gateway/TransmitControl.h"

namespace olvek {

TransmitControl::Verdict TransmitControl::Check() {
  Verdict verdict;
  if (m_RestartMs == 0) return verdict;
  if (m_Duration.Elapsed() > m_TimeoutMs) {
    if (!m_TimedOut) {
      m_TimedOut = true;
      m_Restart.Reset();
      verdict.struck = true;
    }
    if (m_Restart.Elapsed() > m_RestartMs) {
      m_TimedOut = false;
      m_Duration.Reset();
      verdict.resumed = true;
    }
  }
  verdict.play = !m_TimedOut;
  return verdict;
}

}  // namespace olvek

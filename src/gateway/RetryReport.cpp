/*
 * Logs a retry's trouble line, holding back the same line until kRepeatMs has passed.
 */
#include "gateway/RetryReport.h"

namespace olvek {

void RetryReport::Say(const std::string& line) {
  if (line == m_LastLine && m_SinceSaid.Elapsed() < kRepeatMs) return;
  m_LastLine = line;
  m_SinceSaid.Reset();
  m_State.Log(line, m_Severity);
}

}  // namespace olvek

/*
 * Tracks the line's level, reporting an open at once and a close only after kClosingChecks checks
 * away from the open level.
 */
#include "rig/LineSquelch.h"

namespace olvek {

LineSquelch::Change LineSquelch::Check(bool level) {
  if (m_ChecksLeft > 0) {
    if (level == m_Recorded) {  // back where it was: a bounce
      m_ChecksLeft = 0;
      return Change::None;
    }
    // A return to the recorded level during the count cancels the close.
    if (--m_ChecksLeft > 0) return Change::None;
    m_Recorded = level;
    return Change::Closed;
  }
  if (level == m_Recorded) return Change::None;
  if (level == m_OpenLevel) {
    m_Recorded = level;
    return Change::Opened;
  }
  m_ChecksLeft = kClosingChecks;
  return Change::None;
}

}  // namespace olvek

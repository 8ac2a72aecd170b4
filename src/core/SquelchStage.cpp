/*
 * Turns a source's raw squelch readings into the gateway's open or closed state. Feed and
 * SetTiming record the input and call Update, and Check calls it again as time passes, so a held
 * close, the end of settling and the time-out take effect.
 */
#include "core/SquelchStage.h"

#include <utility>

namespace olvek {

SquelchStage::SquelchStage(const Clock& clock, Events events)
    : m_Events(std::move(events)), m_SinceSeenClosed(clock), m_SinceOpened(clock), m_SinceReleased(clock) {
  // Empty callbacks become no-ops so that Update and Close can call them without checking.
  if (!m_Events.changed) m_Events.changed = [](bool) {};
  if (!m_Events.openTooLong) m_Events.openTooLong = [] {};
}

void SquelchStage::SetTiming(uint32_t settlingMs, uint32_t timeoutMs) {
  m_SettlingMs = settlingMs;
  m_TimeoutMs = timeoutMs;
  Update();
}

void SquelchStage::Feed(bool open) {
  if (open == m_Seen) return;
  m_Seen = open;
  if (!open) m_SinceSeenClosed.Reset();
  Update();
}

void SquelchStage::TransmitterReleased() {
  m_Released = true;
  m_SinceReleased.Reset();
}

void SquelchStage::Check() { Update(); }

bool SquelchStage::HasDeadline() const {
  // While seen open, a deadline is either the end of settling or a time-out still to come.
  if (m_Seen) return !m_Open || (m_TimeoutMs > 0 && !m_TooLong);
  return m_Open;
}

bool SquelchStage::Settling() const { return m_Released && m_SinceReleased.Elapsed() < m_SettlingMs; }

void SquelchStage::Close() {
  m_Seen = false;
  if (!m_Open) return;
  m_Open = false;
  m_TooLong = false;
  m_Events.changed(false);
}

// The state changes before anyone is told, so that what they do in turn
// (keying, a release) finds it settled.
void SquelchStage::Update() {
  if (m_Seen) {
    if (!m_Open) {
      if (Settling()) return;
      m_Open = true;
      m_SinceOpened.Reset();
      m_Events.changed(true);
      // When the changed callback has closed the stage again through Close, the time-out is not
      // checked.
      if (!m_Open) return;
    }
    if (!m_TooLong && m_TimeoutMs > 0 && m_SinceOpened.Elapsed() >= m_TimeoutMs) {
      m_TooLong = true;
      m_Events.openTooLong();
    }
    return;
  }
  if (m_Open && m_SinceSeenClosed.Elapsed() >= kCloseAfterMs) {
    m_Open = false;
    m_TooLong = false;
    m_Events.changed(false);
  }
}

}  // namespace olvek

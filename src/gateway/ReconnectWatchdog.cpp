/*
 * Each pass reads the shared ConnectionState and calls the matching action: reconnect when idle,
 * or, while connected with the link kept, use the internet every eighth pass.
 */
#include "gateway/ReconnectWatchdog.h"

#include <QDateTime>

namespace olvek {

ReconnectWatchdog::ReconnectWatchdog(int periodMs, const ConnectionState& state, Actions actions)
    : m_PeriodMs(periodMs), m_State(state), m_Actions(std::move(actions)) {
  QObject::connect(&m_Timer, &QTimer::timeout, &m_Context, [this] { Tick(); });
}

void ReconnectWatchdog::Tick() {
  if (!m_State.Connected() && !m_State.Connecting() && m_State.ReconnectWanted()) {
    m_Actions.connect();
  } else if (m_State.Connected() && m_Actions.keepLink()) {
    if (++m_KeptPasses >= kPassesPerUse) {
      m_KeptPasses = 0;
      m_Actions.useInternet();
    }
  }
  if (m_Actions.nextAttempt) {
    // Requiring an active timer means a stopped watchdog, or a Tick() called directly by a test,
    // reports 0 rather than a pass that will not come.
    const bool due = m_State.ReconnectWanted() && !m_State.Connected() && m_Timer.isActive();
    m_Actions.nextAttempt(due ? QDateTime::currentMSecsSinceEpoch() + m_PeriodMs : 0);
  }
}

}  // namespace olvek

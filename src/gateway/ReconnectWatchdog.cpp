#include "gateway/ReconnectWatchdog.h"

namespace olvek {

ReconnectWatchdog::ReconnectWatchdog(int periodMs, const ConnectionState& state, Actions actions)
    : m_PeriodMs(periodMs), m_State(state), m_Actions(std::move(actions)) {
  QObject::connect(&m_Timer, &QTimer::timeout, &m_Context, [this] { Tick(); });
}

void ReconnectWatchdog::Tick() {
  if (!m_State.Connected() && !m_State.Connecting() && m_State.ReconnectWanted()) {
    m_Actions.connect();
  } else if (m_State.Connected() && m_Actions.keepLink()) {
    if (++m_KeptPasses < kPassesPerUse) return;
    m_KeptPasses = 0;
    m_Actions.useInternet();
  }
}

}  // namespace olvek

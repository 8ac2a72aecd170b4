#include "gateway/ReconnectWatchdog.h"

namespace olvek {

ReconnectWatchdog::ReconnectWatchdog(int periodMs, const ConnectionState& state, std::function<void()> connect)
    : m_PeriodMs(periodMs), m_State(state), m_Connect(std::move(connect)) {
  QObject::connect(&m_Timer, &QTimer::timeout, &m_Context, [this] { Tick(); });
}

void ReconnectWatchdog::Tick() {
  if (!m_State.Connected() && !m_State.Connecting() && m_State.ReconnectWanted()) m_Connect();
}

}  // namespace olvek

#include "gateway/GatewayState.h"

#include <QDateTime>

#include "core/MainThread.h"

namespace olvek {

GatewayState::Observation GatewayState::Observe(Observer observer) const { return m_Observers.Add(std::move(observer)); }

void GatewayState::Log(const std::string& text, Severity severity) {
  m_Status.log.push_back({++m_LogLines, QDateTime::currentMSecsSinceEpoch(), text, severity});
  while (m_Status.log.size() > kLogLines) m_Status.log.pop_front();
  Notify(kAspectLog);
}

void GatewayState::Notify(unsigned aspects) {
  OLVEK_ASSERT_MAIN_THREAD();
  // An observer may end its own observation while it is told.
  m_Observers.ForEach([&](const Observer& observer) { observer(m_Status, aspects); });
}

}  // namespace olvek

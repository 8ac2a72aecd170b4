#include "gateway/GatewayState.h"

#include "core/MainThread.h"

namespace olvek {

GatewayState::Observation GatewayState::Observe(Observer observer) {
  const int id = m_NextObserver++;
  m_Observers.emplace(id, std::move(observer));
  return Observation(m_Self, id);
}

void GatewayState::Log(const std::string& text, Severity severity) {
  m_Status.log.push_back({++m_LogLines, text, severity});
  while (m_Status.log.size() > kLogLines) m_Status.log.pop_front();
  Notify(kAspectLog);
}

void GatewayState::Notify(unsigned aspects) {
  OLVEK_ASSERT_MAIN_THREAD();
  // An observer may end its own observation while it is told.
  for (auto it = m_Observers.begin(); it != m_Observers.end();) {
    auto next = std::next(it);
    it->second(m_Status, aspects);
    it = next;
  }
}

}  // namespace olvek

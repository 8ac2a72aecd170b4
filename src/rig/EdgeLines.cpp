#include "rig/EdgeLines.h"

namespace olvek {

EdgeSquelch::EdgeSquelch(std::unique_ptr<EdgeInput> input, bool activeLow, std::function<void(bool open)> report)
    : m_Input(std::move(input)), m_ActiveLow(activeLow), m_State(std::move(report)) {}

EdgeSquelch::~EdgeSquelch() {
  m_Stop.Raise();
  if (m_Thread.joinable()) m_Thread.join();
}

void EdgeSquelch::Start() {
  if (!m_Thread.joinable()) m_Thread = std::thread([this] { Run(); });
}

void EdgeSquelch::Run() {
  if (const auto level = m_Input->Level()) m_State.Set(*level != m_ActiveLow);
  while (!m_Stop.IsRaised()) {
    // Short waits, so that a stop is seen soon; the change itself wakes at once.
    if (const auto level = m_Input->WaitLevel(100)) m_State.Set(*level != m_ActiveLow);
  }
}

}  // namespace olvek

// An operator that remembers what it was asked, and watches the gateway
// state as a face would, keeping what it showed under plain names.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gateway/GatewayState.h"
#include "gateway/OperatorInterface.h"

namespace olvek::test {

class RecordingOperator : public OperatorInterface {
 public:
  RecordingOperator() = default;
  RecordingOperator(const RecordingOperator&) = delete;
  RecordingOperator& operator=(const RecordingOperator&) = delete;

  void MessageBox(const std::string& text, MessageIcon, const std::string&) override { messages.push_back(text); }
  // Answered later by Answer(), as a window would.
  void AskYesNo(const std::string& text, std::function<void(bool)> answer) override {
    questions.push_back(text);
    pendingAnswer = std::move(answer);
  }
  void Answer(bool yes) {
    auto answer = std::move(pendingAnswer);
    pendingAnswer = nullptr;
    if (answer) answer(yes);
  }

  // Follows `state` from now on: every log line, and the latest status.
  void Watch(GatewayState& state) {
    m_Observation = state.Observe([this](const GatewayStatus& status, unsigned) { Take(status); });
    Take(state.Status());
  }
  void Unwatch() { m_Observation.End(); }
  // Forgets everything, as for a new gateway.
  void Reset() {
    Unwatch();
    messages.clear();
    questions.clear();
    events.clear();
    pendingAnswer = nullptr;
    m_LastLine = 0;
    status = GatewayStatus();
  }

  bool Saw(const std::string& part) const {
    for (const auto& e : events)
      if (e.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> messages, questions, events;
  std::function<void(bool)> pendingAnswer;
  GatewayStatus status;  // as last shown

 private:
  void Take(const GatewayStatus& shown) {
    for (const auto& line : shown.log)
      if (line.number > m_LastLine) {
        events.push_back(line.text);
        m_LastLine = line.number;
      }
    status = shown;
  }

  GatewayState::Observation m_Observation;
  uint64_t m_LastLine = 0;
};

}  // namespace olvek::test

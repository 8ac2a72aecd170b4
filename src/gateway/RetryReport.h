// What the log says about a connect that the gateway keeps trying by
// itself and that does not come about: each new reason at once, the same
// reason again only after a long quiet, so that an unattended gateway's
// log says why it is offline without filling up with it.
#pragma once

#include <cstdint>
#include <string>

#include "core/Clock.h"
#include "core/ElapsedTimer.h"
#include "core/Severity.h"
#include "gateway/GatewayState.h"

namespace olvek {

class RetryReport {
 public:
  static constexpr uint32_t kRepeatMs = 10 * 60 * 1000;

  RetryReport(GatewayState& state, Severity severity, const Clock& clock)
      : m_State(state), m_Severity(severity), m_SinceSaid(clock) {}

  // Logs `line` unless it was the last one said, less than kRepeatMs ago.
  void Say(const std::string& line);
  // Whether a trouble is being reported: the lines of each try stay out of
  // the log meanwhile.
  bool Reporting() const { return !m_LastLine.empty(); }
  // The connect came about: the next trouble is news again.
  void Clear() { m_LastLine.clear(); }

 private:
  GatewayState& m_State;
  Severity m_Severity;
  std::string m_LastLine;
  ElapsedTimer m_SinceSaid;
};

}  // namespace olvek

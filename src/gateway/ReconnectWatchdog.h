// Every few seconds: connects when a reconnect is wanted and the gateway is
// neither connected nor connecting. A timer on the main thread, so it costs
// nothing between its ticks.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

#include "gateway/ConnectionState.h"

namespace olvek {

class ReconnectWatchdog {
 public:
  ReconnectWatchdog(int periodMs, const ConnectionState& state, std::function<void()> connect);
  void Start() { m_Timer.start(m_PeriodMs); }
  void Stop() { m_Timer.stop(); }
  // One pass; the timer calls it, and so may a test.
  void Tick();

 private:
  int m_PeriodMs;
  const ConnectionState& m_State;
  std::function<void()> m_Connect;
  QObject m_Context;
  QTimer m_Timer;
};

}  // namespace olvek

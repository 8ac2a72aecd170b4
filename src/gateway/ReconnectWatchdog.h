// Every few seconds: connects when a reconnect is wanted and the gateway is
// neither connected nor connecting, and, while connected over a dial-up
// link that is to be kept, uses the internet every few passes so that the
// link does not idle out. A timer on the main thread, so it costs nothing between its
// ticks.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

#include "gateway/ConnectionState.h"

namespace olvek {

class ReconnectWatchdog {
 public:
  struct Actions {
    std::function<void()> connect;
    // Whether a dial-up link is to be kept up while connected.
    std::function<bool()> keepLink;
    std::function<void()> useInternet;
    // After each pass: while a reconnect is wanted and the gateway is not
    // connected, when the next pass comes (ms since the epoch), else 0.
    std::function<void(int64_t wallMs)> nextAttempt = {};
  };
  // Passes while connected with the dial-up link kept, per use of the internet.
  static constexpr int kPassesPerUse = 8;

  ReconnectWatchdog(int periodMs, const ConnectionState& state, Actions actions);
  void Start() { m_Timer.start(m_PeriodMs); }
  void Stop() { m_Timer.stop(); }
  // One pass; the timer calls it, and so may a test.
  void Tick();

 private:
  int m_PeriodMs;
  const ConnectionState& m_State;
  Actions m_Actions;
  int m_KeptPasses = 0;  // since the internet was last used
  QObject m_Context;
  QTimer m_Timer;
};

}  // namespace olvek

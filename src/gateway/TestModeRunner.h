// The unattended test mode at work: every few seconds, a random operator
// action on the gateway, as a stress test of its rules.
#pragma once

#include <QObject>
#include <QTimer>

#include <string>

#include "core/Result.h"
#include "gateway/TestMode.h"

namespace olvek {

class TestModeRunner {
 public:
  class Gateway {
   public:
    virtual ~Gateway() = default;
    virtual bool IsOnline() const = 0;
    virtual bool Connecting() const = 0;
    // Refused when the gateway cannot connect now; the next step tries again.
    virtual Status Connect() = 0;
    virtual void Disconnect() = 0;
    virtual void SelectRoom(const std::string& room) = 0;
    // Keys or releases what goes to the room, as push-to-talk would.
    virtual void InvertSending() = 0;
  };

  TestModeRunner(Gateway& gateway, unsigned seed, int stepMs);
  void Start() { m_Timer.start(m_StepMs); }
  void Stop() { m_Timer.stop(); }
  // One step; the timer calls it, and so may a test.
  void Step();

 private:
  Gateway& m_Gateway;
  TestMode m_Mode;
  int m_StepMs;
  QObject m_Context;
  QTimer m_Timer;
};

}  // namespace olvek

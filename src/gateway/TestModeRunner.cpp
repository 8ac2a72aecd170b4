/*
 * Runs the test mode on a single-shot timer. Each timeout runs one step and then re-arms the
 * timer, so the next step comes stepMs after this one ends and steps never overlap. Each step
 * reads the gateway's online and connecting state and carries out the chosen action.
 */
#include "gateway/TestModeRunner.h"

#include "core/Trace.h"

namespace olvek {

TestModeRunner::TestModeRunner(Gateway& gateway, unsigned seed, int stepMs)
    : m_Gateway(gateway), m_Mode(seed), m_StepMs(stepMs) {
  m_Timer.setSingleShot(true);
  QObject::connect(&m_Timer, &QTimer::timeout, &m_Context, [this] {
    Step();
    m_Timer.start(m_StepMs);
  });
}

void TestModeRunner::Step() {
  switch (m_Mode.Next(m_Gateway.IsOnline(), m_Gateway.Connecting())) {
    case TestAction::Connect:
      OLVEK_TRACE("Connecting\n");
      (void)m_Gateway.Connect();
      break;
    case TestAction::ToggleCarrier:
      m_Gateway.InvertSending();
      break;
    case TestAction::ChangeRoom:
      OLVEK_TRACE("Change room\n");
      m_Gateway.SelectRoom(m_Mode.RandomRoom());
      break;
    case TestAction::Disconnect:
      OLVEK_TRACE("Disconnecting\n");
      m_Gateway.Disconnect();
      break;
    case TestAction::None:
      break;
  }
}

}  // namespace olvek

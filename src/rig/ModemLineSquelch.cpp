#include "rig/ModemLineSquelch.h"

#include "rig/LineKeyer.h"
#include "rig/SerialPorts.h"

namespace olvek {

RigKeys ModemLineSquelch::Keys() { return RigKeys{LineKeyer::kPortKey, kReversedKey, kInvertedKey} + PortDeviceKeys(); }

Result<std::unique_ptr<SquelchSource>> ModemLineSquelch::Make(RigContext& context, ModemLine line) {
  const bool openLevel = kInvertedKey.Flag(context.settings);
  auto port = SharedRigPort(context, SerialPortFor(context.settings, LineKeyer::kPortKey, 2400));
  if (!port) return port.Failure();
  return std::unique_ptr<SquelchSource>(
      new ModemLineSquelch(std::move(port).Value(), line, openLevel, context.environment.events.squelch));
}

ModemLineSquelch::ModemLineSquelch(std::shared_ptr<SerialLines> port, ModemLine line, bool openLevel,
                                   std::function<void(bool open)> report)
    : m_Port(std::move(port)),
      m_Line(line),
      m_OpenLevel(openLevel),
      // A line found at the open level is taken as it is, unreported: only
      // what changes from here on counts.
      m_State(std::move(report), Level() == openLevel) {
  QObject::connect(&m_Timer, &QTimer::timeout, [this] { Check(); });
}

void ModemLineSquelch::LeaveMainThread(QThread* thread) {
  m_Timer.stop();
  m_Timer.moveToThread(thread);
  m_Port->HandTo(thread);
}

void ModemLineSquelch::Check() {
  // A vanished port's lines read as low, which may be the open level; the
  // rig reports the squelch closed when it lets the port go.
  if (m_Port->IsLost()) return;
  m_State.Set(Level() == m_OpenLevel);
}

}  // namespace olvek

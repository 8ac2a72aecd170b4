// SQLLINE 1 and 2: the squelch on CTS or DSR of the COM port (COMPORT),
// which it shares with line keying on that port. The main thread reads the
// line every 50 ms and reports what it finds; the gateway's squelch stage
// decides when a drop is a close.
#pragma once

#include <QTimer>

#include <memory>

#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"
#include "rig/SerialLines.h"
#include "rig/SquelchSource.h"

namespace olvek {

enum class ModemLine { Cts, Dsr };

class ModemLineSquelch : public SquelchSource {
 public:
  static constexpr RigKey kInvertedKey{"SQLREV", RigKey::Kind::Number, "0", "Invert Voltage (squelch)"};
  static RigKeys Keys();
  static Result<std::unique_ptr<SquelchSource>> Make(RigContext& context, ModemLine line);

  // `report` is called on the main thread.
  ModemLineSquelch(std::shared_ptr<SerialLines> port, ModemLine line, bool openLevel,
                   std::function<void(bool open)> report);
  void Start() override { m_Timer.start(kSquelchCheckMs); }
  void Check() override;
  void LeaveMainThread(QThread* thread) override;

 private:
  bool Level() const { return m_Line == ModemLine::Cts ? m_Port->Cts() : m_Port->Dsr(); }

  std::shared_ptr<SerialLines> m_Port;
  ModemLine m_Line;
  bool m_OpenLevel;
  SquelchState m_State;
  QTimer m_Timer;
};

}  // namespace olvek

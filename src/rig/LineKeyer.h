// TYPE 2: RTS or DTR of a serial port. Reversed (the usual wiring), the line
// is asserted at rest and cleared while keyed.
#pragma once

#include <memory>

#include "rig/Keyer.h"
#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"
#include "rig/SerialLines.h"

namespace olvek {

enum class KeyingLine { Rts, Dtr };

class LineKeyer : public Keyer {
 public:
  static constexpr RigKey kPortKey{"COMPORT", RigKey::Kind::Number, "1", "COM Port"};
  static constexpr RigKey kLineKey{"LINE", RigKey::Kind::Number, "0", "Keying line (0 RTS, 1 DTR)"};
  static RigKeys Keys();
  static Result<std::unique_ptr<Keyer>> Make(RigContext& context);

  LineKeyer(std::shared_ptr<SerialLines> port, KeyingLine line, bool reversed)
      : m_Port(std::move(port)), m_Line(line), m_Reversed(reversed) {}
  Status Key() override { return Set(!m_Reversed); }
  Status Unkey() override { return Set(m_Reversed); }
  std::string Device() const override { return m_Port->Device(); }
  void CheckPresent() override { m_Port->CheckPresent(); }
  void LeaveMainThread(QThread* thread) override { m_Port->HandTo(thread); }

 private:
  Status Set(bool asserted) { return m_Line == KeyingLine::Rts ? m_Port->SetRts(asserted) : m_Port->SetDtr(asserted); }

  std::shared_ptr<SerialLines> m_Port;
  KeyingLine m_Line;
  bool m_Reversed;
};

}  // namespace olvek

// TYPE 1: the iLink board on a serial port (2400 baud): "T" keys, "R"
// releases. Each byte is a round trip that can take up to a second, so the
// port has a thread of its own: the bytes go out there in the order asked,
// and the outcome of each is reported from there.
#pragma once

#include <memory>

#include "rig/Keyer.h"
#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"
#include "rig/SerialLines.h"
#include "rig/SerialPortThread.h"

namespace olvek {

class IlinkKeyer : public Keyer {
 public:
  static constexpr RigKey kPortKey{"ILINK", RigKey::Kind::Number, "1", "iLink board COM Port"};
  static RigKeys Keys();
  static Result<std::unique_ptr<Keyer>> Make(RigContext& context);

  explicit IlinkKeyer(std::unique_ptr<SerialLines> port) : m_Port(std::move(port)) {}
  Status Key() override { return Write('T', true); }
  Status Unkey() override { return Write('R', false); }
  // After whatever is still on its way: a key in flight is followed by it.
  Status Close() override { return m_Port.Run([](SerialLines& port) { return port.WriteByte('R'); }); }
  std::string Device() const override { return m_Port.Device(); }
  void CheckPresent() override {
    m_Port.Post([](SerialLines& port) {
      port.CheckPresent();
      return Status::Done();
    });
  }
  bool AnswersLater(Outcome outcome) override {
    m_Outcome = std::move(outcome);
    return true;
  }

 private:
  Status Write(uint8_t byte, bool keyed) {
    const auto write = [byte](SerialLines& port) { return port.WriteByte(byte); };
    // Nobody to hear the outcome later: it is waited for.
    if (!m_Outcome) return m_Port.Run(write);
    m_Port.Post(write, [outcome = m_Outcome, keyed](const Status& result) { outcome(keyed, result); });
    return Status::Done();
  }

  SerialPortThread m_Port;
  Outcome m_Outcome;
};

}  // namespace olvek

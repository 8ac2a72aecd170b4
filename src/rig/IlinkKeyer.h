// TYPE 1: the iLink board on a serial port (2400 baud): "T" keys, "R" releases.
#pragma once

#include <memory>

#include "rig/Keyer.h"
#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"
#include "rig/SerialLines.h"

namespace olvek {

class IlinkKeyer : public Keyer {
 public:
  static constexpr RigKey kPortKey{"ILINK", RigKey::Kind::Number, "1", "iLink board COM Port"};
  static RigKeys Keys();
  static Result<std::unique_ptr<Keyer>> Make(RigContext& context);

  explicit IlinkKeyer(std::shared_ptr<SerialLines> port) : m_Port(std::move(port)) {}
  Status Key() override { return m_Port->WriteByte('T'); }
  Status Unkey() override { return m_Port->WriteByte('R'); }
  std::string Device() const override { return m_Port->Device(); }
  void CheckPresent() override { m_Port->CheckPresent(); }

 private:
  std::shared_ptr<SerialLines> m_Port;
};

}  // namespace olvek

// TYPE 4: the Harkel board (300 baud), which keys the transmitter and reads
// the receiver's signal level on one port, on its own thread: keying only
// tells the thread what is wanted, and the thread reports the squelch.
#pragma once

#include <memory>

#include "rig/HarkelBoard.h"
#include "rig/Keyer.h"
#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"

namespace olvek {

class HarkelKeyer : public Keyer {
 public:
  static constexpr int kType = 4;  // its value of TYPE
  static constexpr RigKey kPortKey{"HRKCOMPORT", RigKey::Kind::Number, "1", "Harkel board COM Port"};
  static constexpr RigKey kDigitalKey{"HRKDIGSQL", RigKey::Kind::Number, "1", "Digital Squelch"};
  static constexpr RigKey kActiveHighKey{"HRKDIGSQLACT", RigKey::Kind::Number, "1", "Digital Squelch Active High"};
  static constexpr RigKey kLevelKey{"HRKSQLLEVEL", RigKey::Kind::Number, "6", "Analog Squelch Level (0-15)"};
  static RigKeys Keys();
  static Result<std::unique_ptr<Keyer>> Make(RigContext& context);

  HarkelKeyer(std::unique_ptr<HarkelBoard> board, std::string device)
      : m_Board(std::move(board)), m_Device(std::move(device)) {}
  void Start() override { m_Board->Start(); }
  Status Key() override {
    m_Board->SetKeyed(true);
    return Status::Done();
  }
  Status Unkey() override {
    m_Board->SetKeyed(false);
    return Status::Done();
  }
  // Unkeys the board and releases it.
  Status Close() override {
    m_Board->SetKeyed(false);
    return m_Board->Stop();
  }
  std::string Device() const override { return "the Harkel board on " + m_Device; }
  void SetSquelchLevel(int level) override { m_Board->SetSquelchLevel(level); }
  bool SensesSquelch() const override { return true; }

 private:
  std::unique_ptr<HarkelBoard> m_Board;
  std::string m_Device;
};

}  // namespace olvek

// Keying and squelch on lines that the kernel reports by events: the GPIO
// pins of a CM108-family USB sound card (its HID interface), and GPIO lines
// of a board such as a Raspberry Pi. The shared rules live here: the
// active level of each line, and a squelch thread that waits for the line
// to change (no polling).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/Result.h"
#include "core/StopFlag.h"
#include "rig/Keyer.h"
#include "rig/SquelchSource.h"

namespace olvek {

// A keying output, set to its electrical level.
class EdgeOutput {
 public:
  virtual ~EdgeOutput() = default;
  virtual Status Set(bool high) = 0;
  // Looks, without setting it, whether the device is still there, where
  // the system lets that be seen; a loss is reported as a failed Set's.
  virtual void CheckPresent() {}
};

// A squelch input.
class EdgeInput {
 public:
  virtual ~EdgeInput() = default;
  // Waits for the input to change, up to `timeoutMs`, and returns its
  // electrical level then; none when nothing changed or on error.
  virtual std::optional<bool> WaitLevel(int timeoutMs) = 0;
  // The level now, or none where the hardware reports only changes.
  virtual std::optional<bool> Level() = 0;
};

class EdgeKeyer : public Keyer {
 public:
  EdgeKeyer(std::unique_ptr<EdgeOutput> output, bool activeLow, std::string device)
      : m_Output(std::move(output)), m_ActiveLow(activeLow), m_Device(std::move(device)) {}
  Status Key() override { return m_Output->Set(!m_ActiveLow); }
  Status Unkey() override { return m_Output->Set(m_ActiveLow); }
  std::string Device() const override { return m_Device; }
  void CheckPresent() override { m_Output->CheckPresent(); }

 private:
  std::unique_ptr<EdgeOutput> m_Output;
  bool m_ActiveLow;
  std::string m_Device;
};

class EdgeSquelch : public SquelchSource {
 public:
  // `report` is called on the squelch thread.
  EdgeSquelch(std::unique_ptr<EdgeInput> input, bool activeLow, std::function<void(bool open)> report);
  ~EdgeSquelch() override;
  void Start() override;

 private:
  void Run();

  std::unique_ptr<EdgeInput> m_Input;
  bool m_ActiveLow;
  SquelchState m_State;  // the squelch thread's
  StopFlag m_Stop;
  std::thread m_Thread;
};

}  // namespace olvek

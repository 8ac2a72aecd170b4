// Keying and squelch on lines that the kernel reports by events: the GPIO
// pins of a CM108-family USB sound card (its HID interface), and GPIO lines
// of a board such as a Raspberry Pi. The shared rules live here: the
// active level of each line, the unkeyed level from the start, and a
// squelch thread that waits for the line to change (no polling).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/FdOwner.h"
#include "core/StopFlag.h"
#include "rig/WriteResult.h"

namespace olvek {

// What a keying and squelch device does; one class per kind of hardware.
class EdgeLines {
 public:
  virtual ~EdgeLines() = default;
  // Sets the keying output to its electrical level.
  virtual WriteResult SetPtt(bool high) = 0;
  // Waits for the squelch input to change, up to `timeoutMs`, and returns
  // its electrical level then; none when nothing changed or on error.
  virtual std::optional<bool> WaitSquelch(int timeoutMs) = 0;
  // The squelch input's level now, or none if there is no input.
  virtual std::optional<bool> SquelchLevel() = 0;
};

// Keyer and squelch on EdgeLines, with the active-low settings.
class EdgeRig {
 public:
  EdgeRig(std::unique_ptr<EdgeLines> lines, bool pttActiveLow, bool squelchActiveLow, bool squelch,
          std::function<void(bool open)> onSquelch);
  ~EdgeRig();
  WriteResult Key() { return m_Lines->SetPtt(!m_PttActiveLow); }
  WriteResult Unkey() { return m_Lines->SetPtt(m_PttActiveLow); }
  // Ends the squelch thread and makes a last attempt to unkey.
  WriteResult Stop();

 private:
  void Run();

  std::unique_ptr<EdgeLines> m_Lines;
  bool m_PttActiveLow;
  bool m_SquelchActiveLow;
  std::function<void(bool)> m_OnSquelch;
  StopFlag m_Stop;
  std::thread m_Thread;
};

// The CM108 family's HID reports: an output report sets GPIO pin `pin`
// (1 to 8), and the COS is a bit of the input report's first byte.
std::array<uint8_t, 5> Cm108OutputReport(int pin, bool high);
bool Cm108InputBit(const uint8_t* report, size_t size, int bit);

// A CM108-family HID device through its hidraw node (`fd`, read and write).
std::unique_ptr<EdgeLines> MakeCm108Lines(FdOwner fd, int pttPin, int cosBit);
// The hidraw node of the same USB device as the ALSA card that `pcmName`
// names ("plughw:1,0", "hw:CARD=Device,DEV=0", ...); failing that, of the
// first C-Media device; empty when there is none. `sysfs` is /sys.
std::string FindCm108Hidraw(const std::string& pcmName, const std::string& sysfs = "/sys");

// A PTT output line and a COS input line on a GPIO chip (libgpiod); a line
// number below 0 is not used. Empty with `error` on failure.
std::unique_ptr<EdgeLines> MakeGpioLines(const std::string& chip, int pttLine, bool pttRestingHigh, int cosLine,
                                         std::string& error);

}  // namespace olvek

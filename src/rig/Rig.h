// The radio's keying and squelch hardware, as the settings configure it:
// the keying method's port and keyer, the squelch line checks (on the main
// thread, every 50 ms) or the Harkel board's thread. Squelch changes reach
// the controller on the main thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Clock.h"
#include "rig/CatRig.h"
#include "rig/HarkelBoard.h"
#include "rig/Keyer.h"
#include "rig/LineSquelch.h"
#include "rig/SerialLines.h"

namespace olvek {

enum class KeyingMethod { ContinuousTone = 0, Ilink = 1, SerialLine = 2, Vox = 3, Harkel = 4, Cm108 = 5, Gpio = 6, Cat = 7 };
enum class SquelchLine { None = 0, Cts = 1, Dsr = 2, Cm108 = 3, Gpio = 4, CatDcd = 5 };

struct RigConfig {
  int method = 3;
  std::string keyingDevice;  // methods 1, 2 and 4: the port's device path
  KeyingLine line = KeyingLine::Rts;
  bool reversed = true;
  SquelchLine squelchLine = SquelchLine::None;
  bool squelchReversed = false;
  HarkelBoard::Settings harkel;
  CatSettings cat;
};

// What the opened port and the rest need, by method.
int BaudRateFor(int method);

class Rig {
 public:
  struct Events {
    std::function<void(bool open)> squelch;
    // The operator's message ("Cannot Open Comm Port"), and what the system said.
    std::function<void(const std::string& message, const std::string& detail)> portError;
    std::function<void(const std::string& line)> log;
  };

  // Opens the lines of a port; tests put a fake in.
  using PortOpener = std::function<SerialOpen(const std::string& device, int baud, bool rts, bool dtr)>;

  Rig(Events events, const Clock& clock, PortOpener open = OpenSerialPort);
  ~Rig();

  // Opens what the method needs and unkeys. The gateway runs on when a port
  // cannot be opened; keying then does nothing.
  void Configure(const RigConfig& config);
  // Unkeys and releases the port, leaving its lines at the unkeyed level.
  void Close();
  void Key();
  void Unkey();
  void SetHarkelSquelchLevel(int level);
  // One squelch line check; the timer calls it, and so may a test.
  void CheckSquelchLine();
  bool PortOpen() const { return m_Lines != nullptr || m_Board != nullptr || m_Cat != nullptr; }

 private:
  // From a worker thread to the main thread.
  void Post(std::function<void()> work);
  void StartCat();

  RigConfig m_Config;
  Events m_Events;
  const Clock& m_Clock;
  PortOpener m_Open;
  std::unique_ptr<SerialLines> m_Lines;
  std::unique_ptr<Keyer> m_Keyer;
  std::optional<LineSquelch> m_Squelch;
  std::unique_ptr<HarkelBoard> m_Board;
  std::unique_ptr<CatRig> m_Cat;
  QObject m_Context;
  QTimer m_SquelchTimer;
};

}  // namespace olvek

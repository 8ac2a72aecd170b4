// The radio's keying and squelch hardware, as the settings configure it:
// the keying method's port and keyer, the squelch line checks (on the main
// thread, every 50 ms) or the Harkel board's thread. Squelch changes reach
// the controller on the main thread. A keying write that fails is logged;
// an unkey that fails is tried again every half second until it holds, a
// Key or the close (CAT and the Harkel board do the same on their threads).
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Clock.h"
#include "rig/CatRig.h"
#include "rig/EdgeSquelch.h"
#include "rig/HarkelBoard.h"
#include "rig/Keyer.h"
#include "rig/LineSquelch.h"
#include "rig/SerialLines.h"

namespace olvek {

enum class KeyingMethod { ContinuousTone = 0, Ilink = 1, SerialLine = 2, Vox = 3, Harkel = 4, Cm108 = 5, Gpio = 6, Cat = 7 };
enum class SquelchLine { None = 0, Cts = 1, Dsr = 2, Cm108 = 3, Gpio = 4, CatDcd = 5 };

struct HidConfig {
  std::string device;  // a hidraw node; empty: found from the sound card
  std::string alsaPcm;  // the sound card in use, to find its HID node
  int pttPin = 3;      // GPIO pin of the PTT (3 is the common wiring)
  int cosBit = 1;      // bit of the input report's first byte wired to the COS
  bool cosReversed = false;
};

struct GpioConfig {
  std::string chip = "gpiochip0";
  int ptt = 17;  // line numbers on the chip; below 0: not used
  bool pttActiveLow = false;
  int cos = 27;
  bool cosActiveLow = false;
};

struct RigConfig {
  int method = 3;
  std::string keyingDevice;  // methods 1, 2 and 4: the port's device path
  KeyingLine line = KeyingLine::Rts;
  bool reversed = true;
  SquelchLine squelchLine = SquelchLine::None;
  bool squelchReversed = false;
  HarkelBoard::Settings harkel;
  CatSettings cat;
  HidConfig hid;
  GpioConfig gpio;
};

// What the opened port and the rest need, by method.
int BaudRateFor(int method);

class Rig {
 public:
  struct Events {
    std::function<void(bool open)> squelch;
    // The operator's message ("Cannot Open Comm Port"), and what the system said.
    std::function<void(const std::string& message, const std::string& detail)> portError;
    // Also where a keying write failed, with the device and the reason.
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
  bool PortOpen() const { return m_Lines || m_Board || m_Cat || m_Edge; }
  // Whether the last unkey could not be done, so that the transmitter may
  // still be keyed: while running, that of the port's or device's keyer;
  // after Close, the last attempt of any part (CAT and the Harkel board
  // report theirs when they end).
  bool UnkeyFailed() const { return m_UnkeyFailures > 0; }

 private:
  // From a worker thread to the main thread.
  void Post(std::function<void()> work);
  void StartCat();
  void StartEdge();
  void TryUnkey();
  // The outcome of the last unkey a closing part made on its own.
  void NoteLastUnkey(const WriteResult& result, const std::string& device);

  RigConfig m_Config;
  Events m_Events;
  const Clock& m_Clock;
  PortOpener m_Open;
  std::unique_ptr<SerialLines> m_Lines;
  std::unique_ptr<Keyer> m_Keyer;
  std::optional<LineSquelch> m_Squelch;
  std::unique_ptr<HarkelBoard> m_Board;
  std::unique_ptr<CatRig> m_Cat;
  std::unique_ptr<EdgeRig> m_Edge;
  bool m_EdgeKeys = false;
  std::string m_KeyingDevice;  // what the keyer writes to, for the log
  int m_UnkeyFailures = 0;     // unkeys in a row that failed
  QObject m_Context;
  QTimer m_SquelchTimer;
  QTimer m_UnkeyRetry;
};

}  // namespace olvek

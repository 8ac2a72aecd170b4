// The Harkel interface board: one-byte commands at 300 baud, each answered
// by one byte that carries the received signal level. Its own thread keeps
// the board keyed while the transmitter is (the board drops out unless the
// transmit command is repeated), and otherwise polls the signal level
// against the squelch threshold.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Clock.h"
#include "core/ElapsedTimer.h"
#include "core/StopFlag.h"
#include "rig/SerialLines.h"
#include "rig/SquelchSource.h"

class QThread;

namespace olvek {

class HarkelBoard {
 public:
  static constexpr uint8_t kReset = 0x66;
  static constexpr uint8_t kTransmit = 0xCA;
  static constexpr uint8_t kRelease = 0xA0;
  static constexpr uint8_t kNeedsReset = 0x10;
  static constexpr int kReadTimeoutMs = 150;

  struct Settings {
    bool digitalSquelch = true;
    bool digitalActiveHigh = true;
    int squelchLevel = 6;   // 0..15: the squelch opens above it
    int settlingMs = 1000;  // after unkeying, before the level is read again
    // The board drops out unless the transmit command comes again this often.
    int transmitRepeatMs = 5000;
  };

  // The receive-mode status request for these settings.
  static uint8_t RxCommand(const Settings& settings) {
    return static_cast<uint8_t>((settings.digitalSquelch ? 0xA8 : 0xA9) + (settings.digitalActiveHigh ? 0x02 : 0));
  }
  // The signal level an answer carries.
  static int Level(uint8_t answer) { return 15 - (answer & 0x0F); }

  // `onSquelch`, `log` and `fault` (what a failed transmit command said,
  // empty once it holds) are called on the board's thread.
  HarkelBoard(std::unique_ptr<SerialLines> lines, Settings settings, const Clock& clock,
              std::function<void(bool open)> onSquelch, std::function<void(const std::string& line)> log = {},
              std::function<void(const std::string& fault)> fault = {});
  ~HarkelBoard();

  void Start();
  // Releases the board (unkeyed, then the final command) and ends the
  // thread; says whether the board took the unkeying command.
  Status Stop();
  void SetKeyed(bool keyed) { m_Keyed = keyed; }
  void SetSquelchLevel(int level) { m_SquelchLevel = level; }

 private:
  struct Answer {
    Status written;
    std::optional<uint8_t> byte;
  };
  void Run();
  Answer Command(uint8_t command);
  // The keyed pass: the transmit command when due.
  void KeepKeyed(bool firstPass);
  void Initialise();
  // Sleeps, but wakes at once when stopped; false then.
  bool Pause(int ms);

  std::unique_ptr<SerialLines> m_Lines;
  Settings m_Settings;
  const Clock& m_Clock;
  SquelchState m_Squelch;  // the board's thread only
  std::function<void(const std::string&)> m_Log;
  std::function<void(const std::string&)> m_Fault;
  std::string m_Device;
  std::atomic<bool> m_Keyed{false};
  std::atomic<int> m_SquelchLevel;
  // The board's thread only: the transmit command's timing and failures.
  ElapsedTimer m_SinceTransmit;
  int m_TransmitFailures = 0;
  std::optional<Status> m_Released;
  StopFlag m_Stop;
  // A QThread: the port's notifiers work only on one.
  std::unique_ptr<QThread> m_Thread;
};

}  // namespace olvek

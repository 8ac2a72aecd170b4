// A serial port as the keying and squelch code uses it: the modem lines and
// one-byte exchanges. The real one is a QSerialPort; tests use a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Result.h"

class QThread;

namespace olvek {

class SerialLines {
 public:
  virtual ~SerialLines() = default;
  virtual Status SetRts(bool asserted) = 0;
  virtual Status SetDtr(bool asserted) = 0;
  virtual bool Cts() = 0;
  virtual bool Dsr() = 0;
  virtual Status WriteByte(uint8_t byte) = 0;
  // One byte, or none after `timeoutMs`.
  virtual std::optional<uint8_t> ReadByte(int timeoutMs) = 0;
  // Whether the lines keep their last level when the port closes (and when
  // the program dies); the kernel drops them otherwise.
  virtual Status KeepLinesOnClose(bool keep) = 0;
  // The path it was opened with, for the log.
  virtual std::string Device() const = 0;
  // Gives the port to `thread`, which uses it from then on (and ends it).
  virtual void HandTo(QThread* thread) { (void)thread; }
  // Told once, with the reason, when the device goes away (unplugged, a
  // pty whose other end closed); on the thread that uses the port.
  virtual void WhenLost(std::function<void(const std::string& reason)> lost) { (void)lost; }
  // Whether it has told of its loss: its modem lines read as nothing then.
  virtual bool IsLost() const { return false; }
  // Looks for a hang-up without writing, and tells of the loss if there is one.
  virtual void CheckPresent() {}
};

struct SerialOpen {
  std::unique_ptr<SerialLines> lines;  // none on failure
  std::string error;                   // the operator's message on failure
  std::string detail;                  // what the system said, for the log
  std::string warning;                 // opened, but the lines could not be set (for the log)
};

// Opens `device` exclusively at `baud`, 8N1, no flow control, with RTS and
// DTR at `rts` and `dtr` from the start.
SerialOpen OpenSerialPort(const std::string& device, int baud, bool rts, bool dtr);

// Opens a port as OpenSerialPort does; tests put a fake in.
using PortOpener = std::function<SerialOpen(const std::string& device, int baud, bool rts, bool dtr)>;

}  // namespace olvek

// A serial port on a thread of its own, for a keyer whose every write is a
// round trip (the port may take up to a second to take a byte): the main
// thread asks and goes on, the port's thread does what was asked in order,
// and hands each outcome on. The port is opened elsewhere and closed on its
// thread, once everything asked before the end is done.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "core/Result.h"
#include "rig/SerialLines.h"

class QThread;

namespace olvek {

class SerialPortThread {
 public:
  using Job = std::function<Status(SerialLines& port)>;

  explicit SerialPortThread(std::unique_ptr<SerialLines> port);
  // Does what is still asked, closes the port and ends the thread; it waits
  // for that, so it goes off the main thread (the rig's closer).
  ~SerialPortThread();
  SerialPortThread(const SerialPortThread&) = delete;
  SerialPortThread& operator=(const SerialPortThread&) = delete;

  // `job` runs on the port's thread after everything asked before it, and
  // `done` (may be empty) there with its result.
  void Post(Job job, std::function<void(const Status&)> done = {});
  // The same, waiting for the result; never from the port's own thread.
  Status Run(Job job);
  const std::string& Device() const { return m_Device; }

 private:
  std::string m_Device;
  std::unique_ptr<SerialLines> m_Port;  // used on m_Thread only
  std::unique_ptr<QThread> m_Thread;
  std::unique_ptr<QObject> m_Worker;  // lives on m_Thread: what is posted to it runs there
};

}  // namespace olvek

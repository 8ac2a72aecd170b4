// The end of a run: once everything is told to stop, it waits for the sound
// devices to report their close (looking every 20 ms, about 5 s at most:
// a device that never reports is not waited for forever), then finishes
// once (what is let go off the main thread, the rig, says when it has
// gone) and calls the caller back.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace olvek {

class ShutdownSequence {
 public:
  // `finish` calls its argument once it is done.
  using Finish = std::function<void(std::function<void()> finished)>;
  ShutdownSequence(std::function<bool()> devicesClosed, Finish finish, int pollMs = 20, int maxPolls = 250);

  // From here on nothing new is started (no connect, no retry).
  void Begin() { m_Started = true; }
  bool Started() const { return m_Started; }
  // Finishes at once when the devices are closed already; `done` may be empty.
  void AwaitDevices(std::function<void()> done);

 private:
  void Poll();

  std::function<bool()> m_DevicesClosed;
  Finish m_Finish;
  std::function<void()> m_Done;
  int m_PollMs;
  int m_MaxPolls;
  bool m_Started = false;
  bool m_Waiting = false;
  int m_Polls = 0;
  QObject m_Context;
  QTimer m_Timer;
};

}  // namespace olvek

// Lets go, on a thread of its own, of what can take long to end (threads to
// join, ports to close, a last message to a server), one after another in
// the order given, and tells the main thread when each has gone: the main
// thread runs the sound engine and never waits for them. A part with a
// thread affinity (a serial port, a timer) is moved to Thread() first, so
// that it ends there. The closer's own end waits for what is still closing.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QThread;

namespace olvek {

class BackgroundCloser {
 public:
  BackgroundCloser();
  ~BackgroundCloser();
  BackgroundCloser(const BackgroundCloser&) = delete;
  BackgroundCloser& operator=(const BackgroundCloser&) = delete;

  // `close` runs on the closer's thread, after everything given before it;
  // `closed` (may be empty) then runs on the main thread, unless the closer
  // is gone by then.
  void Close(std::function<void()> close, std::function<void()> closed = {});
  // Whether something given to it has not been reported closed yet.
  bool Busy() const { return m_Pending > 0; }
  // The thread it closes on (started on first use), for parts to move to.
  QThread* Thread();

 private:
  std::unique_ptr<QThread> m_Thread;
  std::unique_ptr<QObject> m_Worker;  // lives on m_Thread: what is posted to it runs there
  int m_Pending = 0;                  // main thread only
  // Declared last: results still queued die with it.
  QObject m_Context;
};

}  // namespace olvek

// Does, on a thread of its own, what can take long and must not hold up
// the main thread (which runs the sound engine): letting go of a rig or a
// session (threads to join, ports to close, a last message to a server),
// listing the machine's devices. One job after another in the order given;
// the main thread hears when each is done. A part with a thread affinity
// (a serial port, a timer) is moved to Thread() first, so that it ends
// there. The worker's own end waits for what is still under way.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QThread;

namespace olvek {

class BackgroundWorker {
 public:
  BackgroundWorker();
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // `work` runs on the worker's thread, after everything given before it,
  // and what it holds goes there too; `done` (may be empty) then runs on
  // the main thread, unless the worker is gone by then.
  void Run(std::function<void()> work, std::function<void()> done = {});
  // Whether something given to it has not been reported done yet.
  bool Busy() const { return m_Pending > 0; }
  // The thread it works on (started on first use), for parts to move to.
  QThread* Thread();

 private:
  std::unique_ptr<QThread> m_Thread;
  std::unique_ptr<QObject> m_Worker;  // lives on m_Thread: what is posted to it runs there
  int m_Pending = 0;                  // main thread only
  // Declared last: results still queued die with it.
  QObject m_Context;
};

}  // namespace olvek

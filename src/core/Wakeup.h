// Lets a worker sleep until there is work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace olvek {

class Wakeup {
 public:
  void Signal() {
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Signalled = true;
    }
    m_Cv.notify_all();
  }
  // Sleeps until signalled; a signal given before the wait is not lost.
  void Wait() {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Cv.wait(lock, [&] { return m_Signalled; });
    m_Signalled = false;
  }
  // Sleeps until signalled or until `done` holds, looked at on each signal.
  // Where workers share one Wakeup, one may take the signal meant for
  // another; a worker told to stop still ends its wait, and leaves the
  // signal to whoever it was for.
  template <typename Done>
  void WaitUnless(Done done) {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Cv.wait(lock, [&] { return m_Signalled || done(); });
    if (!done()) m_Signalled = false;
  }
  void WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Cv.wait_for(lock, timeout, [&] { return m_Signalled; });
    m_Signalled = false;
  }

 private:
  std::mutex m_Lock;
  std::condition_variable m_Cv;
  bool m_Signalled = false;
};

}  // namespace olvek

// Tells the threads of one session to end. Besides the flag it has a file
// descriptor that becomes readable when raised, so a thread blocked in
// poll() on its socket wakes at once instead of polling the flag.
#pragma once

#include <atomic>

#include "core/FdOwner.h"

namespace olvek {

class StopFlag {
 public:
  StopFlag();
  StopFlag(const StopFlag&) = delete;
  StopFlag& operator=(const StopFlag&) = delete;

  void Raise();
  bool IsRaised() const { return m_Raised.load(std::memory_order_acquire); }
  // Readable once raised; -1 when no descriptor could be made (waits then
  // fall back to short sleeps).
  int WakeFd() const { return m_Wake.Get(); }

 private:
  std::atomic<bool> m_Raised{false};
  FdOwner m_Wake;
};

}  // namespace olvek

// Waits, without an event loop, until a condition holds or a generous
// deadline passes; tests assert on the condition, never on the time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace olvek::test {

inline bool Eventually(const std::function<bool()>& done, int deadlineMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace olvek::test

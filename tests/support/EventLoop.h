// Runs the Qt event loop until a condition holds or a generous deadline
// passes; tests assert on the condition, never on how long it took.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace olvek::test {

inline bool RunUntil(const std::function<bool()>& done, int deadlineMs = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > deadlineMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

inline void RunFor(int ms) {
  RunUntil([] { return false; }, ms);
}

}  // namespace olvek::test

// The main thread owns every part of the gateway that has no lock: the
// controller and its parts, the sound engine, the rig's keying. Worker
// threads hand over by posting to it (see src/README.md).
#pragma once

#include <QCoreApplication>
#include <QThread>

namespace olvek {

// True on the thread of the Qt application (or when there is none yet).
inline bool OnMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

}  // namespace olvek

// Checked in every build: a call from the wrong thread is a race that no
// test would catch reliably.
#define OLVEK_ASSERT_MAIN_THREAD()                                                          \
  do {                                                                                      \
    if (!::olvek::OnMainThread()) ::olvek::AbortOffMainThread(__FILE__, __LINE__);          \
  } while (0)

namespace olvek {
[[noreturn]] void AbortOffMainThread(const char* file, int line);
}  // namespace olvek

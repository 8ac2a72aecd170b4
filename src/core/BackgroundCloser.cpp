#include "core/BackgroundCloser.h"

#include <QThread>

#include "core/MainThread.h"

namespace olvek {

BackgroundCloser::BackgroundCloser() = default;

BackgroundCloser::~BackgroundCloser() {
  if (!m_Thread) return;
  // Posted after everything else: whatever was given is closed before the
  // thread ends.
  QMetaObject::invokeMethod(m_Worker.get(), [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
  m_Thread->wait();
}

QThread* BackgroundCloser::Thread() {
  if (!m_Thread) {
    m_Thread = std::make_unique<QThread>();
    m_Thread->setObjectName("closer");
    m_Worker = std::make_unique<QObject>();
    m_Worker->moveToThread(m_Thread.get());
    m_Thread->start();
  }
  return m_Thread.get();
}

void BackgroundCloser::Close(std::function<void()> close, std::function<void()> closed) {
  OLVEK_ASSERT_MAIN_THREAD();
  Thread();
  ++m_Pending;
  QMetaObject::invokeMethod(
      m_Worker.get(),
      [this, close = std::move(close), closed = std::move(closed)]() mutable {
        close();
        close = nullptr;  // what it held goes here too, not on the main thread
        QMetaObject::invokeMethod(
            &m_Context,
            [this, closed = std::move(closed)] {
              --m_Pending;
              if (closed) closed();
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

}  // namespace olvek

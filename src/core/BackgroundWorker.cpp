#include "core/BackgroundWorker.h"

#include <QThread>

#include "core/MainThread.h"

namespace olvek {

BackgroundWorker::BackgroundWorker() = default;

BackgroundWorker::~BackgroundWorker() {
  if (!m_Thread) return;
  // Posted after everything else: whatever was given is done before the
  // thread ends.
  QMetaObject::invokeMethod(m_Worker.get(), [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
  m_Thread->wait();
}

QThread* BackgroundWorker::Thread() {
  if (!m_Thread) {
    m_Thread = std::make_unique<QThread>();
    m_Thread->setObjectName("background");
    m_Worker = std::make_unique<QObject>();
    m_Worker->moveToThread(m_Thread.get());
    m_Thread->start();
  }
  return m_Thread.get();
}

void BackgroundWorker::Run(std::function<void()> work, std::function<void()> done) {
  OLVEK_ASSERT_MAIN_THREAD();
  Thread();
  ++m_Pending;
  QMetaObject::invokeMethod(
      m_Worker.get(),
      [this, work = std::move(work), done = std::move(done)]() mutable {
        work();
        work = nullptr;  // what it held goes here too, not on the main thread
        QMetaObject::invokeMethod(
            &m_Context,
            [this, done = std::move(done)] {
              --m_Pending;
              if (done) done();
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

}  // namespace olvek

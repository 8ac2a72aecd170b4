/*
 * Runs every use of one serial port on its own QThread by queuing lambdas to a QObject that lives
 * there, so jobs run one at a time in the order they were asked. Post returns at once, Run blocks
 * for the result, and the destructor queues the close behind all earlier jobs and waits for the
 * thread to end.
 */
#include "rig/SerialPortThread.h"

#include <QThread>

namespace olvek {

SerialPortThread::SerialPortThread(std::unique_ptr<SerialLines> port)
    : m_Device(port->Device()), m_Port(std::move(port)), m_Thread(std::make_unique<QThread>()),
      m_Worker(std::make_unique<QObject>()) {
  m_Thread->setObjectName("serial port");
  // The port is handed over before the thread starts, so it belongs to that thread before any job
  // can reach it.
  m_Port->HandTo(m_Thread.get());
  m_Worker->moveToThread(m_Thread.get());
  m_Thread->start();
}

SerialPortThread::~SerialPortThread() {
  // After everything asked before: the port closes on the thread that used it.
  QMetaObject::invokeMethod(
      m_Worker.get(),
      [this] {
        m_Port.reset();
        QThread::currentThread()->quit();
      },
      Qt::QueuedConnection);
  m_Thread->wait();
}

void SerialPortThread::Post(Job job, std::function<void(const Status&)> done) {
  QMetaObject::invokeMethod(
      m_Worker.get(),
      [this, job = std::move(job), done = std::move(done)] {
        const Status result = job(*m_Port);
        if (done) done(result);
      },
      Qt::QueuedConnection);
}

Status SerialPortThread::Run(Job job) {
  Status result;
  QMetaObject::invokeMethod(
      m_Worker.get(), [this, &job, &result] { result = job(*m_Port); }, Qt::BlockingQueuedConnection);
  return result;
}

}  // namespace olvek

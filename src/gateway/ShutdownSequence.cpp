/*
 * Polls whether the sound devices have closed, first at once and then on a timer, until they
 * report or the poll count runs out. It then runs the finish step once and calls the caller's
 * callback when finish says it is done.
 */
#include "gateway/ShutdownSequence.h"

#include <utility>

namespace olvek {

ShutdownSequence::ShutdownSequence(std::function<bool()> devicesClosed, Finish finish, int pollMs, int maxPolls)
    : m_DevicesClosed(std::move(devicesClosed)), m_Finish(std::move(finish)), m_PollMs(pollMs), m_MaxPolls(maxPolls) {
  QObject::connect(&m_Timer, &QTimer::timeout, &m_Context, [this] { Poll(); });
}

void ShutdownSequence::AwaitDevices(std::function<void()> done) {
  m_Done = std::move(done);
  m_Polls = 0;
  m_Waiting = true;
  Poll();
  if (m_Waiting) m_Timer.start(m_PollMs);
}

void ShutdownSequence::Poll() {
  // The first look counts too. With the defaults, the 250th look finishes whether or not the
  // devices closed, about 5 s after the wait began.
  if (!m_Waiting || (!m_DevicesClosed() && ++m_Polls < m_MaxPolls)) return;
  m_Waiting = false;
  m_Timer.stop();
  m_Finish([this] {
    // Emptying m_Done before the call means a second report from finish calls nothing.
    if (auto done = std::exchange(m_Done, nullptr)) done();
  });
}

}  // namespace olvek

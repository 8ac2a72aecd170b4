/*
 * Saves the restrictions on a thread of its own. SaveSoon only sets a flag under the lock and
 * wakes the thread. Run clears that flag before it writes, and writes without holding the lock, so
 * a request that arrives during a write causes exactly one more write. The destructor asks the
 * thread to quit, but a save that is still due runs first.
 */
#include "vyra-server/StateSaver.h"

namespace olvek::server {

StateSaver::StateSaver(RestrictionFile file, std::function<std::vector<RestrictedUserInfo>()> snapshot,
                       std::function<void(const std::string&)> log)
    : m_File(std::move(file)), m_Snapshot(std::move(snapshot)), m_Log(std::move(log)), m_Thread([this] { Run(); }) {}

StateSaver::~StateSaver() {
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Quit = true;
  }
  m_Wake.notify_all();
  m_Thread.join();
}

void StateSaver::SaveSoon() {
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Due = true;
  }
  m_Wake.notify_all();
}

void StateSaver::Run() {
  std::unique_lock<std::mutex> lock(m_Lock);
  for (;;) {
    m_Wake.wait(lock, [this] { return m_Due || m_Quit; });
    // Quit takes effect only when nothing is due, so a last requested save finishes before the
    // thread ends.
    if (!m_Due) return;
    m_Due = false;
    lock.unlock();
    if (const Status saved = m_File.Save(m_Snapshot()); !saved) m_Log("cannot keep the restrictions: " + saved.Reason());
    lock.lock();
  }
}

}  // namespace olvek::server

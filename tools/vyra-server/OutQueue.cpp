/*
 * Holds one client's wire-ready messages under a single mutex, with a running byte total that
 * always equals the sum of the queued strings. Add and Take change the deque and the total
 * together. Add wakes every thread blocked in WaitNotEmpty once its message is in.
 */
#include "vyra-server/OutQueue.h"

namespace olvek::server {

bool OutQueue::Add(std::string bytes) {
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    // The bound only refuses when something is already queued: with a bound of 4, a 10-byte
    // message goes into an empty queue, and the next one is refused.
    if (!m_Messages.empty() && m_Bytes + bytes.size() > m_MaxBytes) return false;
    m_Bytes += bytes.size();
    m_Messages.push_back(std::move(bytes));
  }
  m_Added.notify_all();
  return true;
}

std::optional<std::string> OutQueue::Take() {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_Messages.empty()) return std::nullopt;
  std::string bytes = std::move(m_Messages.front());
  m_Messages.pop_front();
  m_Bytes -= bytes.size();
  return bytes;
}

bool OutQueue::WaitNotEmpty(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  return m_Added.wait_for(lock, timeout, [&] { return !m_Messages.empty(); });
}

void OutQueue::Clear() {
  // Declared before the guard, so it is destroyed after the lock is released and the old strings
  // are freed outside the lock.
  std::deque<std::string> doomed;
  std::lock_guard<std::mutex> guard(m_Lock);
  doomed.swap(m_Messages);
  m_Bytes = 0;
}

size_t OutQueue::Count() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_Messages.size();
}

size_t OutQueue::Bytes() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_Bytes;
}

}  // namespace olvek::server

// One client's messages waiting to go out, already in their wire form and
// bounded in bytes: a client that does not read, or an administrator who
// asks for long lists and never takes them, cannot grow the server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace olvek::server {

class OutQueue {
 public:
  explicit OutQueue(size_t maxBytes) : m_MaxBytes(maxBytes) {}

  // False, with nothing added, when the bytes would take the queue past its
  // bound. An empty queue takes any one message, so that none is too long
  // ever to be sent.
  bool Add(std::string bytes);
  // None when empty.
  std::optional<std::string> Take();
  // True once the queue holds something, false when the timeout passes first.
  bool WaitNotEmpty(std::chrono::milliseconds timeout) const;
  void Clear();

  size_t Count() const;
  size_t Bytes() const;

 private:
  const size_t m_MaxBytes;
  mutable std::mutex m_Lock;
  mutable std::condition_variable m_Added;
  std::deque<std::string> m_Messages;
  size_t m_Bytes = 0;
};

}  // namespace olvek::server

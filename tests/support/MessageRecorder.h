// Reads messages from a connected socket on its own thread and remembers
// their commands; a test's peer or station builds on it.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/Msg.h"

namespace olvek::test {

class MessageRecorder {
 public:
  // `onMessage` sees each message, under the recorder's lock.
  void Start(int fd, StopFlag& stop, std::function<void(Msg&)> onMessage = {}) {
    m_Thread = std::thread([this, fd, &stop, onMessage = std::move(onMessage)] {
      SocketSource source(fd, &stop);
      while (!stop.IsRaised()) {
        auto read = ReadMessage(source);
        if (!read) break;  // the end of the connection ends the record
        Msg& msg = *read.Value();
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Commands.push_back(msg.Command());
        if (onMessage) onMessage(msg);
      }
    });
  }
  // The owner sets the stop flag or shuts the socket down first.
  void Join() {
    if (m_Thread.joinable()) m_Thread.join();
  }

  size_t Count(uint8_t command) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return static_cast<size_t>(std::count(m_Commands.begin(), m_Commands.end(), command));
  }
  std::mutex& Lock() const { return m_Lock; }

 private:
  std::thread m_Thread;
  mutable std::mutex m_Lock;
  std::vector<uint8_t> m_Commands;
};

}  // namespace olvek::test

// Keeps the restrictions file up to date on a thread of its own, so that
// no write and no wait for the disk holds up the relay: a request to save
// is only noted, and the newest list goes to the file as soon as the
// thread is free, so a burst of changes makes one or two writes.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vyra-server/RestrictionFile.h"

namespace olvek::server {

class StateSaver {
 public:
  // `snapshot` gives the list as it is now; it is called on the saver's
  // thread. `log` hears of a failed write; the list in memory still holds.
  StateSaver(RestrictionFile file, std::function<std::vector<RestrictedUserInfo>()> snapshot,
             std::function<void(const std::string&)> log);
  // Writes what is still due, then ends.
  ~StateSaver();
  StateSaver(const StateSaver&) = delete;
  StateSaver& operator=(const StateSaver&) = delete;

  void SaveSoon();

 private:
  void Run();

  const RestrictionFile m_File;
  const std::function<std::vector<RestrictedUserInfo>()> m_Snapshot;
  const std::function<void(const std::string&)> m_Log;
  std::mutex m_Lock;
  std::condition_variable m_Wake;
  bool m_Due = false;
  bool m_Quit = false;
  std::thread m_Thread;  // last: it starts once the rest is ready
};

}  // namespace olvek::server

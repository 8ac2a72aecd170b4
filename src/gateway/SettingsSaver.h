// Saving follows the state: a change asks for a save, which comes about
// 2 s later, once for all the changes made meanwhile. The main thread
// takes the snapshot and works out the file's new text; a worker thread
// writes it (the flush to the disk can take long) and posts the result
// back. One write at a time; a change made while one is under way is
// saved after it.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "core/Result.h"
#include "gateway/SettingsStore.h"

namespace olvek {

class SettingsSaver {
 public:
  static constexpr int kDelayMs = 2000;

  // `snapshot` gives what to save; `failed` hears why a save failed (the
  // changes stay pending and are tried again with the next one).
  SettingsSaver(const SettingsStore& store, std::function<SettingsSnapshot()> snapshot,
                std::function<void(const Status&)> failed, int delayMs = kDelayMs);
  // Waits for a write under way: it is the file's.
  ~SettingsSaver();

  // Something the file holds changed: a save within the delay.
  void Changed();
  // Saves now whatever changed, and calls `done` once it is written (or
  // has failed); at once when nothing is pending.
  void Flush(std::function<void()> done);
  bool Writing() const { return m_Writing; }

 private:
  void Start();
  void Written(Status written);
  // Calls those waiting for a flush.
  void Finished();

  const SettingsStore& m_Store;
  std::function<SettingsSnapshot()> m_Snapshot;
  std::function<void(const Status&)> m_Failed;
  std::optional<SettingsSnapshot> m_Saved;  // the last snapshot written
  bool m_Pending = false;                   // a change not yet being written
  bool m_Writing = false;
  std::optional<SettingsWrite> m_Write;     // the one under way
  std::vector<std::function<void()>> m_Flushed;
  std::thread m_Worker;

  // Declared last: queued results die with it.
  QObject m_Context;
  QTimer m_Delay;
};

}  // namespace olvek

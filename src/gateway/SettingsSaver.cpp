#include "gateway/SettingsSaver.h"

#include <utility>

#include "core/MainThread.h"

namespace olvek {

SettingsSaver::SettingsSaver(const SettingsStore& store, std::function<SettingsSnapshot()> snapshot,
                             std::function<void(const Status&)> failed, int delayMs)
    : m_Store(store), m_Snapshot(std::move(snapshot)), m_Failed(std::move(failed)) {
  m_Delay.setSingleShot(true);
  m_Delay.setInterval(delayMs);
  QObject::connect(&m_Delay, &QTimer::timeout, &m_Context, [this] { Start(); });
}

SettingsSaver::~SettingsSaver() {
  if (m_Worker.joinable()) m_Worker.join();
}

void SettingsSaver::Changed() {
  OLVEK_ASSERT_MAIN_THREAD();
  m_Pending = true;
  // The first change of a quiet spell sets the time; later ones ride along.
  if (!m_Delay.isActive() && !m_Writing) m_Delay.start();
}

void SettingsSaver::Flush(std::function<void()> done) {
  OLVEK_ASSERT_MAIN_THREAD();
  if (done) m_Flushed.push_back(std::move(done));
  m_Pending = true;  // the snapshot decides whether anything changed
  m_Delay.stop();
  if (!m_Writing) Start();
}

void SettingsSaver::Start() {
  if (m_Writing) return;
  m_Pending = false;
  SettingsSnapshot snapshot = m_Snapshot();
  if (snapshot == m_Saved) {
    Finished();
    return;
  }
  Result<SettingsWrite> prepared = m_Store.PrepareSave(snapshot);
  if (!prepared) {
    m_Failed(prepared.Failure());
    Finished();
    return;
  }
  m_Saved = std::move(snapshot);
  if (!prepared.Value().Changed()) {
    m_Store.Committed(prepared.Value());
    Finished();
    return;
  }
  if (m_Worker.joinable()) m_Worker.join();  // done already: it posted its result
  m_Writing = true;
  m_Write.emplace(std::move(prepared).Value());
  const SettingsWrite* write = &*m_Write;
  m_Worker = std::thread([this, write] {
    Status written = write->Write();
    QMetaObject::invokeMethod(
        &m_Context, [this, written = std::move(written)]() mutable { Written(std::move(written)); },
        Qt::QueuedConnection);
  });
}

void SettingsSaver::Finished() {
  for (auto& done : std::exchange(m_Flushed, {})) done();
}

void SettingsSaver::Written(Status written) {
  m_Writing = false;
  if (written) {
    m_Store.Committed(*m_Write);
  } else {
    m_Saved.reset();  // tried again with the next save
    m_Failed(written);
  }
  m_Write.reset();
  if (!m_Flushed.empty()) {
    // What changed while the file was written is in the next save; a
    // failed one is not tried again at once.
    if (written && m_Pending) {
      Start();
      return;
    }
    Finished();
    return;
  }
  if (m_Pending) m_Delay.start();
}

}  // namespace olvek

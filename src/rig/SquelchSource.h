// Sensing the receiver's squelch: one small class per source (SQLLINE)
// behind one interface. A source reports what it sees, as it sees it; the
// timing that is the same for every source (when a drop is a close, the
// settling after a transmission, the time-out) is the gateway's squelch
// stage (core/SquelchStage.h). What the sources share is here: the squelch
// is closed until a source says otherwise, only a change is passed on, and
// sources that poll do so every 50 ms.
#pragma once

#include <functional>
#include <optional>
#include <utility>

class QThread;

namespace olvek {

// How often a polled squelch is looked at (CTS and DSR, the Harkel board's
// level, the rig's DCD over CAT).
inline constexpr int kSquelchCheckMs = 50;

// The squelch as the gateway has been told of it.
class SquelchState {
 public:
  // `open`: what the gateway is taken to know at the start, unreported.
  explicit SquelchState(std::function<void(bool open)> report, bool open = false)
      : m_Report(std::move(report)), m_Open(open) {}
  // Reports `open` when it is a change.
  void Set(bool open) {
    if (open == m_Open) return;
    m_Open = open;
    if (m_Report) m_Report(open);
  }

 private:
  std::function<void(bool)> m_Report;
  bool m_Open;
};

class SquelchSource {
 public:
  virtual ~SquelchSource() = default;
  // Begins sensing once all parts of the rig are made; it ends with the object.
  virtual void Start() {}
  // One check of a source that the main thread polls; its timer calls it,
  // and so may a test.
  virtual void Check() {}
  // What a source that measures its signal measures now (the tone
  // squelch: the tone's level), in dBFS; none where it does not, or while
  // there is nothing to measure.
  virtual std::optional<float> LevelDbfs() const { return std::nullopt; }
  // Before it is closed on `thread`: stops what it does on the main thread
  // (a timer, listening to the audio) and gives that thread what belongs to
  // the main thread (a serial port's notifier), so that it ends there.
  virtual void LeaveMainThread(QThread* thread) { (void)thread; }
};

}  // namespace olvek

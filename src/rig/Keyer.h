// Keying the transmitter: one small class per keying method (TYPE) behind
// one interface. The Rig tries a failed unkey again and makes the last
// attempt at its close; a keyer with a thread of its own (CAT, the Harkel
// board) only takes the wanted state and keeps to it there.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/Result.h"

class QThread;

namespace olvek {

// The continuous keying tone of method 0, for the sound output to mix in.
struct ToneSettings {
  int frequencyHz = 80;
  int amplitude = 200;
};

class Keyer {
 public:
  virtual ~Keyer() = default;
  virtual Status Key() = 0;
  virtual Status Unkey() = 0;
  // The last attempt to unkey before the hardware is let go; says whether
  // the transmitter is unkeyed.
  virtual Status Close() { return Unkey(); }
  // What it keys, for the log; empty when nothing on the hardware is keyed
  // (the keying tone, VOX).
  virtual std::string Device() const { return {}; }
  // Begins work once all parts of the rig are made (a thread, a link).
  virtual void Start() {}
  virtual std::optional<ToneSettings> Tone() const { return std::nullopt; }
  // The Harkel board's analog squelch level (the main slider with TYPE 4).
  virtual void SetSquelchLevel(int level) { (void)level; }
  // Whether it reports the squelch by itself, whatever SQLLINE says.
  virtual bool SensesSquelch() const { return false; }
  // Looks, without keying, whether its device is still there, and reports
  // the loss as a failed write would; the rig asks every 2 s. A keyer whose
  // own thread talks to its device all along (CAT, the Harkel board) finds
  // a loss there.
  virtual void CheckPresent() {}

  // A keyer whose writes are round trips (the iLink board) makes them in
  // order on a thread of its own, so that the main thread never waits: once
  // given `outcome` it says yes, its Key and Unkey return at once, and the
  // result of each reaches `outcome` later, on that thread.
  using Outcome = std::function<void(bool keyed, const Status& result)>;
  virtual bool AnswersLater(Outcome outcome) {
    (void)outcome;
    return false;
  }
  // Before it is closed on `thread`: gives that thread what of it belongs
  // to the main thread (a serial port's notifier), so that it ends there.
  virtual void LeaveMainThread(QThread* thread) { (void)thread; }
};

}  // namespace olvek

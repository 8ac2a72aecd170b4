// The receiver's squelch as the gateway acts on it, whatever senses it: a
// serial port's CTS or DSR, the Harkel board's level, a CM108 or GPIO
// input, the rig's DCD, the audio level (VOX). A source only feeds what it
// sees now; the timing is here, the same for every source:
// - it opens at once and closes only once the source has stayed closed for
//   kCloseAfterMs, so that a short drop in a weak signal is ignored;
// - after the gateway's own transmission an open counts only once the
//   settling time has passed (the receiver's squelch tail);
// - open without a break for the time-out, it is "open too long": nothing
//   it opened goes on until it has closed and opened again.
// A new source is one more caller of Feed. All on the main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "core/Clock.h"
#include "core/ElapsedTimer.h"

namespace olvek {

class SquelchStage {
 public:
  static constexpr uint32_t kCloseAfterMs = 500;
  // How often a caller should Check while HasDeadline().
  static constexpr int kCheckMs = 50;

  struct Events {
    std::function<void(bool open)> changed;
    // Open for the time-out without a break: told once, until it closes.
    std::function<void()> openTooLong;
  };

  SquelchStage(const Clock& clock, Events events);

  // Milliseconds; a time-out of 0 is none.
  void SetTiming(uint32_t settlingMs, uint32_t timeoutMs);
  // What the source sees now; only a change matters, so a polled source
  // may feed every reading.
  void Feed(bool open);
  // The gateway's transmitter was released: opens wait for the settling.
  void TransmitterReleased();
  // Time has passed: a close that has lasted, the end of the settling, the
  // time-out. Its owner calls it every kCheckMs while HasDeadline().
  void Check();
  bool HasDeadline() const;
  // Closed at once, without the wait (the source itself is gone); told
  // when it was open.
  void Close();

  bool Open() const { return m_Open; }
  bool OpenTooLong() const { return m_TooLong; }

 private:
  bool Settling() const;
  void Update();

  Events m_Events;
  uint32_t m_SettlingMs = 0;
  uint32_t m_TimeoutMs = 0;
  bool m_Seen = false;  // what the source sees
  bool m_Open = false;  // what the gateway was told
  bool m_TooLong = false;
  bool m_Released = false;  // settling after a release
  ElapsedTimer m_SinceSeenClosed;
  ElapsedTimer m_SinceOpened;
  ElapsedTimer m_SinceReleased;
};

}  // namespace olvek

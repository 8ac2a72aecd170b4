// The half-duplex sound card: capture and playback over their devices, and
// the switching between them. It all runs on the main thread, where the
// devices deliver their notices, so the switching needs no lock.
//
// A card that goes away (or will not open) leaves both directions closed
// and the transmitter unkeyed; the engine is then "away" and reopens the
// capture side every kRetryIntervalMs until it works.
#pragma once

#include "audio/SoundIn.h"
#include "audio/SoundOut.h"
#include "core/Clock.h"
#include "core/ElapsedTimer.h"

namespace olvek {

class AudioEngine {
 public:
  // `clock` times the output's last audio, which the squelch hold-off, the
  // push-to-talk rule and the idle timing read.
  AudioEngine(SoundDevice& capture, SoundDevice& playback, DtmfDecoder& dtmf, SoundEngineHost& host,
              const Clock& clock = SteadyClock::Instance());

  // Switch the card to output (keying the transmitter) or back to input.
  void StartOutput();
  void StartInput();
  // Whether the output plays on, or is about to open: room silence is
  // worth queueing only then.
  bool OutputContinues();

  static constexpr uint32_t kRetryIntervalMs = 2000;
  // The card has gone away and is not back yet.
  bool Away() const { return m_Away; }
  // One attempt to reopen the card, for capture: nothing can wait to be
  // played while it is away, so input is where the gateway goes on.
  void Retry();
  // Retry() when kRetryIntervalMs have passed since the loss or the last
  // attempt; called often (every heartbeat).
  void RetryIfDue();

  SoundIn& In() { return m_In; }
  SoundOut& Out() { return m_Out; }

 private:
  void Lost(const std::string& device, const std::string& reason);

  SoundEngineHost& m_Host;
  SoundIn m_In;
  SoundOut m_Out;
  bool m_Away = false;
  int m_FailedRetries = 0;
  std::string m_LastFailure;
  ElapsedTimer m_SinceAttempt;
};

}  // namespace olvek

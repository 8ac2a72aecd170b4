// The half-duplex sound card: capture and playback over their devices, and
// the switching between them. It all runs on the main thread, where the
// devices deliver their notices, so the switching needs no lock.
#pragma once

#include "audio/SoundIn.h"
#include "audio/SoundOut.h"
#include "core/Clock.h"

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

  SoundIn& In() { return m_In; }
  SoundOut& Out() { return m_Out; }

 private:
  SoundEngineHost& m_Host;
  SoundIn m_In;
  SoundOut m_Out;
};

}  // namespace olvek

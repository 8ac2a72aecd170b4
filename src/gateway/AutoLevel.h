// The automatic level control: while ALC is on and the input level lights
// more than eight of the meter's ten segments, every 50 ms the capture
// volume goes down by a twentieth of what is left of it. It runs in the
// gateway on the input level of the state, with a window or without one,
// wherever the sound card has a capture volume control.
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

#include "audio/MixerControl.h"
#include "gateway/GatewayState.h"

namespace olvek {

// Segments of ten lit for a level on the 0..32768 scale of 16-bit peaks: a
// full-scale sample peak of 32767 lights nine, only the DTMF decoder's cap
// of 32768 lights all ten.
int LitSegments(int level);

class AutoLevel {
 public:
  static constexpr int kTickMs = 50;

  explicit AutoLevel(const GatewayState& state, int tickMs = kTickMs);

  // The capture volume to turn down; none: nothing to do.
  void SetControl(std::unique_ptr<MixerControl> control);
  bool HasControl() const { return m_Control != nullptr; }
  // One tick: turns the volume down when ALC is on and the level too high.
  void Tick();
  // The ticks run only while they have something to do, so that an idle
  // gateway is not woken for them.
  bool Ticking() const { return m_Timer.isActive(); }

 private:
  bool Due() const;
  void Follow();

  const GatewayState& m_State;
  std::unique_ptr<MixerControl> m_Control;
  QObject m_Context;
  QTimer m_Timer;
  GatewayState::Observation m_Observation;
};

}  // namespace olvek

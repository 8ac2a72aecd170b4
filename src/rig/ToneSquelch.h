// SQLLINE 6: the squelch opens on a sub-audible (CTCSS) tone, CtcssHz, in
// the receiver's audio, for radios without a squelch line: it opens for
// stations that send the repeater's tone and for nothing else. It hears
// the audio as it comes off the sound card, before the high-pass filter
// takes the tone out, whatever keys the transmitter, and reports what the
// decoder finds; the gateway's squelch stage does the timing.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "audio/CtcssDecoder.h"
#include "core/AudioTap.h"
#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"
#include "rig/SquelchSource.h"

namespace olvek {

class ToneSquelch : public SquelchSource {
 public:
  static constexpr int kLine = 6;
  static constexpr RigKey kToneKey{"CtcssHz", RigKey::Kind::Text, "0", "Squelch tone (Hz)"};
  static RigKeys Keys() { return {kToneKey}; }
  static Result<std::unique_ptr<SquelchSource>> Make(RigContext& context);
  // The standard tone that `text` names, or none.
  static std::optional<double> ToneIn(const std::string& text);

  // `report` is called on the main thread, as the tap is.
  ToneSquelch(double toneHz, AudioTap& tap, std::function<void(bool open)> report);
  void Start() override;
  std::optional<float> LevelDbfs() const override;
  // The tap is the main thread's: it stops hearing it there.
  void LeaveMainThread(QThread*) override { m_Listening.End(); }

 private:
  void Heard(std::span<const int16_t> samples);
  void Ended();

  double m_ToneHz;
  CtcssDecoder m_Decoder;
  AudioTap& m_Tap;
  AudioTap::Listening m_Listening;
  SquelchState m_State;
};

}  // namespace olvek

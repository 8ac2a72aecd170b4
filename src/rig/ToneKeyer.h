// TYPE 0: a continuous tone that the sound output mixes into what it plays
// while keyed, for a radio that keys on the tone. Nothing on a port.
#pragma once

#include <memory>

#include "rig/Keyer.h"
#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"

namespace olvek {

class ToneKeyer : public Keyer {
 public:
  static constexpr RigKey kFrequencyKey{"FREQ", RigKey::Kind::Number, "80", "Frequency (Hz)"};
  static constexpr RigKey kLevelKey{"LEVEL", RigKey::Kind::Number, "200", "Level (0-10000)"};
  static RigKeys Keys() { return {kFrequencyKey, kLevelKey}; }
  static Result<std::unique_ptr<Keyer>> Make(RigContext& context) {
    return std::unique_ptr<Keyer>(
        new ToneKeyer({kFrequencyKey.Int(context.settings), kLevelKey.Int(context.settings)}));
  }

  Status Key() override { return Status::Done(); }
  Status Unkey() override { return Status::Done(); }
  std::optional<ToneSettings> Tone() const override { return m_Tone; }

 private:
  explicit ToneKeyer(ToneSettings tone) : m_Tone(tone) {}
  ToneSettings m_Tone;
};

}  // namespace olvek

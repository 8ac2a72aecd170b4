// Tells when the rig setup names another sound card or PCM, so that the
// mixer controls (the level control's, the window's faders) are opened
// again on the card in use, as the sound device itself follows at its next
// opening.
#pragma once

#include <functional>
#include <string>

#include "gateway/GatewayState.h"

namespace olvek {

class MixerFollower {
 public:
  using Changed = std::function<void(int soundCard, const std::string& soundDevice)>;

  // The card the state names now is the one in use.
  MixerFollower(const GatewayState& state, Changed changed);
  MixerFollower(const MixerFollower&) = delete;
  MixerFollower& operator=(const MixerFollower&) = delete;

 private:
  Changed m_Changed;
  int m_SoundCard;
  std::string m_SoundDevice;
  GatewayState::Observation m_Observation;
};

}  // namespace olvek

/*
 * Calls the callback with the new card and device only when a controls change names a pair other
 * than the last one seen. The pair in the state at construction is the starting point and is never
 * reported.
 */
#include "app/MixerFollower.h"

namespace olvek {

MixerFollower::MixerFollower(const GatewayState& state, Changed changed)
    : m_Changed(std::move(changed)),
      m_SoundCard(state.Status().rigSettings.soundCard),
      m_SoundDevice(state.Status().rigSettings.soundDevice) {
  m_Observation = state.Observe([this](const GatewayStatus& status, unsigned aspects) {
    if (!(aspects & kAspectControls)) return;
    const RigSettings& rig = status.rigSettings;
    if (rig.soundCard == m_SoundCard && rig.soundDevice == m_SoundDevice) return;
    m_SoundCard = rig.soundCard;
    m_SoundDevice = rig.soundDevice;
    m_Changed(m_SoundCard, m_SoundDevice);
  });
}

}  // namespace olvek

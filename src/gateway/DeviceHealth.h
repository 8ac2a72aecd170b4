// Which of the gateway's devices have gone away and are being reopened. A
// device part reports the loss once and the return once; the log gets one
// line for each and the state lists what is away, so that every face shows
// it the same way. Each loss is counted by its kind.
#pragma once

#include <string>

#include "gateway/GatewayState.h"

namespace olvek {

// The kind a lost sound card is reported as; the rig's are in rig/DeviceLoss.h.
inline constexpr const char* kSoundDeviceKind = "sound device";

class DeviceHealth {
 public:
  explicit DeviceHealth(GatewayState& state) : m_State(state) {}

  // Logs "<kind> lost: <device>: <reason>" unless that kind is already
  // away, lists it and counts it.
  void Lost(const std::string& kind, const std::string& device, const std::string& reason);
  // Logs "<kind> back" when that kind was away, and takes it off the list.
  void Back(const std::string& kind);
  bool IsLost(const std::string& kind) const;

 private:
  GatewayState& m_State;
};

}  // namespace olvek

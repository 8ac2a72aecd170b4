/*
 * Keeps track of lost devices by kind in the shared GatewayState. Lost lists a device once per
 * kind, logs a warning and bumps that kind's loss counter. Back logs the return and removes every
 * entry of that kind. IsLost reads the status list, so the state is the only record of what is
 * away.
 */
#include "gateway/DeviceHealth.h"

#include <algorithm>
#include <optional>

#include "rig/DeviceLoss.h"

namespace olvek {

namespace {

// Maps a reported kind to its counter slot; a kind not matched here is still listed and logged,
// just not counted.
std::optional<DeviceKind> CountedAs(const std::string& kind) {
  if (kind == kSoundDeviceKind) return DeviceKind::Sound;
  if (kind == device_kind::kKeyingPort) return DeviceKind::Keying;
  if (kind == device_kind::kCatLink) return DeviceKind::Cat;
  if (kind == device_kind::kHid) return DeviceKind::Hid;
  if (kind == device_kind::kGpio) return DeviceKind::Gpio;
  return std::nullopt;
}

}  // namespace

void DeviceHealth::Lost(const std::string& kind, const std::string& device, const std::string& reason) {
  // A repeated loss of a kind already away is dropped whole: no log line, no count, no second
  // entry.
  if (IsLost(kind)) return;
  const LostDevice lost{kind, device, reason};
  if (const auto counted = CountedAs(kind))
    m_State.Count([&](Counters& counters) { ++counters.deviceLosses[static_cast<size_t>(*counted)]; });
  m_State.Log(LostDeviceText(lost), Severity::Warning);
  m_State.Update(kAspectRadio, [&](GatewayStatus& status) { status.lostDevices.push_back(lost); });
}

void DeviceHealth::Back(const std::string& kind) {
  if (!IsLost(kind)) return;
  m_State.Log(kind + " back");
  m_State.Update(kAspectRadio, [&](GatewayStatus& status) {
    std::erase_if(status.lostDevices, [&](const LostDevice& lost) { return lost.kind == kind; });
  });
}

bool DeviceHealth::IsLost(const std::string& kind) const {
  const auto& lost = m_State.Status().lostDevices;
  return std::any_of(lost.begin(), lost.end(), [&](const LostDevice& entry) { return entry.kind == kind; });
}

}  // namespace olvek

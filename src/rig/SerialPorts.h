// The serial ports of the rig as the settings name them: port n (1 to 9) is
// the device of key COM<n>, or /dev/ttyS<n-1> when there is none, and every
// port of the rig opens with RTS and DTR at the level REV gives them at rest.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Result.h"
#include "rig/RigDevices.h"
#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"
#include "rig/SerialLines.h"

namespace olvek {

// REV: the wiring is inverted, so that RTS and DTR rest asserted.
inline constexpr RigKey kReversedKey{"REV", RigKey::Kind::Number, "1", "Invert Voltage"};

// COM1 to COM9.
RigKeys PortDeviceKeys();
// The serial ports the machine has now, by device path, sorted.
std::vector<std::string> AvailableSerialPorts();

// The device of the port that `portKey` numbers.
std::string SerialPortDevice(const SettingsSection& settings, const RigKey& portKey);

// A port of the rig as the settings ask for it.
struct SerialPortRequest {
  std::string device;
  int baud = 2400;
  bool linesAsserted = true;  // RTS and DTR at rest
};
SerialPortRequest SerialPortFor(const SettingsSection& settings, const RigKey& portKey, int baud);

// Opens the port for one part alone; a failure is reported to the operator.
Result<std::unique_ptr<SerialLines>> OpenRigPort(const RigContext& context, const SerialPortRequest& request);
// Opens the port, or gives the one another part of the rig has open.
Result<std::shared_ptr<SerialLines>> SharedRigPort(RigContext& context, const SerialPortRequest& request);

}  // namespace olvek

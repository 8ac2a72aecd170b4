/*
 * Turns the rig's settings into serial devices and opens them. A port number picks the device
 * named by its COM key, or a /dev/ttyS path when none is named; SerialPortFor adds the baud and
 * the REV level. OpenRigPort opens through the environment's opener, reports a failure to the
 * operator and routes a later loss to the rig's events; SharedRigPort does the open through the
 * rig's device registry, keyed by device path.
 */
#include "rig/SerialPorts.h"

#include <QSerialPortInfo>

#include <algorithm>

#include "rig/DeviceLoss.h"

namespace olvek {

std::vector<std::string> AvailableSerialPorts() {
  std::vector<std::string> ports;
  // systemLocation gives the full device path, not the short port name; the sort keeps the list in
  // a stable order.
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) ports.push_back(port.systemLocation().toStdString());
  std::sort(ports.begin(), ports.end());
  return ports;
}

RigKeys PortDeviceKeys() {
  static constexpr RigKey kDevices[] = {
      {"COM1", RigKey::Kind::Text, "", "Device of COM1 (empty: /dev/ttyS0)"},
      {"COM2", RigKey::Kind::Text, "", "Device of COM2 (empty: /dev/ttyS1)"},
      {"COM3", RigKey::Kind::Text, "", "Device of COM3 (empty: /dev/ttyS2)"},
      {"COM4", RigKey::Kind::Text, "", "Device of COM4 (empty: /dev/ttyS3)"},
      {"COM5", RigKey::Kind::Text, "", "Device of COM5 (empty: /dev/ttyS4)"},
      {"COM6", RigKey::Kind::Text, "", "Device of COM6 (empty: /dev/ttyS5)"},
      {"COM7", RigKey::Kind::Text, "", "Device of COM7 (empty: /dev/ttyS6)"},
      {"COM8", RigKey::Kind::Text, "", "Device of COM8 (empty: /dev/ttyS7)"},
      {"COM9", RigKey::Kind::Text, "", "Device of COM9 (empty: /dev/ttyS8)"},
  };
  return RigKeys(std::begin(kDevices), std::end(kDevices));
}

std::string SerialPortDevice(const SettingsSection& settings, const RigKey& portKey) {
  const int port = portKey.Int(settings);
  const RigKeys devices = PortDeviceKeys();
  // Only numbers 1 to 9 have a COM key; a named device is used as given, and an empty one falls
  // through to the default below.
  if (port >= 1 && port <= static_cast<int>(devices.size())) {
    const std::string named = devices[static_cast<size_t>(port - 1)].Text(settings);
    if (!named.empty()) return named;
  }
  // Port 3 with COM3 empty gives /dev/ttyS2; numbers outside 1 to 9 come straight here, with no
  // COM lookup.
  return "/dev/ttyS" + std::to_string(port - 1);
}

SerialPortRequest SerialPortFor(const SettingsSection& settings, const RigKey& portKey, int baud) {
  // From the moment the port opens, RTS and DTR rest as the wiring asks:
  // asserted when inverted (REV=1), both inactive when straight.
  return {SerialPortDevice(settings, portKey), baud, kReversedKey.Flag(settings)};
}

Result<std::unique_ptr<SerialLines>> OpenRigPort(const RigContext& context, const SerialPortRequest& request) {
  const RigEvents& events = context.environment.events;
  SerialOpen opened =
      context.environment.openPort(request.device, request.baud, request.linesAsserted, request.linesAsserted);
  if (!opened.lines) {
    events.portError(opened.error, opened.detail);
    return Error{0, opened.detail};
  }
  // The rig lets the port go and opens it again once it is back.
  opened.lines->WhenLost([events, device = request.device](const std::string& reason) {
    events.deviceLost(device_kind::kKeyingPort, device, reason);
  });
  events.log("rig keying port " + request.device + " open");
  if (!opened.warning.empty()) events.log("rig keying: " + opened.warning);
  return std::move(opened.lines);
}

Result<std::shared_ptr<SerialLines>> SharedRigPort(RigContext& context, const SerialPortRequest& request) {
  // Shared gets the device path and a factory that opens the port and turns the unique pointer
  // into a shared one.
  return context.devices.Shared<SerialLines>(request.device, [&]() -> Result<std::shared_ptr<SerialLines>> {
    auto opened = OpenRigPort(context, request);
    if (!opened) return opened.Failure();
    return std::shared_ptr<SerialLines>(std::move(opened).Value());
  });
}

}  // namespace olvek

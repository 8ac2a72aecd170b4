#include "rig/IlinkKeyer.h"

#include "rig/SerialPorts.h"

namespace olvek {

RigKeys IlinkKeyer::Keys() { return RigKeys{kPortKey, kReversedKey} + PortDeviceKeys(); }

Result<std::unique_ptr<Keyer>> IlinkKeyer::Make(RigContext& context) {
  // The keyer's own thread uses the port: it is not shared.
  auto port = OpenRigPort(context, SerialPortFor(context.settings, kPortKey, 2400));
  if (!port) return port.Failure();
  return std::unique_ptr<Keyer>(new IlinkKeyer(std::move(port).Value()));
}

}  // namespace olvek

#include "rig/LineKeyer.h"

#include "rig/SerialPorts.h"

namespace olvek {

RigKeys LineKeyer::Keys() { return RigKeys{kPortKey, kLineKey, kReversedKey} + PortDeviceKeys(); }

Result<std::unique_ptr<Keyer>> LineKeyer::Make(RigContext& context) {
  const auto line = kLineKey.Int(context.settings) == 1 ? KeyingLine::Dtr : KeyingLine::Rts;
  const SerialPortRequest request = SerialPortFor(context.settings, kPortKey, 2400);
  auto port = SharedRigPort(context, request);
  if (!port) return port.Failure();
  const bool reversed = request.linesAsserted;
  // Where a dropped line would key the radio, the lines keep their level
  // when the port closes; where it unkeys, the kernel's drop stays, which
  // also unkeys the radio if the program dies while keyed.
  const Status kept = port.Value()->KeepLinesOnClose(reversed);
  if (!kept)
    context.environment.events.log("rig keying: cannot set what " + request.device +
                                   " does with its lines at close (" + kept.Reason() + ")");
  return std::unique_ptr<Keyer>(new LineKeyer(std::move(port).Value(), line, reversed));
}

}  // namespace olvek

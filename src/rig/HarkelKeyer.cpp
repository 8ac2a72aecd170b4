/*
 * Reads the Harkel board's squelch settings from the keys and opens the rig port at 300 baud on
 * its own. The port and the settings go to a HarkelBoard, together with the squelch, log and
 * keying-fault callbacks, and the board is wrapped in a HarkelKeyer named after the port.
 */
#include "rig/HarkelKeyer.h"

#include <algorithm>

#include "rig/SerialPorts.h"

namespace olvek {

RigKeys HarkelKeyer::Keys() {
  return RigKeys{kPortKey, kReversedKey, kDigitalKey, kActiveHighKey, kLevelKey} + PortDeviceKeys();
}

Result<std::unique_ptr<Keyer>> HarkelKeyer::Make(RigContext& context) {
  const SettingsSection& settings = context.settings;
  HarkelBoard::Settings board;
  board.digitalSquelch = kDigitalKey.Flag(settings);
  board.digitalActiveHigh = kActiveHighKey.Flag(settings);
  board.squelchLevel = kLevelKey.Int(settings);
  // Clamped at zero because the settling time reaches poll in HarkelBoard::Pause, where a negative
  // time-out would wait without end.
  board.settlingMs = std::max(0, context.environment.squelchSettlingMs);
  // The board's own thread uses the port: it is not shared.
  const SerialPortRequest request = SerialPortFor(settings, kPortKey, 300);
  auto port = OpenRigPort(context, request);
  if (!port) return port.Failure();
  const RigEvents& events = context.environment.events;
  auto harkel = std::make_unique<HarkelBoard>(std::move(port).Value(), board, *context.environment.clock,
                                              events.squelch, events.log, events.keyingFault);
  return std::unique_ptr<Keyer>(new HarkelKeyer(std::move(harkel), request.device));
}

}  // namespace olvek

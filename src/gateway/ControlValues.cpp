#include "gateway/ControlValues.h"

#include "gateway/Validation.h"

namespace olvek {

ControlCheck TakeControls(ControlValues& controls, MainSettings& settings) {
  auto fail = [](std::string text, bool callsign = false) { return ControlCheck{false, callsign, std::move(text)}; };
  settings.host = controls.host;
  const auto port = ParseInRange(controls.port, 1, 65535);
  if (!port) return fail(RangeMessage(1, 65535));
  settings.port = *port;
  const auto call = CheckCallsign(controls.callsign);
  if (!call.ok) return fail(call.error, true);
  settings.callsign = controls.callsign = call.callsign;
  if (controls.comment.size() > 100) return fail(LengthMessage(100));
  settings.comment = controls.comment;
  if (controls.room.size() > 10) return fail(LengthMessage(10));
  settings.room = controls.room;
  settings.serverPassword = controls.serverPassword;
  return {};
}

}  // namespace olvek

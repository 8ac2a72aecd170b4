#include "gateway/ControlValues.h"

#include <limits>

#include "gateway/Validation.h"

namespace olvek {

ControlValues ControlsOf(const MainSettings& settings) {
  ControlValues controls;
  controls.host = settings.host;
  controls.port = std::to_string(settings.port);
  controls.callsign = settings.callsign;
  controls.comment = settings.comment;
  controls.room = settings.room;
  controls.serverPassword = settings.serverPassword;
  controls.morseWpm = std::to_string(settings.morseWpm);
  controls.morseFrequency = std::to_string(settings.morseFrequency);
  controls.morseVolume = std::to_string(settings.morseVolume);
  controls.courtesyText = settings.courtesyText;
  controls.idText = settings.idText;
  controls.courtesyTones = settings.courtesyTones != 0;
  controls.idIfIdle = settings.idIfIdle != 0;
  controls.forceId = settings.forceId != 0;
  controls.dtmfCommands = settings.dtmfCommands == 1;
  controls.dialUp = settings.dialUp != 0;
  controls.reconnect = settings.reconnect != 0;
  controls.autoLevel = settings.autoLevel != 0;
  controls.squelchSettlingMs = std::to_string(settings.squelchSettlingMs);
  controls.connectCode = settings.ConnectCodeShown();
  controls.disconnectCode = settings.DisconnectCodeShown();
  return controls;
}

ControlCheck TakeControls(ControlValues& controls, MainSettings& settings) {
  auto fail = [](std::string text, bool callsign = false) { return ControlCheck{false, callsign, std::move(text)}; };
  // A number field: taken when within its range, else the framework's message.
  auto number = [&](const std::string& text, long low, long high, int& into) {
    const auto value = ParseInRange(text, low, high);
    if (value) into = *value;
    return value.has_value();
  };
  settings.host = controls.host;
  if (!number(controls.port, 1, 65535, settings.port)) return fail(RangeMessage(1, 65535));
  const auto call = CheckCallsign(controls.callsign);
  if (!call.ok) return fail(call.error, true);
  settings.callsign = controls.callsign = call.callsign;
  if (controls.comment.size() > 100) return fail(LengthMessage(100));
  settings.comment = controls.comment;
  if (controls.room.size() > 10) return fail(LengthMessage(10));
  settings.room = controls.room;
  settings.serverPassword = controls.serverPassword;

  if (!number(controls.morseWpm, 0, 99, settings.morseWpm)) return fail(RangeMessage(0, 99));
  if (!number(controls.morseFrequency, 300, 2000, settings.morseFrequency)) return fail(RangeMessage(300, 2000));
  if (!number(controls.morseVolume, 0, 32767, settings.morseVolume)) return fail(RangeMessage(0, 32767));
  settings.courtesyText = controls.courtesyText;
  settings.idText = controls.idText;
  settings.courtesyTones = controls.courtesyTones ? 1 : 0;
  settings.idIfIdle = controls.idIfIdle ? 1 : 0;
  settings.forceId = controls.forceId ? 1 : 0;
  settings.dtmfCommands = controls.dtmfCommands ? 1 : 0;
  settings.dialUp = controls.dialUp ? 1 : 0;
  settings.reconnect = controls.reconnect ? 1 : 0;
  settings.autoLevel = controls.autoLevel ? 1 : 0;
  // A settling time has no upper bound of its own; a negative one means nothing.
  constexpr long kMaxInt = std::numeric_limits<int>::max();
  if (!number(controls.squelchSettlingMs, 0, kMaxInt, settings.squelchSettlingMs))
    return fail(RangeMessage(0, kMaxInt));
  settings.connectCode = controls.connectCode;
  settings.disconnectCode = controls.disconnectCode;
  return {};
}

}  // namespace olvek

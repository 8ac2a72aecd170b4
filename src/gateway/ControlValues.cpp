/*
 * Turns the operator's text controls into settings and back. ApplyControls walks the fields in
 * order, writes each value that passes into the settings, and collects a ControlCheck for each
 * that fails. The single-field checks run the same Number and Text checks on a scratch
 * ControlValues. CheckConnect runs ApplyControls on a copy of the settings, so it changes nothing.
 */
#include "gateway/ControlValues.h"

#include <limits>

#include "gateway/Validation.h"

namespace olvek {
namespace {

// Fills a failed check with the parts that Summary joins, and with the member pointer of the
// control that holds the bad value.
ControlCheck Refused(const char* key, std::string ControlValues::*field, std::string error, std::string found,
                     std::string allowed) {
  ControlCheck check;
  check.ok = false;
  check.error = std::move(error);
  check.key = key;
  check.found = std::move(found);
  check.allowed = std::move(allowed);
  check.field = field;
  return check;
}

// A number field: within its range, or the framework's message.
ControlCheck Number(const ControlValues& controls, std::string ControlValues::*field, const char* key, long low,
                    long high, int& into) {
  // `into` is written only on success, so a refused value leaves the setting as it was. E.g. port
  // "70000" against 1..65535 fails with found 'is "70000"'.
  if (const auto value = ParseInRange(controls.*field, low, high)) {
    into = *value;
    return {};
  }
  return Refused(key, field, RangeMessage(low, high), "is " + Quoted(controls.*field),
                 "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
}

// A text field of at most `max` characters.
ControlCheck Text(const ControlValues& controls, std::string ControlValues::*field, const char* key, size_t max) {
  // The length is the string's size(); an empty text always passes.
  if ((controls.*field).size() <= max) return {};
  const std::string most = std::to_string(max);
  return Refused(key, field, LengthMessage(max), "is longer than " + most + " characters",
                 "at most " + most + " characters");
}

}  // namespace

std::string ControlCheck::Summary(const std::string& where) const {
  // `where` follows `found` with no space of its own, as in " in olvek.ini"; the fault and its
  // colon appear only when set.
  return key + " " + found + where + (fault.empty() ? "" : ": " + fault) + " (" + allowed + ")";
}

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
  // Only exactly 1 turns this checkbox on, while the other flags take any non-zero value.
  controls.dtmfCommands = settings.dtmfCommands == 1;
  controls.dialUp = settings.dialUp != 0;
  controls.reconnect = settings.reconnect != 0;
  controls.autoLevel = settings.autoLevel != 0;
  controls.squelchSettlingMs = std::to_string(settings.squelchSettlingMs);
  controls.connectCode = settings.ConnectCodeShown();
  controls.disconnectCode = settings.DisconnectCodeShown();
  return controls;
}

ControlCheck CheckHost(const std::string& host) {
  // A scratch ControlValues lets the host go through the same Text check as a full apply; an empty
  // host is refused first with its own message.
  ControlValues controls;
  controls.host = host;
  if (host.empty())
    return Refused("HOST", &ControlValues::host, "Enter a server name or address.", "is empty",
                   "a server's name or address");
  return Text(controls, &ControlValues::host, "HOST", kMaxServerLength);
}

ControlCheck CheckRoom(const std::string& room) {
  ControlValues controls;
  controls.room = room;
  return Text(controls, &ControlValues::room, "ROOM", kMaxRoomLength);
}

ControlCheck CheckPort(const std::string& port) {
  ControlValues controls;
  controls.port = port;
  // The parsed number is thrown away; only the check is wanted.
  int value = 0;
  return Number(controls, &ControlValues::port, "PORT", 1, 65535, value);
}

std::vector<ControlCheck> ApplyControls(const ControlValues& controls, MainSettings& settings) {
  std::vector<ControlCheck> refused;
  const auto keep = [&](ControlCheck check) {
    if (!check.ok) refused.push_back(std::move(check));
  };
  // The host is taken unchecked here; an empty one is refused only by CheckHost and CheckConnect.
  settings.host = controls.host;
  keep(Number(controls, &ControlValues::port, "PORT", 1, 65535, settings.port));
  if (const auto call = CheckCallsign(controls.callsign); call.ok) {
    // The callsign that the check returns is stored, not the typed text.
    settings.callsign = call.callsign;
  } else {
    ControlCheck check = Refused("CALL", &ControlValues::callsign, call.error, call.found,
                                 "a callsign with -L or -U, e.g. QA1BC-L");
    check.fault = call.fault;
    check.badCallsign = true;
    keep(std::move(check));
  }
  if (ControlCheck check = Text(controls, &ControlValues::comment, "COMM", 100); check.ok)
    settings.comment = controls.comment;
  else
    keep(std::move(check));
  if (ControlCheck check = CheckRoom(controls.room); check.ok)
    settings.room = controls.room;
  else
    keep(std::move(check));
  // The password, the texts and the flags are taken without any check.
  settings.serverPassword = controls.serverPassword;

  keep(Number(controls, &ControlValues::morseWpm, "WPM", 0, 99, settings.morseWpm));
  keep(Number(controls, &ControlValues::morseFrequency, "FREQ", 300, 2000, settings.morseFrequency));
  keep(Number(controls, &ControlValues::morseVolume, "VOL", 0, 32767, settings.morseVolume));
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
  // The upper bound is int's maximum, so a parsed value always fits the int setting.
  keep(Number(controls, &ControlValues::squelchSettlingMs, "SQUE", 0, kMaxInt, settings.squelchSettlingMs));
  settings.connectCode = controls.connectCode;
  settings.disconnectCode = controls.disconnectCode;
  return refused;
}

ControlCheck CheckConnect(const ControlValues& controls, MainSettings settings) {
  // `settings` is a copy, so the caller's settings are untouched. Only the first failure is
  // returned, and the host is checked only once every field passes.
  if (auto refused = ApplyControls(controls, settings); !refused.empty()) return refused.front();
  return CheckHost(controls.host);
}

}  // namespace olvek

// What the operator's controls hold, and taking them into the settings
// with validation before they are used.
#pragma once

#include <string>

#include "gateway/Settings.h"

namespace olvek {

struct ControlValues {
  bool operator==(const ControlValues&) const = default;

  // "Connection" and "Callsign / Comment".
  std::string host;
  std::string port;
  std::string callsign;
  std::string comment;
  std::string room;
  std::string serverPassword;

  // "CW / Voice Announcements".
  std::string morseWpm;
  std::string morseFrequency;
  std::string morseVolume;
  std::string courtesyText;
  std::string idText;
  bool courtesyTones = true;
  bool idIfIdle = true;
  bool forceId = true;
  bool dtmfCommands = false;

  // "RF Gateway Settings".
  bool dialUp = false;
  bool reconnect = false;
  bool autoLevel = true;
  std::string squelchSettlingMs;

  // "DTMF".
  std::string connectCode;
  std::string disconnectCode;
};

// The controls as `settings` are, as at the start.
ControlValues ControlsOf(const MainSettings& settings);

struct ControlCheck {
  bool ok = true;
  bool badCallsign = false;
  std::string error;  // the operator's message when not ok
};

// Takes the values in order and stops at the first that fails; the
// callsign goes back to the controls in upper case.
ControlCheck TakeControls(ControlValues& controls, MainSettings& settings);

}  // namespace olvek

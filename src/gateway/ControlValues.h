// What the operator's controls hold, and taking them into the settings
// with validation before they are used.
#pragma once

#include <string>
#include <vector>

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

// A field of the controls that failed its check: the settings key it
// edits, the operator's message, and the field. Nothing of it is applied
// until it passes.
struct FieldError {
  bool operator==(const FieldError&) const = default;

  std::string key;
  std::string message;
  std::string ControlValues::*field = nullptr;
};

// The controls as `settings` are, as at the start.
ControlValues ControlsOf(const MainSettings& settings);

struct ControlCheck {
  bool ok = true;
  bool badCallsign = false;
  std::string error;  // the operator's message when not ok
  // What failed, for a log line that says what to fix: the settings key,
  // what its value is ("is empty", "is \"70000\""), which rule that breaks
  // where the rest does not say, and what the key takes.
  std::string key;
  std::string found;
  std::string fault;
  std::string allowed;
  std::string ControlValues::*field = nullptr;  // the control that holds the value

  // "KEY found<where>: fault (allowed)", e.g. "CALL is empty in olvek.ini
  // (a callsign with -L or -U, e.g. QA1BC-L)"; `where` names the value's origin.
  std::string Summary(const std::string& where = {}) const;
};

// Takes every value that passes its check into the settings (the callsign
// in upper case) and leaves the setting of each that fails as it was; the
// failures, in the order of the fields.
std::vector<ControlCheck> ApplyControls(const ControlValues& controls, MainSettings& settings);

// What a connect with these controls would meet: the first field that
// fails, or a missing server.
ControlCheck CheckConnect(const ControlValues& controls, MainSettings settings);

// The server, the room and the port alone, each as a connect checks it.
ControlCheck CheckHost(const std::string& host);
ControlCheck CheckRoom(const std::string& room);
ControlCheck CheckPort(const std::string& port);

}  // namespace olvek

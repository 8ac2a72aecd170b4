// What the operator's controls hold, and taking them into the settings
// with validation before they are used.
#pragma once

#include <string>

#include "gateway/Settings.h"

namespace olvek {

struct ControlValues {
  bool operator==(const ControlValues&) const = default;

  std::string host;
  std::string port;
  std::string callsign;
  std::string comment;
  std::string room;
  std::string serverPassword;
};

struct ControlCheck {
  bool ok = true;
  bool badCallsign = false;
  std::string error;  // the operator's message when not ok
};

// Takes the values in order and stops at the first that fails; the
// callsign goes back to the controls in upper case.
ControlCheck TakeControls(ControlValues& controls, MainSettings& settings);

}  // namespace olvek

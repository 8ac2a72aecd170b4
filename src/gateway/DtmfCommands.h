// The DTMF commands radio users send: "#" and the connect code, "#" and the
// disconnect code, "*0" to "*9" for a preset. The digits received so far
// are matched whole and exactly, on every digit.
#pragma once

#include <string>

namespace olvek {

struct DtmfMatch {
  bool connect = false;     // "#" + connect code
  bool disconnect = false;  // "#" + disconnect code (both when the codes are equal)
  int preset = -1;          // "*n"
};

DtmfMatch MatchDtmfCommand(const std::string& digits, const std::string& connectCode,
                           const std::string& disconnectCode);

// The text of the "DTMF Help" button.
extern const char* const kDtmfHelpText;

}  // namespace olvek

// Checking the operator's entries before they become settings.
#pragma once

#include <optional>
#include <string>

namespace olvek {

// The link-suffix rule for a gateway callsign (already upper case).
bool IsGatewayCallsign(const std::string& callsign);

struct CallsignCheck {
  bool ok = false;
  std::string callsign;  // upper case when ok
  std::string error;     // the message for the operator otherwise
};
CallsignCheck CheckCallsign(const std::string& text);

// The framework's texts for numbers out of range and texts too long.
std::string RangeMessage(long low, long high);
std::string LengthMessage(size_t max);

// A whole number within [low, high], or none.
std::optional<int> ParseInRange(const std::string& text, long low, long high);

}  // namespace olvek

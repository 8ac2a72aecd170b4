// Checking the operator's entries before they become settings.
#pragma once

#include <optional>
#include <string>

namespace olvek {

// The longest server name a connect takes: the longest name DNS resolves.
inline constexpr size_t kMaxServerLength = 253;
// The longest room the server takes.
inline constexpr size_t kMaxRoomLength = 10;

// Why a callsign (already upper case) breaks the link-suffix rule ("it has
// no -L or -U"), or none when it is a gateway callsign.
std::optional<std::string> GatewayCallsignFault(const std::string& callsign);
inline bool IsGatewayCallsign(const std::string& callsign) { return !GatewayCallsignFault(callsign); }

struct CallsignCheck {
  bool ok = false;
  std::string callsign;  // upper case when ok
  std::string error;     // the message for the operator otherwise
  std::string found;     // what the callsign is, after its key: "is empty", "is \"QA1BC\""
  std::string fault;     // which rule it breaks, where `found` does not say
};
CallsignCheck CheckCallsign(const std::string& text);

// The framework's texts for numbers out of range and texts too long.
std::string RangeMessage(long low, long high);
std::string LengthMessage(size_t max);

// A whole number within [low, high], or none.
std::optional<int> ParseInRange(const std::string& text, long low, long high);

// A value in double quotes for a log line: cut short when long, and with
// no line breaks or other control characters.
std::string Quoted(const std::string& text);

}  // namespace olvek

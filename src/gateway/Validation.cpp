#include "gateway/Validation.h"

#include <cctype>
#include <charconv>

namespace olvek {

bool IsGatewayCallsign(const std::string& callsign) {
  if (callsign.find("-L") == std::string::npos && callsign.find("-U") == std::string::npos) return false;
  const std::string base = callsign.substr(0, callsign.find('-'));
  if (base.size() > 9 || base.size() < 4) return false;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  return digit(base[2]) || digit(base[3]);
}

CallsignCheck CheckCallsign(const std::string& text) {
  CallsignCheck check;
  if (text.empty()) {
    check.error = "Callsign blank!";
    return check;
  }
  if (text.size() > 10) {
    check.error = LengthMessage(10);
    return check;
  }
  std::string upper = text;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!std::isalnum(static_cast<unsigned char>(upper[0]))) {
    check.error = "Callsign Must start with a Letter or a Number";
    return check;
  }
  if (!IsGatewayCallsign(upper)) {
    check.error = "You must enter a valid callsign\n\nGateway Callsigns must end with -L ";
    return check;
  }
  check.ok = true;
  check.callsign = upper;
  return check;
}

std::string RangeMessage(long low, long high) {
  return "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

std::string LengthMessage(size_t max) { return "Enter no more than " + std::to_string(max) + " characters."; }

std::optional<int> ParseInRange(const std::string& text, long low, long high) {
  long value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  while (begin < end && *begin == ' ') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace olvek

/*
 * Checks what the operator types before it becomes a setting and builds the texts shown to the
 * operator and written to the log. CheckCallsign stops at the first failing rule: empty, longer
 * than 10, a first character that is not a letter or digit, then the suffix rule of
 * GatewayCallsignFault. Only a passing callsign is stored in the result, upper-cased.
 */
#include "gateway/Validation.h"

#include <cctype>
#include <charconv>

namespace olvek {

std::optional<std::string> GatewayCallsignFault(const std::string& callsign) {
  // The suffix may stand anywhere, so "QA1BC-LX" passes this test.
  if (callsign.find("-L") == std::string::npos && callsign.find("-U") == std::string::npos)
    return "it has no -L or -U";
  // The base ends at the first '-', which the test above guarantees exists: "QA1BC-L" gives
  // "QA1BC", 5 characters.
  const std::string base = callsign.substr(0, callsign.find('-'));
  if (base.size() > 9 || base.size() < 4)
    return "it has " + std::to_string(base.size()) + " characters before its \"-\", not 4 to 9";
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  // At least 4 characters are guaranteed here, and a digit in either place suffices: "QA1BC" has
  // '1' third.
  if (!digit(base[2]) && !digit(base[3])) return "neither its third nor its fourth character is a digit";
  return std::nullopt;
}

CallsignCheck CheckCallsign(const std::string& text) {
  CallsignCheck check;
  if (text.empty()) {
    check.error = "Callsign blank!";
    check.found = "is empty";
    return check;
  }
  if (text.size() > 10) {
    check.error = LengthMessage(10);
    check.found = "is longer than 10 characters";
    return check;
  }
  std::string upper = text;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The text is quoted as typed, not upper-cased.
  check.found = "is " + Quoted(text);
  if (!std::isalnum(static_cast<unsigned char>(upper[0]))) {
    check.error = "Callsign Must start with a Letter or a Number";
    check.fault = "it starts with neither a letter nor a number";
    return check;
  }
  if (const auto fault = GatewayCallsignFault(upper)) {
    // The message says what a gateway callsign ends with; what this one
    // lacks follows it.
    check.error =
        "You must enter a valid callsign\n\nGateway Callsigns must end with -L \n\n" + upper + ": " + *fault + ".";
    check.fault = *fault;
    return check;
  }
  check.ok = true;
  check.callsign = upper;
  // A passing callsign needs no description.
  check.found.clear();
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

std::string Quoted(const std::string& text) {
  constexpr size_t kShown = 40;
  std::string shown = text.substr(0, kShown);
  // A newline becomes '?', so the log entry stays on one line.
  for (auto& c : shown)
    if (std::iscntrl(static_cast<unsigned char>(c))) c = '?';
  // A value over 40 characters shows its first 40 with "..." inside the quotes.
  return "\"" + shown + (text.size() > kShown ? "...\"" : "\"");
}

}  // namespace olvek

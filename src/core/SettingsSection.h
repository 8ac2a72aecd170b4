// One section of the settings file as the parts that own its keys read it:
// each part reads its own keys, with its own defaults, and never needs to
// know the file.
#pragma once

#include <cctype>
#include <charconv>
#include <climits>
#include <optional>
#include <system_error>
#include <string>
#include <string_view>

namespace olvek {

// How the text of a setting reads as a whole number.
enum class NumberReading { Number, NotANumber, OutOfRange };

// Blanks in front and a '+' are allowed, as people type them; anything
// after the digits makes it no number.
inline NumberReading ReadSettingNumber(std::string_view text, int& number) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  if (text.size() > 1 && text.front() == '+' && std::isdigit(static_cast<unsigned char>(text[1])))
    text.remove_prefix(1);
  const char* end = text.data() + text.size();
  int parsed = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ptr == text.data() || ptr != end) return NumberReading::NotANumber;
  if (ec == std::errc::result_out_of_range) return NumberReading::OutOfRange;
  if (ec != std::errc()) return NumberReading::NotANumber;
  number = parsed;
  return NumberReading::Number;
}

// A number with a fraction, as people write tones ("88.5"); the same
// blanks and '+' as a whole number, a decimal point and no exponent.
inline NumberReading ReadSettingDecimal(std::string_view text, double& number) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  const bool plain = !text.empty() && text.find_first_not_of("-.0123456789") == std::string_view::npos;
  const char* end = text.data() + text.size();
  double parsed = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed, std::chars_format::fixed);
  if (!plain || ptr == text.data() || ptr != end) return NumberReading::NotANumber;
  if (ec == std::errc::result_out_of_range) return NumberReading::OutOfRange;
  if (ec != std::errc()) return NumberReading::NotANumber;
  number = parsed;
  return NumberReading::Number;
}

// A number with a fraction as the file holds it: as short as it reads back
// the same ("88.5", "67", "0").
inline std::string SpellDecimal(double number) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, number);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// The numbers a setting takes, as a note for the log names them. Reading
// holds no number to its range (a face checks that when it is changed),
// except a number below a floor, which would do harm: it gives the default;
// and a range that is `bounded` gives it for any number outside.
struct NumberRange {
  int low = INT_MIN;
  int high = INT_MAX;
  bool lowIsFloor = false;
  bool bounded = false;

  std::string Describe() const {
    if (low == 0 && high == 1) return "0 or 1";
    if (low == INT_MIN && high == INT_MAX) return "a whole number";
    if (high == INT_MAX) return "a whole number, " + std::to_string(low) + " or more";
    if (low == INT_MIN) return "a whole number, " + std::to_string(high) + " or less";
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  }
};

// A value that is there but was not taken, and what was used instead.
struct UntakenSetting {
  std::string key;
  std::string text;     // as written
  std::string problem;  // "is not a number"
  std::string allowed;  // "a whole number from 1 to 65535"
  std::string used;     // the default
};

class SettingsSection {
 public:
  virtual ~SettingsSection() = default;
  // The value as written, or none when the key is not there.
  virtual std::optional<std::string> Value(const std::string& key) const = 0;

  std::string Text(const std::string& key, const std::string& fallback) const {
    auto value = Value(key);
    std::string text = value ? std::move(*value) : fallback;
    Took(key, text);
    return text;
  }
  // A whole number; the fallback when the key is missing or is not one.
  int Int(const std::string& key, int fallback, const NumberRange& range = {}) const {
    const int number = ReadInt(key, fallback, range);
    Took(key, std::to_string(number));
    return number;
  }
  // A number that may have a fraction and that `allows` takes (`allowed`
  // says which, for the note); the fallback when the key is missing or
  // holds anything else.
  double Decimal(const std::string& key, double fallback, bool (*allows)(double),
                 const std::string& allowed) const {
    const double number = ReadDecimal(key, fallback, allows, allowed);
    Took(key, SpellDecimal(number));
    return number;
  }

 protected:
  // A value that is there but was not taken; a section that keeps notes
  // for the log says so here.
  virtual void Untaken(const UntakenSetting& setting) const { (void)setting; }
  // What a read gave, spelt as a writer writes it back.
  virtual void Took(const std::string& key, const std::string& value) const { (void)key, (void)value; }

 private:
  int ReadInt(const std::string& key, int fallback, const NumberRange& range) const {
    const auto value = Value(key);
    if (!value || value->empty()) return fallback;  // as good as no value at all
    int parsed = 0;
    const NumberReading reading = ReadSettingNumber(*value, parsed);
    const bool outside = range.bounded && (parsed < range.low || parsed > range.high);
    if (reading == NumberReading::Number && !outside && (!range.lowIsFloor || parsed >= range.low)) return parsed;
    if (reading == NumberReading::Number && parsed == fallback) return fallback;  // below the floor, but the default
    const std::string problem = reading == NumberReading::NotANumber                 ? "is not a number"
                                : reading == NumberReading::OutOfRange || outside ? "is out of range"
                                                                                     : "is below " + std::to_string(range.low);
    Untaken({key, *value, problem, range.Describe(), std::to_string(fallback)});
    return fallback;
  }
  double ReadDecimal(const std::string& key, double fallback, bool (*allows)(double),
                     const std::string& allowed) const {
    const auto value = Value(key);
    if (!value || value->empty()) return fallback;
    double parsed = 0;
    const NumberReading reading = ReadSettingDecimal(*value, parsed);
    if (reading == NumberReading::Number && allows(parsed)) return parsed;
    Untaken({key, *value, reading == NumberReading::Number ? "is not allowed" : "is not a number", allowed,
             SpellDecimal(fallback)});
    return fallback;
  }
};

}  // namespace olvek

// One section of the settings file as the parts that own its keys read it:
// each part reads its own keys, with its own defaults, and never needs to
// know the file.
#pragma once

#include <cctype>
#include <charconv>
#include <optional>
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

class SettingsSection {
 public:
  virtual ~SettingsSection() = default;
  // The value as written, or none when the key is not there.
  virtual std::optional<std::string> Value(const std::string& key) const = 0;

  std::string Text(const std::string& key, const std::string& fallback) const {
    auto value = Value(key);
    return value ? *value : fallback;
  }
  // A whole number; the fallback when the key is missing or is not one.
  int Int(const std::string& key, int fallback) const {
    const auto value = Value(key);
    if (!value || value->empty()) return fallback;  // as good as no value at all
    int parsed = 0;
    const NumberReading reading = ReadSettingNumber(*value, parsed);
    if (reading == NumberReading::Number) return parsed;
    Unreadable(key, *value, fallback, reading);
    return fallback;
  }

 protected:
  // A value that is there but is no whole number, so that `fallback` is
  // used instead; a section that keeps notes for the log says so here.
  virtual void Unreadable(const std::string& key, const std::string& text, int fallback, NumberReading reading) const {
    (void)key, (void)text, (void)fallback, (void)reading;
  }
};

}  // namespace olvek

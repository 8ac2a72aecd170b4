// One section of the settings file as the parts that own its keys read it:
// each part reads its own keys, with its own defaults, and never needs to
// know the file.
#pragma once

#include <charconv>
#include <optional>
#include <string>

namespace olvek {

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
    if (!value || value->empty()) return fallback;
    int parsed = 0;
    const char* end = value->data() + value->size();
    const auto [ptr, ec] = std::from_chars(value->data(), end, parsed);
    return ec == std::errc() && ptr == end ? parsed : fallback;
  }
};

}  // namespace olvek

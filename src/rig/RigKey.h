// A key of section TX_CTRL as one part of the rig reads it, with its default
// and a short label for the rig keying dialog. The parts read their keys
// through these, so that what the registry lists is what they read.
#pragma once

#include <string>
#include <vector>

#include "core/SettingsSection.h"

namespace olvek {

struct RigKey {
  enum class Kind { Number, Text };

  const char* key;
  Kind kind;
  const char* fallback;  // the default, as the file would hold it
  const char* label;

  int Int(const SettingsSection& settings) const {
    int fallbackNumber = 0;
    (void)ReadSettingNumber(fallback, fallbackNumber);
    return settings.Int(key, fallbackNumber);
  }
  bool Flag(const SettingsSection& settings) const { return Int(settings) != 0; }
  std::string Text(const SettingsSection& settings) const { return settings.Text(key, fallback); }
};

using RigKeys = std::vector<RigKey>;

// `first` followed by `more`.
inline RigKeys operator+(RigKeys first, const RigKeys& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

}  // namespace olvek

/*
 * Defines the built-in presets, the default main settings, and the key-replace rule for a
 * section's values.
 */
#include "gateway/Settings.h"

namespace olvek {

void SetSettingValue(SettingValues& values, const std::string& key, const std::string& value) {
  // Linear search: the first matching key is replaced in place, keeping the order; otherwise the
  // pair is appended.
  for (auto& [existing, held] : values) {
    if (existing != key) continue;
    held = value;
    return;
  }
  values.emplace_back(key, value);
}

std::vector<PresetServer> BuiltInPresets() {
  auto preset = [](const char* name, const char* server, int port, const char* room) {
    PresetServer p;
    p.name = name;
    p.server = server;
    p.port = port;
    p.room = room;
    return p;
  };
  return {preset("EnglishServer ENGLISH", kDefaultPublicServer, kDefaultPort, "ENGLISH"),
          preset("GermanServer GERMAN", kDefaultPublicServer, kDefaultPort, "GERMAN"),
          preset("GermanServer PMR446", kSecondPublicServer, 500, "GERMAN")};
}

MainSettings DefaultMainSettings() {
  MainSettings s;
  s.presets = BuiltInPresets();
  // Every fixed slot starts as Morse.
  for (auto& slot : s.fixedSlots) slot.morse = true;
  return s;
}

}  // namespace olvek

// The settings file: an INI file with sections OLVEK_CLIENT, TX_CTRL and
// Admin. It holds passwords, so it is created and kept readable by its
// owner only.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Result.h"
#include "gateway/Settings.h"
#include "platform/SettingsFile.h"

namespace olvek {

class IniFile;

// Keys and their values as written, for a section of the file.
using SettingValues = std::vector<std::pair<std::string, std::string>>;

class SettingsStore {
 public:
  explicit SettingsStore(std::string path);

  // More presets or announcements than anyone keeps: a larger count is a
  // slip or a hostile file. Entries from this index on are neither read nor
  // removed from the file.
  static constexpr int kMaxListEntries = 1000;

  static std::string DefaultPath() { return DefaultSettingsPath(); }

  // Missing keys keep the values `settings` holds (their defaults). The
  // notes are lines for the log, one for each value that was not taken.
  [[nodiscard]] std::vector<std::string> LoadMainSettings(MainSettings& settings) const;
  Status SaveMainSettings(const MainSettings& settings) const;
  [[nodiscard]] std::vector<std::string> LoadRigSettings(RigSettings& settings) const;
  Status SaveRigSettings(const RigSettings& settings) const;
  // The transmitter-disabled switch alone, at once when it changes.
  Status SaveTransmitterDisabled(bool disabled) const;

  // A snapshot of one section, such as TX_CTRL for the rig.
  StoredSection Section(const std::string& name) const;
  // Writes these keys of one section (the Harkel squelch level from the
  // main slider, the rig keying dialog's keys); every other key and line
  // of the file stays as it is.
  Status SaveValues(const std::string& section, const SettingValues& values) const;

  const std::string& Path() const { return m_Path; }
  // Failed when the file exists but cannot be read; the gateway then does
  // not start, and nothing overwrites the file.
  Status Readable() const;
  // Whether the file names a server of its own (HOST is set).
  bool HasServer() const;

 private:
  IniFile Read() const;
  // Rewrites the whole file with one section changed; the other sections
  // and any lines it does not know are kept. The file is owner-only.
  Status Save(const std::function<void(IniFile&)>& write) const;

  std::string m_Path;
};

}  // namespace olvek

// The settings file: an INI file with sections OLVEK_CLIENT, TX_CTRL and
// Admin. It holds passwords, so it is created and kept readable by its
// owner only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gateway/Settings.h"

namespace olvek {

class IniFile;

class SettingsStore {
 public:
  explicit SettingsStore(std::string path);

  // More presets or announcements than anyone keeps: a larger count is a
  // slip or a hostile file. Entries from this index on are neither read nor
  // removed from the file.
  static constexpr int kMaxListEntries = 1000;

  // $XDG_CONFIG_HOME/olvek/olvek.ini, or ~/.config/olvek/olvek.ini.
  static std::string DefaultPath();

  // Missing keys keep the values `settings` holds (their defaults). The
  // notes are lines for the log, one for each value that was not taken.
  [[nodiscard]] std::vector<std::string> LoadMainSettings(MainSettings& settings) const;
  bool SaveMainSettings(const MainSettings& settings) const;
  [[nodiscard]] std::vector<std::string> LoadRigSettings(RigSettings& settings) const;
  bool SaveRigSettings(const RigSettings& settings) const;

  const std::string& Path() const { return m_Path; }
  // False (with the reason) when the file exists but cannot be read; the
  // gateway then does not start, and nothing overwrites the file.
  bool Readable(std::string& error) const;
  // Whether the file names a server of its own (HOST is set).
  bool HasServer() const;

 private:
  IniFile Read() const;
  // Rewrites the whole file with one section changed; the other sections
  // and any lines it does not know are kept. The file is owner-only.
  bool Save(const std::function<void(IniFile&)>& write) const;

  std::string m_Path;
};

}  // namespace olvek

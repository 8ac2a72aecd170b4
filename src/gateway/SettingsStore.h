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

#include "core/SettingsSection.h"
#include "gateway/Settings.h"

namespace olvek {

class IniFile;

// Keys and their values as written, for a section of the file.
using SettingValues = std::vector<std::pair<std::string, std::string>>;

// One section as the file held it when it was asked for, for the parts
// that read their own keys (the rig). A number that does not read is noted
// for the log, once for each key.
class StoredSection : public SettingsSection {
 public:
  StoredSection(std::shared_ptr<const IniFile> file, std::string section);
  std::optional<std::string> Value(const std::string& key) const override;
  // The notes made since the last call.
  [[nodiscard]] std::vector<std::string> TakeNotes() const;

 protected:
  void Unreadable(const std::string& key, const std::string& text, int fallback,
                  NumberReading reading) const override;

 private:
  std::shared_ptr<const IniFile> m_File;
  std::string m_Section;
  mutable std::vector<std::string> m_Notes;
  mutable std::set<std::string> m_Noted;
};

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

  // A snapshot of one section, such as TX_CTRL for the rig.
  StoredSection Section(const std::string& name) const;
  // Writes these keys of one section (the Harkel squelch level from the
  // main slider, the rig keying dialog's keys); every other key and line
  // of the file stays as it is.
  bool SaveValues(const std::string& section, const SettingValues& values) const;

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

// The settings file: an INI file with sections OLVEK_CLIENT, TX_CTRL and
// Admin. It holds passwords, so it is created and kept readable by its
// owner only. It is its owner's: a save writes only the keys whose values
// the gateway changed since it read them, and leaves every other byte as
// it was. Used on the main thread only.
#pragma once

#include <functional>
#include <memory>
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
  // written nor removed, and the count stays as the file has it unless the
  // list is made shorter than this.
  static constexpr int kMaxListEntries = 1000;

  static std::string DefaultPath() { return DefaultSettingsPath(); }

  // Missing keys keep the values `settings` holds (their defaults). The
  // notes are lines for the log, one for each value that was not taken,
  // naming the key, its text, the file, what is allowed and what is used.
  [[nodiscard]] std::vector<std::string> LoadMainSettings(MainSettings& settings) const;
  Status SaveMainSettings(const MainSettings& settings) const;
  [[nodiscard]] std::vector<std::string> LoadRigSettings(RigSettings& settings) const;
  Status SaveRigSettings(const RigSettings& settings) const;
  // The transmitter-disabled switch alone, at once when it changes.
  Status SaveTransmitterDisabled(bool disabled) const;

  // A snapshot of one section, such as TX_CTRL for the rig; what is read
  // from it counts as read for the saves.
  StoredSection Section(const std::string& name) const;
  // Writes those of these keys of one section whose values are not what
  // reading gave (the Harkel squelch level from the main slider, the rig
  // keying dialog's keys); every other key and line of the file stays as
  // it is.
  Status SaveValues(const std::string& section, const SettingValues& values) const;

  const std::string& Path() const { return m_Path; }
  // The window's size and place (section WINDOW).
  WindowPlace LoadWindowPlace() const;
  Status SaveWindowPlace(const WindowPlace& place) const;

  // Failed when the file exists but cannot be read; the gateway then does
  // not start, and nothing overwrites the file.
  Status Readable() const;
  // Whether the file names a server of its own (HOST is set).
  bool HasServer() const;

 private:
  std::shared_ptr<const IniFile> Read() const;
  // Applies the changes to the file as it is now, and replaces it (owner
  // only) when its text changed; a file that exists but cannot be read is
  // never replaced.
  Status Save(const std::function<void(const IniFile&, ChangedKeys&)>& write) const;

  std::string m_Path;
  // What the reads gave and the saves wrote; shared with the sections
  // handed out, which record their reads in it.
  std::shared_ptr<ValuesRead> m_Read = std::make_shared<ValuesRead>();
};

}  // namespace olvek

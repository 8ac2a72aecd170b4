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

// Everything the gateway keeps in the file, as it stands at one moment:
// the main settings, its own keys of TX_CTRL, and the keys of other
// sections that commands set (the rig dialog's, the window's place).
struct SettingsSnapshot {
  bool operator==(const SettingsSnapshot&) const = default;

  MainSettings main;
  RigSettings rig;
  std::vector<std::pair<std::string, SettingValues>> sections;
};

class ChangedKeys;

// A save prepared on the main thread: the file's new text, which any
// thread may write, and what the store learns once it is written.
class SettingsWrite {
 public:
  SettingsWrite(SettingsWrite&&) noexcept;
  SettingsWrite& operator=(SettingsWrite&&) noexcept;
  ~SettingsWrite();

  // Whether the file's text changes at all.
  bool Changed() const { return m_Changed; }
  // Replaces the file (owner only), making its folder when there is none.
  // Any thread; it touches nothing but the file.
  Status Write() const;

 private:
  friend class SettingsStore;
  SettingsWrite();

  std::string m_Path;
  std::string m_Text;
  bool m_Changed = false;
  std::unique_ptr<IniFile> m_File;
  std::unique_ptr<ChangedKeys> m_Changes;
};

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

  // A save in three steps, so that the slow one (the write, with its
  // flush to the disk) leaves the main thread: the snapshot's changes to
  // the file as it is now (main thread), the write (any thread), and, once
  // written, what reading the file now gives (main thread). One save at a
  // time: the next is prepared after this one is committed.
  [[nodiscard]] Result<SettingsWrite> PrepareSave(const SettingsSnapshot& snapshot) const;
  void Committed(SettingsWrite& write) const;

  // A snapshot of one section, such as TX_CTRL for the rig; what is read
  // from it counts as read for the saves.
  StoredSection Section(const std::string& name) const;
  // Writes those of these keys of one section whose values are not what
  // reading gave (the Harkel squelch level from the main slider, the rig
  // keying dialog's keys); every other key and line of the file stays as
  // it is.
  Status SaveValues(const std::string& section, const SettingValues& values) const;

  const std::string& Path() const { return m_Path; }
  // The window's size and place (section WINDOW); saved with the rest.
  WindowPlace LoadWindowPlace() const;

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
  Result<SettingsWrite> Prepare(const std::function<void(const IniFile&, ChangedKeys&)>& write) const;

  std::string m_Path;
  // What the reads gave and the saves wrote; shared with the sections
  // handed out, which record their reads in it.
  std::shared_ptr<ValuesRead> m_Read = std::make_shared<ValuesRead>();
};

}  // namespace olvek

// The settings file: an INI file with sections OLVEK_CLIENT, TX_CTRL and
// Admin. It holds passwords, so it is created and kept readable by its
// owner only.
#pragma once

#include <functional>
#include <string>

class QSettings;

#include "gateway/Settings.h"

namespace olvek {

class SettingsStore {
 public:
  explicit SettingsStore(std::string path);

  // $XDG_CONFIG_HOME/olvek/olvek.ini, or ~/.config/olvek/olvek.ini.
  static std::string DefaultPath();

  // Missing keys keep the values `settings` holds (their defaults).
  void LoadMainSettings(MainSettings& settings) const;
  bool SaveMainSettings(const MainSettings& settings) const;
  void LoadRigSettings(RigSettings& settings) const;
  bool SaveRigSettings(const RigSettings& settings) const;

  const std::string& Path() const { return m_Path; }
  // Whether the file names a server of its own (HOST is set).
  bool HasServer() const;

 private:
  // Creates the folder and an empty file with owner-only access before the
  // first write, so the secrets in it are never readable by others.
  bool Prepare() const;
  bool Finish() const;
  bool Save(const char* group, const std::function<void(QSettings&)>& write) const;

  std::string m_Path;
};

}  // namespace olvek

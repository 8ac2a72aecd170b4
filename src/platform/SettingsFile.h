// What every program that reads the settings file needs of it: where it is,
// and one section as the file held it, for the parts that read their own
// keys (the rig, in the gateway and in olvek-tool).
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Result.h"
#include "core/SettingsSection.h"

namespace olvek {

class IniFile;

// $XDG_CONFIG_HOME/olvek/olvek.ini, or ~/.config/olvek/olvek.ini.
std::string DefaultSettingsPath();

// The log's note for a number that did not read: a mistyped line may never
// silently turn a safety limit off.
std::string UnreadableSettingNote(const std::string& key, const std::string& text, int fallback,
                                  NumberReading reading);

// One section of a snapshot of the file. A number that does not read is
// noted for the log, once for each key.
class StoredSection : public SettingsSection {
 public:
  StoredSection(std::shared_ptr<const IniFile> file, std::string section);
  // The section as the file at `path` holds it now; a file that is missing
  // or cannot be read is a failure: what it would have said is not known.
  static Result<StoredSection> Read(const std::string& path, const std::string& section);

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

}  // namespace olvek

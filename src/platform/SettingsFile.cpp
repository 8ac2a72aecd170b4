/*
 * Finds the settings file's path, words the log note for an unreadable number, and serves one
 * section of a shared read-only IniFile snapshot. Read loads the whole file once. Value lookups go
 * to that snapshot. Notes from Unreadable collect until TakeNotes drains them.
 */
#include "platform/SettingsFile.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/IniFile.h"

namespace olvek {

std::string DefaultSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // An empty XDG_CONFIG_HOME counts as unset; with no HOME either, the base is "./.config".
  const std::string base = config && *config ? config : std::string(home ? home : ".") + "/.config";
  return base + "/olvek/olvek.ini";
}

std::string UnreadableSettingNote(const std::string& key, const std::string& text, int fallback,
                                  NumberReading reading) {
  return "settings: " + key + "=" + text +
         (reading == NumberReading::OutOfRange ? " is out of range" : " is not a number") + "; using " +
         std::to_string(fallback);
}

StoredSection::StoredSection(std::shared_ptr<const IniFile> file, std::string section)
    : m_File(std::move(file)), m_Section(std::move(section)) {}

Result<StoredSection> StoredSection::Read(const std::string& path, const std::string& section) {
  auto file = std::make_shared<IniFile>();
  const auto read = file->ReadFrom(path);
  if (!read) return read.Failure();
  // A missing file is turned into an ENOENT failure, so a caller never mistakes an absent file for
  // one without settings.
  if (read.Value() == IniFile::Load::Missing) return Error{ENOENT, "no such file"};
  return StoredSection(std::move(file), section);
}

std::optional<std::string> StoredSection::Value(const std::string& key) const { return m_File->Value(m_Section, key); }

std::vector<std::string> StoredSection::TakeNotes() const { return std::exchange(m_Notes, {}); }

void StoredSection::Unreadable(const std::string& key, const std::string& text, int fallback,
                               NumberReading reading) const {
  // m_Noted is never cleared, so a key is noted only once for the object's lifetime, even across
  // TakeNotes calls.
  if (m_Noted.insert(key).second) m_Notes.push_back(UnreadableSettingNote(key, text, fallback, reading));
}

}  // namespace olvek

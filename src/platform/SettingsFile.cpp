#include "platform/SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/IniFile.h"

namespace olvek {

std::string DefaultSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string base = config && *config ? config : std::string(home ? home : ".") + "/.config";
  return base + "/olvek/olvek.ini";
}

std::string SettingPlace(const std::string& path, const std::string& section, const std::string& key,
                         const std::string& text) {
  return "settings: " + key + "=" + text + " in [" + section + "] of " + path;
}

std::string UntakenSettingNote(const std::string& path, const std::string& section, const UntakenSetting& setting) {
  return SettingPlace(path, section, setting.key, setting.text) + " " + setting.problem + " (allowed: " +
         setting.allowed + "); using " + setting.used;
}

void ValuesRead::Took(const std::string& section, const std::string& key, const std::optional<std::string>& text,
                      std::string value) {
  Reading& reading = m_Values[Name(section, key)];
  // The file was read again and holds another text: what it gave before
  // no longer counts.
  if (reading.text != text) reading = {text, {}};
  if (std::find(reading.values.begin(), reading.values.end(), value) == reading.values.end())
    reading.values.push_back(std::move(value));
}

void ValuesRead::Wrote(const std::string& section, const std::string& key, const std::optional<std::string>& text,
                       std::string value) {
  m_Values[Name(section, key)] = {text, {std::move(value)}};
}

void ValuesRead::Forget(const std::string& section, const std::string& key) { m_Values.erase(Name(section, key)); }

bool ValuesRead::Knows(const std::string& section, const std::string& key) const {
  return m_Values.contains(Name(section, key));
}

std::optional<bool> ValuesRead::Gave(const std::string& section, const std::string& key,
                                     const std::string& value) const {
  const auto found = m_Values.find(Name(section, key));
  if (found == m_Values.end()) return std::nullopt;
  const auto& values = found->second.values;
  return std::find(values.begin(), values.end(), value) != values.end();
}

std::optional<std::string> ValuesRead::Text(const std::string& section, const std::string& key) const {
  const auto found = m_Values.find(Name(section, key));
  return found == m_Values.end() ? std::nullopt : found->second.text;
}

void ValuesRead::TookList(const std::string& section, const std::string& countKey, std::vector<std::string> values) {
  m_Lists[Name(section, countKey)] = std::move(values);
}

const std::vector<std::string>* ValuesRead::FindList(const std::string& section, const std::string& countKey) const {
  const auto found = m_Lists.find(Name(section, countKey));
  return found == m_Lists.end() ? nullptr : &found->second;
}

void ChangedKeys::Set(const std::string& section, const std::string& key, const std::string& value,
                      const std::optional<std::string>& meaning, const std::optional<std::string>& absent) {
  const std::string& compared = meaning ? *meaning : value;
  if (const auto gave = m_Read.Gave(section, key, compared)) {
    if (!*gave) Write(section, key, value, compared);
    return;
  }
  // Nothing read the key: the file as it is now says what it reads as.
  const auto inFile = m_File.Value(section, key);
  if (inFile ? *inFile == value : absent == compared)
    m_Taken.push_back({Taken::Kind::Read, section, key, inFile, compared});
  else
    Write(section, key, value, compared);
}

void ChangedKeys::Write(const std::string& section, const std::string& key, const std::string& value,
                        const std::optional<std::string>& meaning) {
  m_Changed = m_File.Set(section, key, value) || m_Changed;
  m_Taken.push_back({Taken::Kind::Written, section, key, m_File.Value(section, key), meaning ? *meaning : value});
}

void ChangedKeys::Remove(const std::string& section, const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    m_Changed = m_File.Remove(section, key) || m_Changed;
    m_Taken.push_back({Taken::Kind::Removed, section, key, std::nullopt, {}});
  }
}

void ChangedKeys::TookList(const std::string& section, const std::string& countKey, std::vector<std::string> values) {
  m_Lists.emplace_back(section + '\n' + countKey, std::move(values));
}

void ChangedKeys::Commit(ValuesRead& read) {
  for (auto& taken : m_Taken) {
    switch (taken.kind) {
      case Taken::Kind::Read:
        read.Took(taken.section, taken.key, taken.text, std::move(taken.value));
        break;
      case Taken::Kind::Written:
        read.Wrote(taken.section, taken.key, taken.text, std::move(taken.value));
        break;
      case Taken::Kind::Removed:
        read.Forget(taken.section, taken.key);
        break;
    }
  }
  for (auto& [name, values] : m_Lists) {
    const auto newline = name.find('\n');
    read.TookList(name.substr(0, newline), name.substr(newline + 1), std::move(values));
  }
  m_Taken.clear();
  m_Lists.clear();
}

StoredSection::StoredSection(std::shared_ptr<const IniFile> file, std::string path, std::string section,
                             std::shared_ptr<ValuesRead> read)
    : m_File(std::move(file)), m_Path(std::move(path)), m_Section(std::move(section)), m_Read(std::move(read)) {}

Result<StoredSection> StoredSection::Read(const std::string& path, const std::string& section) {
  auto file = std::make_shared<IniFile>();
  const auto read = file->ReadFrom(path);
  if (!read) return read.Failure();
  if (read.Value() == IniFile::Load::Missing) return Error{ENOENT, "no such file"};
  return StoredSection(std::move(file), path, section);
}

std::optional<std::string> StoredSection::Value(const std::string& key) const { return m_File->Value(m_Section, key); }

std::vector<std::string> StoredSection::TakeNotes() const { return std::exchange(m_Notes, {}); }

void StoredSection::Untaken(const UntakenSetting& setting) const {
  if (m_Noted.insert(setting.key).second) m_Notes.push_back(UntakenSettingNote(m_Path, m_Section, setting));
}

void StoredSection::Took(const std::string& key, const std::string& value) const {
  if (m_Read) m_Read->Took(m_Section, key, Value(key), value);
}

}  // namespace olvek

// What every program that reads the settings file needs of it: where it is,
// one section as the file held it, for the parts that read their own keys
// (the rig, the web page, in the gateway and in olvek-tool), and what the
// gateway's reads gave, so that its saves write only what it changed.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Result.h"
#include "core/SettingsSection.h"

namespace olvek {

class IniFile;

// $XDG_CONFIG_HOME/olvek/olvek.ini, or ~/.config/olvek/olvek.ini.
std::string DefaultSettingsPath();

// The log's note for a value that was not taken: the key, the text, where
// it is, what is allowed and what is used instead, so that the operator
// knows what to fix (and a mistyped line never silently turns a safety
// limit off).
std::string UntakenSettingNote(const std::string& path, const std::string& section, const UntakenSetting& setting);
// "settings: KEY=TEXT in [SECTION] of PATH", the start of every such note.
std::string SettingPlace(const std::string& path, const std::string& section, const std::string& key,
                         const std::string& text);

// What the gateway's reads of the settings file gave, key by key, each
// value spelt as the gateway writes it back (a number as its digits, a
// flag as 0 or 1). A save writes a key only when its value is none of
// these: so a run that changes nothing leaves the file as its owner wrote
// it, a value that did not read stays as it was typed, and a default is
// never added by itself. Parts that read the same key their own way (the
// rig a number, the rig dialog its text) each add what they got, for as
// long as the file holds the same text.
class ValuesRead {
 public:
  // A read of the key gave `value`; `text` is what the file held (none:
  // it had no such key).
  void Took(const std::string& section, const std::string& key, const std::optional<std::string>& text,
            std::string value);
  // A save left the key holding `text`, which reads as `value`.
  void Wrote(const std::string& section, const std::string& key, const std::optional<std::string>& text,
             std::string value);
  void Forget(const std::string& section, const std::string& key);
  bool Knows(const std::string& section, const std::string& key) const;
  // Whether a read of the key gave `value`; none when nothing read it.
  std::optional<bool> Gave(const std::string& section, const std::string& key, const std::string& value) const;
  // What the file held for the key when it was last read or written; none
  // when nothing read it or the file had no such key.
  std::optional<std::string> Text(const std::string& section, const std::string& key) const;

  // A list read or written whole, spelt value after value.
  void TookList(const std::string& section, const std::string& countKey, std::vector<std::string> values);
  const std::vector<std::string>* FindList(const std::string& section, const std::string& countKey) const;

 private:
  struct Reading {
    std::optional<std::string> text;
    std::vector<std::string> values;
  };
  static std::string Name(const std::string& section, const std::string& key) { return section + '\n' + key; }

  std::unordered_map<std::string, Reading> m_Values;
  std::unordered_map<std::string, std::vector<std::string>> m_Lists;
};

// The keys a save changes in the file as it is just before the save. A key
// is written only when the value it is given is not what reading gave it;
// for a key nothing read, when it is not what the file holds, or, where
// the file lacks it, not `absent`, what reading would give then.
// `meaning`, where given, is what is compared instead of the value: a DTMF
// code left empty means the code shown, a flag any number but 0.
class ChangedKeys {
 public:
  ChangedKeys(IniFile& file, const ValuesRead& read) : m_File(file), m_Read(read) {}

  void Set(const std::string& section, const std::string& key, const std::string& value,
           const std::optional<std::string>& meaning = std::nullopt,
           const std::optional<std::string>& absent = std::nullopt);
  // Written whatever reading gave.
  void Write(const std::string& section, const std::string& key, const std::string& value,
             const std::optional<std::string>& meaning = std::nullopt);
  void Remove(const std::string& section, const std::vector<std::string>& keys);
  void TookList(const std::string& section, const std::string& countKey, std::vector<std::string> values);

  // Whether the file's text is no longer what it was.
  bool Changed() const { return m_Changed; }
  // Once the file is written: what reading it now gives.
  void Commit(ValuesRead& read);

 private:
  struct Taken {
    enum class Kind { Read, Written, Removed } kind;
    std::string section, key;
    std::optional<std::string> text;  // as the file holds it
    std::string value;
  };
  IniFile& m_File;
  const ValuesRead& m_Read;
  std::vector<Taken> m_Taken;
  std::vector<std::pair<std::string, std::vector<std::string>>> m_Lists;  // "section\ncount", the values
  bool m_Changed = false;
};

// One section of a snapshot of the file. A value that is not taken is
// noted for the log, once for each key; what each read gave goes into the
// gateway's record, where there is one.
class StoredSection : public SettingsSection {
 public:
  StoredSection(std::shared_ptr<const IniFile> file, std::string path, std::string section,
                std::shared_ptr<ValuesRead> read = nullptr);
  // The section as the file at `path` holds it now; a file that is missing
  // or cannot be read is a failure: what it would have said is not known.
  static Result<StoredSection> Read(const std::string& path, const std::string& section);

  std::optional<std::string> Value(const std::string& key) const override;
  // The notes made since the last call.
  [[nodiscard]] std::vector<std::string> TakeNotes() const;

 protected:
  void Untaken(const UntakenSetting& setting) const override;
  void Took(const std::string& key, const std::string& value) const override;

 private:
  std::shared_ptr<const IniFile> m_File;
  std::string m_Path;
  std::string m_Section;
  std::shared_ptr<ValuesRead> m_Read;
  mutable std::vector<std::string> m_Notes;
  mutable std::set<std::string> m_Noted;
};

}  // namespace olvek

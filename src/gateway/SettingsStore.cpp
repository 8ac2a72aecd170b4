#include "gateway/SettingsStore.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/IniFile.h"

namespace olvek {
namespace {

// A key with one placeholder ("P%dName", "%sWmf") spelt for one entry.
std::string Spell(std::string_view pattern, std::string_view part) {
  const auto at = pattern.find('%');
  std::string key;
  key.reserve(pattern.size() + part.size());
  key.append(pattern.substr(0, at)).append(part).append(pattern.substr(at + 2));
  return key;
}
std::string Spell(std::string_view pattern, size_t index) { return Spell(pattern, std::to_string(index)); }

// One key of an entry of a list or of a fixed slot, and the field it holds.
template <typename Entry>
struct EntryKey {
  const char* pattern;
  std::variant<std::string Entry::*, int32_t Entry::*, bool Entry::*> field;
};

// A list stored as a count and numbered keys.
template <typename Entry>
struct ListKeys {
  const char* count;
  std::vector<EntryKey<Entry>> keys;
  Entry fresh;  // an entry before its keys are read
  // A count of 0 or below reads nothing and leaves the list as it was
  // (the built-in presets); otherwise the list is read anew.
  bool keptWhenNone;
  void (*afterReading)(std::vector<Entry>& list);
};

// A stored preset list without one on the default server gets two.
void AppendDefaultServerPresets(std::vector<PresetServer>& presets) {
  for (const auto& p : presets)
    if (p.server == kDefaultPublicServer) return;
  for (const char* room : {"English", "GERMAN"}) {
    PresetServer p;
    p.server = kDefaultPublicServer;
    p.port = kDefaultPort;
    p.room = room;
    p.name = kDefaultPublicServer;
    presets.push_back(p);
  }
}

PresetServer FreshPreset() {
  PresetServer p;
  p.port = 0;
  return p;
}

const ListKeys<PresetServer> kPresets{"nPreset",
                                      {{"P%dName", &PresetServer::name},
                                       {"P%dPass", &PresetServer::password},
                                       {"P%dRoom", &PresetServer::room},
                                       {"P%dServer", &PresetServer::server},
                                       {"P%dPort", &PresetServer::port}},
                                      FreshPreset(),
                                      true,
                                      AppendDefaultServerPresets};
const ListKeys<Announcement> kAnnouncements{"nAnnounce",
                                            {{"File%d", &Announcement::file},
                                             {"Tick%d", &Announcement::tick},
                                             {"Morse%d", &Announcement::morse}},
                                            Announcement{},
                                            false,
                                            nullptr};
const std::vector<EntryKey<Announcement>> kSlotKeys{{"%sWmf", &Announcement::file}, {"%sMorse", &Announcement::morse}};

// Section OLVEK_CLIENT, described once for reading and for writing: every
// key in the order in which it is written, with the field that holds it.
// (The defaults are those of MainSettings.)
template <typename Walk, typename Main>
void WalkMainSettings(Walk& w, Main& m) {
  w.Value("HOST", m.host);
  w.Value("CALL", m.callsign);
  w.Value("COMM", m.comment);
  w.Value("ROOM", m.room);
  w.Value("PSWD", m.serverPassword);
  w.Value("ID", m.idText);
  w.Value("R", m.courtesyText);
  w.Value("PASS", m.adminPassword);
  w.Value("PORT", m.port);
  w.Value("WPM", m.morseWpm);
  w.Value("FREQ", m.morseFrequency);
  w.Value("VOL", m.morseVolume);
  w.Value("COUR", m.courtesyTones);
  w.Value("ALC", m.autoLevel);
  w.Value("FRID", m.forceId);
  w.Value("IDLE", m.idIfIdle);
  w.Value("SQUE", m.squelchSettlingMs);
  w.Value("RECO", m.reconnect);
  w.Value("DTMFOL", m.dtmfCommands);
  w.Value("DIAL", m.dialUp);
  w.Value("VOX", m.silenceLevel);
  w.Value("AutoReturn", m.autoReturn);
  w.OnlyOneIsTrue("VOVB", m.voxEnabled);
  // The open threshold defaults to the hold threshold just read.
  w.ValueDefaultingTo("VOXL", m.voxLevel, m.silenceLevel);
  w.Value("ONTOP", m.alwaysOnTop);
  w.Value("LINE", m.lineIn);
  for (size_t i = 0; i < m.dtmfGains.size(); ++i) w.Value(Spell("DTMF%d", i), m.dtmfGains[i]);
  w.List(kPresets, m.presets);
  w.Value("IdleMessageTick", m.idleMessageTick);
  w.List(kAnnouncements, m.announcements);
  for (size_t i = 0; i < kFixedSlotKeys.size(); ++i) w.Entry(kSlotKeys, kFixedSlotKeys[i], m.fixedSlots[i]);
  w.Value("ConnectDTMF", m.connectCode);
  w.Value("DisconnectDTMF", m.disconnectCode);
  w.Value("InternetTestUrl", m.internetTestUrl);
}

// The gateway's own keys of TX_CTRL.
template <typename Walk, typename Rig>
void WalkRigSettings(Walk& w, Rig& r) {
  w.Value("TxTimeout", r.txTimeoutS);
  w.Value("TxRestart", r.txRestartS);
  w.Value("SquelchTimeout", r.squelchTimeoutS);
  w.Value("TxDisabled", r.transmitterDisabled);
  w.Value("SNCRD", r.soundCard);
  w.Value("SoundDevice", r.soundDevice);
}

// Reads with the current value as the default, as every read does.
class Reader {
 public:
  Reader(const IniFile& file, const char* section, std::vector<std::string>& notes)
      : m_File(file), m_Section(section), m_Notes(notes) {}

  void Value(const std::string& key, std::string& value) {
    if (auto v = m_File.Value(m_Section, key)) value = *v;
  }
  // A number that does not read as one keeps the default, with a note.
  void Value(const std::string& key, int& value) {
    const auto v = m_File.Value(m_Section, key);
    if (!v || v->empty()) return;  // as good as no value at all
    const NumberReading reading = ReadSettingNumber(*v, value);
    if (reading != NumberReading::Number) m_Notes.push_back(UnreadableSettingNote(key, *v, value, reading));
  }
  // Any number but 0 is true.
  void Value(const std::string& key, bool& value) {
    int number = value ? 1 : 0;
    Value(key, number);
    value = number != 0;
  }
  void OnlyOneIsTrue(const std::string& key, bool& value) {
    int number = value ? 1 : 0;
    Value(key, number);
    value = number == 1;
  }
  void ValueDefaultingTo(const std::string& key, int& value, int fallback) {
    value = fallback;
    Value(key, value);
  }
  template <typename E>
  void Entry(const std::vector<EntryKey<E>>& keys, std::string_view part, E& entry) {
    for (const auto& key : keys)
      std::visit([&](auto field) { Value(Spell(key.pattern, part), entry.*field); }, key.field);
  }
  template <typename E>
  void List(const ListKeys<E>& list, std::vector<E>& entries) {
    const size_t count = Count(list.count);
    if (count == 0 && list.keptWhenNone) return;
    entries.clear();
    for (size_t i = 0; i < count; ++i) {
      E entry = list.fresh;
      Entry(list.keys, std::to_string(i), entry);
      entries.push_back(std::move(entry));
    }
    if (count > 0 && list.afterReading) list.afterReading(entries);
  }

 private:
  // The length of a list: none for 0 or below, and at most the bound.
  size_t Count(const std::string& key) {
    int count = 0;
    Value(key, count);
    if (count <= 0) return 0;
    if (count <= SettingsStore::kMaxListEntries) return static_cast<size_t>(count);
    const std::string bound = std::to_string(SettingsStore::kMaxListEntries);
    m_Notes.push_back("settings: " + key + "=" + std::to_string(count) + " is more than " + bound +
                      "; reading the first " + bound + ", the rest stays in the file");
    return SettingsStore::kMaxListEntries;
  }

  const IniFile& m_File;
  const char* m_Section;
  std::vector<std::string>& m_Notes;
};

// The index in a key of a list entry, as the writer spells it (no leading
// zeros), or none when `key` is no key of `pattern`'s.
std::optional<size_t> IndexIn(std::string_view key, std::string_view pattern) {
  const auto at = pattern.find('%');
  const std::string_view prefix = pattern.substr(0, at), suffix = pattern.substr(at + 2);
  if (key.size() <= prefix.size() + suffix.size() || !key.starts_with(prefix) || !key.ends_with(suffix))
    return std::nullopt;
  const std::string_view digits = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
  if (digits[0] == '0' && digits.size() > 1) return std::nullopt;
  size_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (end != digits.data() + digits.size()) return std::nullopt;
  return error == std::errc::result_out_of_range ? SIZE_MAX : index;
}

class Writer {
 public:
  Writer(IniFile& file, const char* section) : m_File(file), m_Section(section) {}

  void Value(const std::string& key, const std::string& value) { m_File.Set(m_Section, key, value); }
  void Value(const std::string& key, int value) { Value(key, std::to_string(value)); }
  void Value(const std::string& key, bool value) { Value(key, value ? 1 : 0); }
  void OnlyOneIsTrue(const std::string& key, bool value) { Value(key, value); }
  void ValueDefaultingTo(const std::string& key, int value, int) { Value(key, value); }
  template <typename E>
  void Entry(const std::vector<EntryKey<E>>& keys, std::string_view part, const E& entry) {
    for (const auto& key : keys)
      std::visit([&](auto field) { Value(Spell(key.pattern, part), entry.*field); }, key.field);
  }
  template <typename E>
  void List(const ListKeys<E>& list, const std::vector<E>& entries) {
    // The entries of a longer list would otherwise linger; those from the
    // bound on were never read, and stay.
    m_File.RemoveKeys(m_Section, [&](const std::string& key) {
      for (const auto& entryKey : list.keys) {
        const auto index = IndexIn(key, entryKey.pattern);
        if (index) return *index >= entries.size() && *index < static_cast<size_t>(SettingsStore::kMaxListEntries);
      }
      return false;
    });
    Value(list.count, static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) Entry(list.keys, std::to_string(i), entries[i]);
  }

 private:
  IniFile& m_File;
  const char* m_Section;
};

constexpr const char* kMainSection = "OLVEK_CLIENT";
constexpr const char* kRigSection = "TX_CTRL";

}  // namespace

SettingsStore::SettingsStore(std::string path) : m_Path(std::move(path)) {}

Status SettingsStore::Readable() const {
  IniFile file;
  return file.ReadFrom(m_Path).AsStatus();
}

IniFile SettingsStore::Read() const {
  IniFile file;
  // Whether the file reads was asked at the start; one that stopped reading
  // since gives the defaults, and Save will not replace it.
  (void)file.ReadFrom(m_Path);
  return file;
}

bool SettingsStore::HasServer() const {
  const auto host = Read().Value(kMainSection, "HOST");
  return host && !host->empty();
}

Status SettingsStore::Save(const std::function<void(IniFile&)>& write) const {
  IniFile file;
  // A file that exists but cannot be read is never replaced: what it holds
  // would be lost.
  if (const auto read = file.ReadFrom(m_Path); !read) return read.Failure();
  namespace fs = std::filesystem;
  const fs::path folder = fs::absolute(fs::path(m_Path)).parent_path();
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    // A folder made here is private; an existing one (say /tmp) is left alone.
    if (!fs::create_directories(folder, ec)) return Error{ec.value(), "cannot make " + folder.string() + ": " + ec.message()};
    ::chmod(folder.c_str(), 0700);
  }
  write(file);
  return file.WriteTo(m_Path);
}

std::vector<std::string> SettingsStore::LoadMainSettings(MainSettings& m) const {
  const IniFile file = Read();
  std::vector<std::string> notes;
  Reader reader(file, kMainSection, notes);
  WalkMainSettings(reader, m);
  return notes;
}

Status SettingsStore::SaveMainSettings(const MainSettings& m) const {
  return Save([&](IniFile& file) {
    Writer writer(file, kMainSection);
    WalkMainSettings(writer, m);
  });
}

std::vector<std::string> SettingsStore::LoadRigSettings(RigSettings& r) const {
  const IniFile file = Read();
  std::vector<std::string> notes;
  Reader reader(file, kRigSection, notes);
  WalkRigSettings(reader, r);
  if (r.squelchTimeoutS < 0) {
    const int fallback = RigSettings().squelchTimeoutS;
    notes.push_back("settings: SquelchTimeout=" + std::to_string(r.squelchTimeoutS) + " is below 0; using " +
                    std::to_string(fallback));
    r.squelchTimeoutS = fallback;
  }
  return notes;
}

Status SettingsStore::SaveTransmitterDisabled(bool disabled) const {
  return SaveValues(kRigSection, {{"TxDisabled", disabled ? "1" : "0"}});
}

Status SettingsStore::SaveRigSettings(const RigSettings& r) const {
  return Save([&](IniFile& file) {
    Writer writer(file, kRigSection);
    WalkRigSettings(writer, r);
  });
}

StoredSection SettingsStore::Section(const std::string& name) const {
  return StoredSection(std::make_shared<const IniFile>(Read()), name);
}

Status SettingsStore::SaveValues(const std::string& section, const SettingValues& values) const {
  return Save([&](IniFile& file) {
    for (const auto& [key, value] : values) file.Set(section, key, value);
  });
}

}  // namespace olvek

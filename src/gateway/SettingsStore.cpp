#include "gateway/SettingsStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>

#include "audio/CtcssTones.h"
#include "core/AtomicFile.h"
#include "platform/IniFile.h"

namespace olvek {
namespace {

// A key with one placeholder ("P%dName", "%sWmf") spelt for one entry.
std::string KeyFor(std::string_view pattern, std::string_view part) {
  const auto at = pattern.find('%');
  std::string key;
  key.reserve(pattern.size() + part.size());
  key.append(pattern.substr(0, at)).append(part).append(pattern.substr(at + 2));
  return key;
}
std::string KeyFor(std::string_view pattern, size_t index) { return KeyFor(pattern, std::to_string(index)); }

// One key of an entry of a list or of a fixed slot, and the field it holds.
template <typename Entry>
struct EntryKey {
  const char* pattern;
  std::variant<std::string Entry::*, int32_t Entry::*, bool Entry::*> field;
  NumberRange range = {};  // of a number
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
  // After a list is read; `held` says whether the file holds a key of the
  // entry with that index.
  void (*afterReading)(std::vector<Entry>& list, const std::function<bool(size_t index)>& held);
};

// A stored preset list without one on the default server gets two, where
// they overwrite no entry of the file's (those past the bound, say).
void AppendDefaultServerPresets(std::vector<PresetServer>& presets, const std::function<bool(size_t)>& held) {
  for (const auto& p : presets)
    if (p.server == kDefaultPublicServer) return;
  if (held(presets.size()) || held(presets.size() + 1)) return;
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

constexpr NumberRange kPortRange{1, 65535};
// A tick below 1 would make a timed announcement due at every heartbeat.
constexpr NumberRange kTickRange{1, INT_MAX, true};
constexpr NumberRange kFlagRange{0, 1};
// Outside these the audio would be harmed: a limit that leaves no voice, a
// tone no longer under the voice.
constexpr NumberRange kLimitRange{TxConditioningSettings::kLowestLimitDbfs, 0, false, true};
constexpr NumberRange kToneLevelRange{TxConditioningSettings::kLowestToneLevelDbfs,
                                      TxConditioningSettings::kHighestToneLevelDbfs, false, true};
constexpr const char* kToneChoices = "0 (none) or one of the 50 standard tones, 67.0 to 254.1 Hz";

const ListKeys<PresetServer> kPresets{"nPreset",
                                      {{"P%dName", &PresetServer::name},
                                       {"P%dPass", &PresetServer::password},
                                       {"P%dRoom", &PresetServer::room},
                                       {"P%dServer", &PresetServer::server},
                                       {"P%dPort", &PresetServer::port, kPortRange}},
                                      FreshPreset(),
                                      true,
                                      AppendDefaultServerPresets};
const ListKeys<Announcement> kAnnouncements{"nAnnounce",
                                            {{"File%d", &Announcement::file},
                                             {"Tick%d", &Announcement::tick, kTickRange},
                                             {"Morse%d", &Announcement::morse}},
                                            Announcement{},
                                            false,
                                            nullptr};
const std::vector<EntryKey<Announcement>> kSlotKeys{{"%sWmf", &Announcement::file}, {"%sMorse", &Announcement::morse}};

// Whether a flag is on: any number but 0, or (`onlyOne`) exactly 1.
enum class FlagOn { NotZero, OnlyOne };
bool IsOn(int value, FlagOn on) { return on == FlagOn::OnlyOne ? value == 1 : value != 0; }

// Section OLVEK_CLIENT, described once for reading and for writing: every
// key in the order in which it is written, with the field that holds it
// and what it may hold. (The defaults are those of MainSettings.)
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
  w.Value("PORT", m.port, kPortRange);
  w.Value("WPM", m.morseWpm, {0, 99});
  w.Value("FREQ", m.morseFrequency, {300, 2000});
  w.Value("VOL", m.morseVolume, {0, 32767});
  w.Flag("COUR", m.courtesyTones);
  w.Flag("ALC", m.autoLevel);
  w.Flag("FRID", m.forceId);
  w.Flag("IDLE", m.idIfIdle);
  w.Value("SQUE", m.squelchSettlingMs, {0, INT_MAX});
  w.Flag("RECO", m.reconnect);
  w.Flag("DTMFOL", m.dtmfCommands, FlagOn::OnlyOne);
  w.Flag("DIAL", m.dialUp);
  w.Value("VOX", m.silenceLevel, {300, 3000});
  w.Flag("AutoReturn", m.autoReturn);
  w.Flag("VOVB", m.voxEnabled, FlagOn::OnlyOne);
  // The open threshold defaults to the hold threshold just read.
  w.ValueDefaultingTo("VOXL", m.voxLevel, m.silenceLevel, {0, 32768});
  w.Flag("ONTOP", m.alwaysOnTop);
  w.Flag("LINE", m.lineIn);
  for (size_t i = 0; i < m.dtmfGains.size(); ++i) w.Value(KeyFor("DTMF%d", i), m.dtmfGains[i], {1, 32000});
  w.List(kPresets, m.presets);
  w.Value("IdleMessageTick", m.idleMessageTick, kTickRange);
  w.List(kAnnouncements, m.announcements);
  for (size_t i = 0; i < kFixedSlotKeys.size(); ++i) w.Entry(kSlotKeys, kFixedSlotKeys[i], m.fixedSlots[i]);
  // An empty code means the one the window shows.
  w.Code("ConnectDTMF", m.connectCode, "12");
  w.Code("DisconnectDTMF", m.disconnectCode, "21");
  w.Value("InternetTestUrl", m.internetTestUrl);
}

// The gateway's own keys of TX_CTRL.
template <typename Walk, typename Rig>
void WalkRigSettings(Walk& w, Rig& r) {
  w.Value("TxTimeout", r.txTimeoutS, {0, INT_MAX});
  w.Value("TxRestart", r.txRestartS, {0, INT_MAX});
  w.Value("SquelchTimeout", r.squelchTimeoutS, {0, INT_MAX, true});
  w.Value("TxDisabled", r.transmitterDisabled);
  w.Value("SNCRD", r.soundCard, {1, 6});
  w.Value("SoundDevice", r.soundDevice);
  auto& c = r.conditioning;
  w.Value("RxHighPass", c.receive.highPass);
  w.Value("RxDeemphasis", c.receive.deemphasis);
  w.Value("RxAgc", c.receive.levelControl);
  w.Value("TxPreemphasis", c.transmit.preemphasis);
  w.Value("TxLimit", c.transmit.limitDbfs, kLimitRange);
  w.Tone("TxCtcssHz", c.transmit.toneHz);
  w.Value("TxCtcssLevel", c.transmit.toneLevelDbfs, kToneLevelRange);
  w.Tone("CtcssHz", c.toneSquelchHz);
}

// A value as the writer writes it.
std::string Spelt(const std::string& value) { return value; }
std::string Spelt(int value) { return std::to_string(value); }
std::string Spelt(bool value) { return value ? "1" : "0"; }

// A whole list as the writer writes it: the count, then each entry's keys.
template <typename E>
std::vector<std::string> Spelt(const ListKeys<E>& list, const std::vector<E>& entries) {
  std::vector<std::string> values{std::to_string(entries.size())};
  values.reserve(1 + entries.size() * list.keys.size());
  for (const E& entry : entries)
    for (const auto& key : list.keys) std::visit([&](auto field) { values.push_back(Spelt(entry.*field)); }, key.field);
  return values;
}

// Reads with the current value as the default, as every read does, and
// records what each read gave.
class Reader {
 public:
  Reader(std::shared_ptr<const IniFile> file, const std::string& path, const char* section,
         const std::shared_ptr<ValuesRead>& read)
      : m_Section(file, path, section, read), m_File(*file), m_Path(path), m_SectionName(section), m_Read(*read) {}

  void Value(const std::string& key, std::string& value) { value = m_Section.Text(key, value); }
  void Value(const std::string& key, int& value, const NumberRange& range = {}) {
    value = m_Section.Int(key, value, range);
  }
  void Value(const std::string& key, bool& value) { Flag(key, value); }
  void Flag(const std::string& key, int& value, FlagOn on = FlagOn::NotZero) {
    value = m_Section.Int(key, value, kFlagRange);
    m_Read.Took(m_SectionName, key, m_File.Value(m_SectionName, key), Spelt(IsOn(value, on)));
  }
  void Flag(const std::string& key, bool& value, FlagOn on = FlagOn::NotZero) {
    int number = value ? 1 : 0;
    Flag(key, number, on);
    value = IsOn(number, on);
  }
  void ValueDefaultingTo(const std::string& key, int& value, int fallback, const NumberRange& range) {
    value = m_Section.Int(key, fallback, range);
  }
  void Tone(const std::string& key, double& hz) { hz = m_Section.Decimal(key, hz, IsStandardCtcssToneOrNone, kToneChoices); }
  void Code(const std::string& key, std::string& value, const char* shown) {
    Value(key, value);
    m_Read.Took(m_SectionName, key, m_File.Value(m_SectionName, key), value.empty() ? shown : value);
  }
  template <typename E>
  void Entry(const std::vector<EntryKey<E>>& keys, std::string_view part, E& entry) {
    for (const auto& key : keys)
      std::visit([&](auto field) { Field(KeyFor(key.pattern, part), entry.*field, key.range); }, key.field);
  }
  template <typename E>
  void List(const ListKeys<E>& list, std::vector<E>& entries) {
    const size_t count = Count(list.count);
    if (count > 0 || !list.keptWhenNone) {
      entries.clear();
      for (size_t i = 0; i < count; ++i) {
        E entry = list.fresh;
        Entry(list.keys, std::to_string(i), entry);
        entries.push_back(std::move(entry));
      }
      if (count > 0 && list.afterReading) list.afterReading(entries, [&](size_t index) {
        for (const auto& key : list.keys)
          if (m_File.Value(m_SectionName, KeyFor(key.pattern, index))) return true;
        return false;
      });
    }
    m_Read.TookList(m_SectionName, list.count, Spelt(list, entries));
  }

  std::vector<std::string> Notes() {
    for (auto& note : m_Section.TakeNotes()) m_Notes.push_back(std::move(note));
    return std::move(m_Notes);
  }

 private:
  void Field(const std::string& key, std::string& value, const NumberRange&) { Value(key, value); }
  void Field(const std::string& key, int32_t& value, const NumberRange& range) { Value(key, value, range); }
  void Field(const std::string& key, bool& value, const NumberRange&) { Flag(key, value); }

  // The length of a list: none for 0 or below, and at most the bound.
  size_t Count(const std::string& key) {
    constexpr int kMax = SettingsStore::kMaxListEntries;
    const int count = m_Section.Int(key, 0, {0, kMax});
    if (count <= 0) return 0;
    if (count <= kMax) return static_cast<size_t>(count);
    for (auto& note : m_Section.TakeNotes()) m_Notes.push_back(std::move(note));
    const std::string bound = std::to_string(kMax);
    m_Notes.push_back(SettingPlace(m_Path, m_SectionName, key, std::to_string(count)) + " is more than " + bound +
                      " (allowed: a whole number from 0 to " + bound + "); reading the first " + bound +
                      ", the rest stays in the file as it is");
    return kMax;
  }

  StoredSection m_Section;
  const IniFile& m_File;
  const std::string& m_Path;
  const std::string m_SectionName;
  ValuesRead& m_Read;
  std::vector<std::string> m_Notes;
};

// Writes what changed since reading, as ChangedKeys decides.
class Writer {
 public:
  Writer(const IniFile& file, ChangedKeys& changes, const ValuesRead& read, const char* section)
      : m_File(file), m_Changes(changes), m_Read(read), m_Section(section) {}

  void Value(const std::string& key, const std::string& value) { m_Changes.Set(m_Section, key, value); }
  void Value(const std::string& key, int value, const NumberRange& = {}) { Value(key, Spelt(value)); }
  void Value(const std::string& key, bool value) { Flag(key, value); }
  void Flag(const std::string& key, int value, FlagOn on = FlagOn::NotZero) {
    m_Changes.Set(m_Section, key, Spelt(value), Spelt(IsOn(value, on)));
  }
  void Flag(const std::string& key, bool value, FlagOn on = FlagOn::NotZero) { Flag(key, value ? 1 : 0, on); }
  void ValueDefaultingTo(const std::string& key, int value, int fallback, const NumberRange&) {
    // Left out, the key would read as the other one's new value.
    if (!m_File.Value(m_Section, key) && value != fallback)
      m_Changes.Write(m_Section, key, Spelt(value));
    else
      Value(key, value);
  }
  void Tone(const std::string& key, double hz) { Value(key, SpellDecimal(hz)); }
  void Code(const std::string& key, const std::string& value, const char* shown) {
    m_Changes.Set(m_Section, key, value, value.empty() ? shown : value);
  }
  // `absent`: the entry as reading gives it where the file lacks its keys.
  template <typename E>
  void Entry(const std::vector<EntryKey<E>>& keys, std::string_view part, const E& entry, const E* absent = nullptr) {
    for (const auto& key : keys) {
      std::visit(
          [&](auto field) {
            const std::string value = Spelt(entry.*field);
            m_Changes.Set(m_Section, KeyFor(key.pattern, part), value, std::nullopt,
                          absent ? std::optional(Spelt(absent->*field)) : std::nullopt);
          },
          key.field);
    }
  }
  template <typename E>
  void List(const ListKeys<E>& list, const std::vector<E>& entries) {
    std::vector<std::string> spelt = Spelt(list, entries);
    const auto* asRead = m_Read.FindList(m_Section, list.count);
    if (asRead && *asRead == spelt) return;
    constexpr size_t kMax = SettingsStore::kMaxListEntries;
    // Entries from the bound on were never read; a save writes over none
    // of them, and keeps the count that reaches them while it can.
    const int storedCount = StoredCount(list.count);
    const bool cut = storedCount > SettingsStore::kMaxListEntries;
    const auto stored = static_cast<size_t>(std::clamp(storedCount, 0, SettingsStore::kMaxListEntries));
    if (!cut || entries.size() < kMax) m_Changes.Set(m_Section, list.count, Spelt(static_cast<int>(entries.size())));
    const size_t written = cut ? std::min(entries.size(), kMax) : entries.size();
    // New entries of a list that was read get no key that reads as it is
    // without one.
    for (size_t i = 0; i < written; ++i)
      Entry(list.keys, std::to_string(i), entries[i], asRead && i >= stored ? &list.fresh : nullptr);
    // Entries it holds no more.
    std::vector<std::string> gone;
    for (size_t i = entries.size(); i < stored; ++i)
      for (const auto& key : list.keys) gone.push_back(KeyFor(key.pattern, i));
    m_Changes.Remove(m_Section, gone);
    m_Changes.TookList(m_Section, list.count, std::move(spelt));
  }

 private:
  // How many entries the file's list holds, as last read or written.
  int StoredCount(const std::string& key) const {
    const auto text = m_Read.Knows(m_Section, key) ? m_Read.Text(m_Section, key) : m_File.Value(m_Section, key);
    int count = 0;
    if (text) (void)ReadSettingNumber(*text, count);
    return count;
  }

  const IniFile& m_File;
  ChangedKeys& m_Changes;
  const ValuesRead& m_Read;
  const char* m_Section;
};

constexpr const char* kMainSection = "OLVEK_CLIENT";
constexpr const char* kRigSection = "TX_CTRL";
constexpr const char* kWindowSection = "WINDOW";

}  // namespace

SettingsStore::SettingsStore(std::string path) : m_Path(std::move(path)) {}

Status SettingsStore::Readable() const {
  IniFile file;
  return file.ReadFrom(m_Path).AsStatus();
}

std::shared_ptr<const IniFile> SettingsStore::Read() const {
  auto file = std::make_shared<IniFile>();
  // Whether the file reads was asked at the start; one that stopped reading
  // since gives the defaults, and Save will not replace it.
  (void)file->ReadFrom(m_Path);
  return file;
}

bool SettingsStore::HasServer() const {
  const auto host = Read()->Value(kMainSection, "HOST");
  return host && !host->empty();
}

SettingsWrite::SettingsWrite() = default;
SettingsWrite::SettingsWrite(SettingsWrite&&) noexcept = default;
SettingsWrite& SettingsWrite::operator=(SettingsWrite&&) noexcept = default;
SettingsWrite::~SettingsWrite() = default;

Status SettingsWrite::Write() const {
  if (!m_Changed) return {};
  namespace fs = std::filesystem;
  const fs::path folder = fs::absolute(fs::path(m_Path)).parent_path();
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    // A folder made here is private; an existing one (say /tmp) is left alone.
    if (!fs::create_directories(folder, ec))
      return Error{ec.value(), "cannot make " + folder.string() + ": " + ec.message()};
    ::chmod(folder.c_str(), 0700);
  }
  return WriteFileAtomically(m_Path, m_Text, 0600);
}

Result<SettingsWrite> SettingsStore::Prepare(const std::function<void(const IniFile&, ChangedKeys&)>& write) const {
  SettingsWrite prepared;
  prepared.m_Path = m_Path;
  prepared.m_File = std::make_unique<IniFile>();
  // A file that exists but cannot be read is never replaced: what it holds
  // would be lost.
  if (const auto read = prepared.m_File->ReadFrom(m_Path); !read) return read.Failure();
  prepared.m_Changes = std::make_unique<ChangedKeys>(*prepared.m_File, *m_Read);
  write(*prepared.m_File, *prepared.m_Changes);
  prepared.m_Changed = prepared.m_Changes->Changed();
  if (prepared.m_Changed) prepared.m_Text = prepared.m_File->Text();
  return prepared;
}

void SettingsStore::Committed(SettingsWrite& write) const {
  if (write.m_Changes) write.m_Changes->Commit(*m_Read);
}

Status SettingsStore::Save(const std::function<void(const IniFile&, ChangedKeys&)>& write) const {
  Result<SettingsWrite> prepared = Prepare(write);
  if (!prepared) return prepared.Failure();
  if (const Status written = prepared.Value().Write(); !written) return written;
  Committed(prepared.Value());
  return {};
}

Result<SettingsWrite> SettingsStore::PrepareSave(const SettingsSnapshot& snapshot) const {
  return Prepare([&](const IniFile& file, ChangedKeys& changes) {
    Writer main(file, changes, *m_Read, kMainSection);
    WalkMainSettings(main, snapshot.main);
    Writer rig(file, changes, *m_Read, kRigSection);
    WalkRigSettings(rig, snapshot.rig);
    for (const auto& [section, values] : snapshot.sections)
      for (const auto& [key, value] : values) changes.Set(section, key, value);
  });
}

std::vector<std::string> SettingsStore::LoadMainSettings(MainSettings& m) const {
  Reader reader(Read(), m_Path, kMainSection, m_Read);
  WalkMainSettings(reader, m);
  return reader.Notes();
}

Status SettingsStore::SaveMainSettings(const MainSettings& m) const {
  return Save([&](const IniFile& file, ChangedKeys& changes) {
    Writer writer(file, changes, *m_Read, kMainSection);
    WalkMainSettings(writer, m);
  });
}

std::vector<std::string> SettingsStore::LoadRigSettings(RigSettings& r) const {
  Reader reader(Read(), m_Path, kRigSection, m_Read);
  WalkRigSettings(reader, r);
  return reader.Notes();
}

Status SettingsStore::SaveTransmitterDisabled(bool disabled) const {
  return SaveValues(kRigSection, {{"TxDisabled", disabled ? "1" : "0"}});
}

Status SettingsStore::SaveRigSettings(const RigSettings& r) const {
  return Save([&](const IniFile& file, ChangedKeys& changes) {
    Writer writer(file, changes, *m_Read, kRigSection);
    WalkRigSettings(writer, r);
  });
}

WindowPlace SettingsStore::LoadWindowPlace() const {
  const StoredSection section = Section(kWindowSection);
  return {section.Int("Left", 0), section.Int("Top", 0), section.Int("Width", 0), section.Int("Height", 0)};
}

StoredSection SettingsStore::Section(const std::string& name) const {
  return StoredSection(Read(), m_Path, name, m_Read);
}

Status SettingsStore::SaveValues(const std::string& section, const SettingValues& values) const {
  return Save([&](const IniFile&, ChangedKeys& changes) {
    for (const auto& [key, value] : values) changes.Set(section, key, value);
  });
}

}  // namespace olvek

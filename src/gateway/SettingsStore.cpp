#include "gateway/SettingsStore.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/IniFile.h"

namespace olvek {
namespace {

// Reads with the current value as the default, as every read does.
class Reader {
 public:
  Reader(const IniFile& file, const char* section, std::vector<std::string>& notes)
      : m_File(file), m_Section(section), m_Notes(notes) {}
  void Text(const std::string& key, std::string& value) {
    if (auto v = m_File.Value(m_Section, key)) value = *v;
  }
  // A number that does not read as one keeps the default, and the log says
  // so: a mistyped line may never silently turn a safety limit off.
  void Int(const std::string& key, int& value) {
    const auto v = m_File.Value(m_Section, key);
    if (!v || v->empty()) return;  // as good as no value at all
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(v->c_str(), &end, 10);
    const bool whole = end != v->c_str() && *end == '\0';
    if (whole && errno == 0 && parsed >= INT32_MIN && parsed <= INT32_MAX) {
      value = static_cast<int>(parsed);
      return;
    }
    m_Notes.push_back("settings: " + key + "=" + *v + (whole ? " is out of range" : " is not a number") + "; using " +
                      std::to_string(value));
  }
  // The length of a list: none for 0 or below, and at most the bound.
  size_t Count(const std::string& key) {
    int count = 0;
    Int(key, count);
    if (count <= 0) return 0;
    if (count <= SettingsStore::kMaxListEntries) return static_cast<size_t>(count);
    const std::string bound = std::to_string(SettingsStore::kMaxListEntries);
    m_Notes.push_back("settings: " + key + "=" + std::to_string(count) + " is more than " + bound +
                      "; reading the first " + bound + ", the rest stays in the file");
    return SettingsStore::kMaxListEntries;
  }

 private:
  const IniFile& m_File;
  const char* m_Section;
  std::vector<std::string>& m_Notes;
};

// The plain fields of each section, shared by loading and saving.
struct TextField {
  const char* key;
  std::string MainSettings::*member;
};
struct IntField {
  const char* key;
  int MainSettings::*member;
};
constexpr TextField kMainTexts[] = {{"HOST", &MainSettings::host}, {"CALL", &MainSettings::callsign},
                                    {"COMM", &MainSettings::comment}, {"ROOM", &MainSettings::room},
                                    {"PSWD", &MainSettings::serverPassword}, {"ID", &MainSettings::idText},
                                    {"R", &MainSettings::courtesyText},       {"PASS", &MainSettings::adminPassword}};
constexpr IntField kMainInts[] = {
    {"PORT", &MainSettings::port}, {"WPM", &MainSettings::morseWpm},       {"FREQ", &MainSettings::morseFrequency},
    {"VOL", &MainSettings::morseVolume},   {"COUR", &MainSettings::courtesyTones},     {"ALC", &MainSettings::autoLevel},
    {"FRID", &MainSettings::forceId}, {"IDLE", &MainSettings::idIfIdle},     {"SQUE", &MainSettings::squelchSettlingMs},
    {"RECO", &MainSettings::reconnect}, {"DTMFOL", &MainSettings::dtmfCommands}, {"DIAL", &MainSettings::dialUp},
    {"VOX", &MainSettings::silenceLevel}, {"AutoReturn", &MainSettings::autoReturn}};
constexpr std::pair<const char*, int RigSettings::*> kRigInts[] = {
    {"TYPE", &RigSettings::keyingMethod},
    {"COMPORT", &RigSettings::keyingPort},
    {"ILINK", &RigSettings::ilinkPort},
    {"FREQ", &RigSettings::toneFrequency},
    {"LEVEL", &RigSettings::toneLevel},
    {"LINE", &RigSettings::keyingLine},
    {"REV", &RigSettings::keyingReversed},
    {"HRKCOMPORT", &RigSettings::harkelPort},
    {"HRKDIGSQL", &RigSettings::harkelDigitalSquelch},
    {"HRKDIGSQLACT", &RigSettings::harkelDigitalSquelchActive},
    {"HRKSQLLEVEL", &RigSettings::harkelSquelchLevel},
    {"SQLLINE", &RigSettings::squelchLine},
    {"SQLREV", &RigSettings::squelchReversed},
    {"TxTimeout", &RigSettings::txTimeoutS},
    {"TxRestart", &RigSettings::txRestartS},
    {"SNCRD", &RigSettings::soundCard},
    {"CATMODEL", &RigSettings::catModel},
    {"CATSPEED", &RigSettings::catSpeed},
    {"HIDPTTPIN", &RigSettings::hidPttPin},
    {"HIDCOSBIT", &RigSettings::hidCosBit},
    {"HIDCOSREV", &RigSettings::hidCosReversed},
    {"GPIOPTT", &RigSettings::gpioPtt},
    {"GPIOPTTREV", &RigSettings::gpioPttReversed},
    {"GPIOCOS", &RigSettings::gpioCos},
    {"GPIOCOSREV", &RigSettings::gpioCosReversed},
};

std::string Numbered(const char* format, size_t i) {
  char key[64];
  std::snprintf(key, sizeof key, format, static_cast<int>(i));
  return key;
}

// A key of an entry of the preset list (P<n>Name, P<n>Pass, P<n>Room,
// P<n>Server, P<n>Port) or of the announcement list (File<n>, Tick<n>,
// Morse<n>), spelt as the gateway writes it.
struct ListKey {
  enum class List { Presets, Announcements } list;
  size_t index;
};

// The number at the start of `text`, as Numbered writes it (no leading
// zeros), and how many characters it takes.
std::optional<std::pair<size_t, size_t>> IndexAtStart(std::string_view text) {
  size_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  const size_t length = static_cast<size_t>(end - text.data());
  if (length == 0 || (text[0] == '0' && length > 1)) return std::nullopt;
  if (error == std::errc::result_out_of_range) index = SIZE_MAX;
  return std::pair{index, length};
}

std::optional<ListKey> ReadListKey(std::string_view key) {
  if (key.starts_with('P')) {
    const auto index = IndexAtStart(key.substr(1));
    if (!index) return std::nullopt;
    const std::string_view field = key.substr(1 + index->second);
    for (std::string_view presetField : {"Name", "Pass", "Room", "Server", "Port"})
      if (field == presetField) return ListKey{ListKey::List::Presets, index->first};
    return std::nullopt;
  }
  for (std::string_view prefix : {"File", "Tick", "Morse"}) {
    if (!key.starts_with(prefix)) continue;
    const auto index = IndexAtStart(key.substr(prefix.size()));
    if (index && prefix.size() + index->second == key.size()) return ListKey{ListKey::List::Announcements, index->first};
  }
  return std::nullopt;
}

}  // namespace

SettingsStore::SettingsStore(std::string path) : m_Path(std::move(path)) {}

std::string SettingsStore::DefaultPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base = config && *config ? config : std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/.config";
  return base + "/olvek/olvek.ini";
}

bool SettingsStore::Readable(std::string& error) const {
  IniFile file;
  return file.ReadFrom(m_Path, error) != IniFile::Load::Unreadable;
}

IniFile SettingsStore::Read() const {
  IniFile file;
  std::string error;
  file.ReadFrom(m_Path, error);
  return file;
}

bool SettingsStore::HasServer() const {
  const auto host = Read().Value("OLVEK_CLIENT", "HOST");
  return host && !host->empty();
}

bool SettingsStore::Save(const std::function<void(IniFile&)>& write) const {
  IniFile file;
  std::string error;
  // A file that exists but cannot be read is never replaced: what it holds
  // would be lost.
  if (file.ReadFrom(m_Path, error) == IniFile::Load::Unreadable) return false;
  namespace fs = std::filesystem;
  const fs::path folder = fs::absolute(fs::path(m_Path)).parent_path();
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    // A folder made here is private; an existing one (say /tmp) is left alone.
    if (!fs::create_directories(folder, ec)) return false;
    ::chmod(folder.c_str(), 0700);
  }
  write(file);
  return file.WriteTo(m_Path, error);
}

std::vector<std::string> SettingsStore::LoadMainSettings(MainSettings& m) const {
  const IniFile file = Read();
  std::vector<std::string> notes;
  Reader r(file, "OLVEK_CLIENT", notes);
  for (const auto& f : kMainTexts) r.Text(f.key, m.*f.member);
  for (const auto& f : kMainInts) r.Int(f.key, m.*f.member);
  m.voxLevel = m.silenceLevel;  // the open threshold defaults to the hold threshold just read
  r.Int("VOXL", m.voxLevel);
  int vovb = m.voxEnabled ? 1 : 0;
  r.Int("VOVB", vovb);
  m.voxEnabled = vovb == 1;
  r.Int("ONTOP", m.alwaysOnTop);
  r.Int("LINE", m.lineIn);
  for (size_t i = 0; i < 8; ++i) r.Int(Numbered("DTMF%d", i), m.dtmfGains[i]);

  const size_t presetCount = r.Count("nPreset");
  if (presetCount > 0) {
    m.presets.clear();
    bool hasDefault = false;
    for (size_t i = 0; i < presetCount; ++i) {
      PresetServer p;
      p.port = 0;
      r.Text(Numbered("P%dName", i), p.name);
      r.Text(Numbered("P%dPass", i), p.password);
      r.Text(Numbered("P%dRoom", i), p.room);
      r.Text(Numbered("P%dServer", i), p.server);
      r.Int(Numbered("P%dPort", i), p.port);
      hasDefault = hasDefault || p.server == kDefaultPublicServer;
      m.presets.push_back(p);
    }
    if (!hasDefault) {
      for (const char* room : {"English", "GERMAN"}) {
        PresetServer p;
        p.server = kDefaultPublicServer;
        p.port = kDefaultPort;
        p.room = room;
        p.name = kDefaultPublicServer;
        m.presets.push_back(p);
      }
    }
  }
  r.Int("IdleMessageTick", m.idleMessageTick);
  const size_t announcementCount = r.Count("nAnnounce");
  m.announcements.clear();
  for (size_t i = 0; i < announcementCount; ++i) {
    Announcement a;
    int morse = 0;
    r.Text(Numbered("File%d", i), a.file);
    r.Int(Numbered("Tick%d", i), a.tick);
    r.Int(Numbered("Morse%d", i), morse);
    a.morse = morse != 0;
    m.announcements.push_back(a);
  }
  for (size_t i = 0; i < kFixedSlotKeys.size(); ++i) {
    int morse = m.fixedSlots[i].morse ? 1 : 0;
    r.Text(std::string(kFixedSlotKeys[i]) + "Wmf", m.fixedSlots[i].file);
    r.Int(std::string(kFixedSlotKeys[i]) + "Morse", morse);
    m.fixedSlots[i].morse = morse != 0;
  }
  r.Text("ConnectDTMF", m.connectCode);
  r.Text("DisconnectDTMF", m.disconnectCode);
  return notes;
}

bool SettingsStore::SaveMainSettings(const MainSettings& m) const {
  return Save([&](IniFile& file) {
    auto text = [&](const std::string& k, const std::string& v) { file.Set("OLVEK_CLIENT", k, v); };
    auto num = [&](const std::string& k, int v) { file.Set("OLVEK_CLIENT", k, std::to_string(v)); };
    for (const auto& f : kMainTexts) text(f.key, m.*f.member);
    for (const auto& f : kMainInts) num(f.key, m.*f.member);
    num("VOVB", m.voxEnabled ? 1 : 0);
    num("VOXL", m.voxLevel);
    num("ONTOP", m.alwaysOnTop);
    num("LINE", m.lineIn);
    for (size_t i = 0; i < 8; ++i) num(Numbered("DTMF%d", i), m.dtmfGains[i]);
    // The entries of a longer list would otherwise linger; those from the
    // bound on were never read, and stay.
    file.RemoveKeys("OLVEK_CLIENT", [&](const std::string& key) {
      const auto entry = ReadListKey(key);
      if (!entry) return false;
      const size_t held = entry->list == ListKey::List::Presets ? m.presets.size() : m.announcements.size();
      return entry->index >= held && entry->index < static_cast<size_t>(kMaxListEntries);
    });
    num("nPreset", static_cast<int>(m.presets.size()));
    for (size_t i = 0; i < m.presets.size(); ++i) {
      const auto& p = m.presets[i];
      text(Numbered("P%dName", i), p.name);
      text(Numbered("P%dPass", i), p.password);
      text(Numbered("P%dRoom", i), p.room);
      text(Numbered("P%dServer", i), p.server);
      num(Numbered("P%dPort", i), p.port);
    }
    num("IdleMessageTick", m.idleMessageTick);
    num("nAnnounce", static_cast<int>(m.announcements.size()));
    for (size_t i = 0; i < m.announcements.size(); ++i) {
      text(Numbered("File%d", i), m.announcements[i].file);
      num(Numbered("Tick%d", i), m.announcements[i].tick);
      num(Numbered("Morse%d", i), m.announcements[i].morse ? 1 : 0);
    }
    for (size_t i = 0; i < kFixedSlotKeys.size(); ++i) {
      text(std::string(kFixedSlotKeys[i]) + "Wmf", m.fixedSlots[i].file);
      num(std::string(kFixedSlotKeys[i]) + "Morse", m.fixedSlots[i].morse ? 1 : 0);
    }
    text("ConnectDTMF", m.connectCode);
    text("DisconnectDTMF", m.disconnectCode);
  });
}

std::vector<std::string> SettingsStore::LoadRigSettings(RigSettings& t) const {
  const IniFile file = Read();
  std::vector<std::string> notes;
  Reader r(file, "TX_CTRL", notes);
  for (const auto& [key, member] : kRigInts) r.Int(key, t.*member);
  r.Text("SoundDevice", t.soundDevice);
  r.Text("CATDEVICE", t.catDevice);
  r.Text("HIDDEVICE", t.hidDevice);
  r.Text("GPIOCHIP", t.gpioChip);
  for (size_t i = 0; i < t.portDevices.size(); ++i) r.Text(Numbered("COM%d", i + 1), t.portDevices[i]);
  return notes;
}

bool SettingsStore::SaveRigSettings(const RigSettings& t) const {
  return Save([&](IniFile& file) {
    for (const auto& [key, member] : kRigInts) file.Set("TX_CTRL", key, std::to_string(t.*member));
    file.Set("TX_CTRL", "SoundDevice", t.soundDevice);
    file.Set("TX_CTRL", "CATDEVICE", t.catDevice);
    file.Set("TX_CTRL", "HIDDEVICE", t.hidDevice);
    file.Set("TX_CTRL", "GPIOCHIP", t.gpioChip);
    for (size_t i = 0; i < t.portDevices.size(); ++i) {
      const std::string key = Numbered("COM%d", i + 1);
      if (t.portDevices[i].empty())
        file.RemoveKeys("TX_CTRL", [&](const std::string& k) { return k == key; });
      else
        file.Set("TX_CTRL", key, t.portDevices[i]);
    }
  });
}

}  // namespace olvek

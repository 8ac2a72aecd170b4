#include "gateway/SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace olvek {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Reads with the current value as the default, as every read does.
class Reader {
 public:
  Reader(QSettings& s) : m_S(s) {}
  void Text(const char* key, std::string& value) {
    const QVariant v = m_S.value(key, Q(value));
    // An unquoted comma in a hand-edited file makes Qt read a list.
    value = (v.typeId() == QMetaType::QStringList ? v.toStringList().join(", ") : v.toString()).toStdString();
  }
  void Int(const char* key, int& value) {
    bool ok = false;
    const int v = m_S.value(key, value).toInt(&ok);
    if (ok) value = v;
  }
  void Int(const QString& key, int& value) { Int(key.toUtf8().constData(), value); }
  void Text(const QString& key, std::string& value) { Text(key.toUtf8().constData(), value); }

 private:
  QSettings& m_S;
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
    {"VOX", &MainSettings::silenceLevel}};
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
};

}  // namespace

SettingsStore::SettingsStore(std::string path) : m_Path(std::move(path)) {}

std::string SettingsStore::DefaultPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + "/.config";
  return (base + "/olvek/olvek.ini").toStdString();
}

bool SettingsStore::HasServer() const {
  if (!QFileInfo::exists(Q(m_Path))) return false;
  QSettings s(Q(m_Path), QSettings::IniFormat);
  return !s.value("OLVEK_CLIENT/HOST").toString().isEmpty();
}

bool SettingsStore::Prepare() const {
  const QFileInfo info(Q(m_Path));
  const QString folder = info.absolutePath();
  if (!QDir(folder).exists()) {
    // A folder made here is private; an existing one (say /tmp) is left alone.
    if (!QDir().mkpath(folder)) return false;
    ::chmod(folder.toLocal8Bit().constData(), 0700);
  }
  const int fd = ::open(m_Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  ::close(fd);
  return true;
}

bool SettingsStore::Save(const char* group, const std::function<void(QSettings&)>& write) const {
  if (!Prepare()) return false;
  QSettings s(Q(m_Path), QSettings::IniFormat);
  s.beginGroup(group);
  write(s);
  s.endGroup();
  s.sync();
  return s.status() == QSettings::NoError && Finish();
}

bool SettingsStore::Finish() const {
  // The temporary file Qt renames into place may not carry the mode over.
  return ::chmod(m_Path.c_str(), 0600) == 0;
}

void SettingsStore::LoadMainSettings(MainSettings& m) const {
  QSettings s(Q(m_Path), QSettings::IniFormat);
  s.beginGroup("OLVEK_CLIENT");
  Reader r(s);
  for (const auto& f : kMainTexts) r.Text(f.key, m.*f.member);
  for (const auto& f : kMainInts) r.Int(f.key, m.*f.member);
  m.voxLevel = m.silenceLevel;  // the open threshold defaults to the hold threshold just read
  r.Int("VOXL", m.voxLevel);
  int vovb = m.voxEnabled ? 1 : 0;
  r.Int("VOVB", vovb);
  m.voxEnabled = vovb == 1;
  r.Int("ONTOP", m.alwaysOnTop);
  r.Int("LINE", m.lineIn);
  for (int i = 0; i < 8; ++i) r.Int(QString("DTMF%1").arg(i), m.dtmfGains[i]);

  int presetCount = 0;
  r.Int("nPreset", presetCount);
  if (presetCount > 0) {
    m.presets.clear();
    bool hasDefault = false;
    for (int i = 0; i < presetCount; ++i) {
      PresetServer p;
      p.port = 0;
      r.Text(QString("P%1Name").arg(i), p.name);
      r.Text(QString("P%1Pass").arg(i), p.password);
      r.Text(QString("P%1Room").arg(i), p.room);
      r.Text(QString("P%1Server").arg(i), p.server);
      r.Int(QString("P%1Port").arg(i), p.port);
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
  int announcementCount = 0;
  r.Int("nAnnounce", announcementCount);
  m.announcements.clear();
  for (int i = 0; i < announcementCount; ++i) {
    Announcement a;
    int morse = 0;
    r.Text(QString("File%1").arg(i), a.file);
    r.Int(QString("Tick%1").arg(i), a.tick);
    r.Int(QString("Morse%1").arg(i), morse);
    a.morse = morse != 0;
    m.announcements.push_back(a);
  }
  for (size_t i = 0; i < kFixedSlotKeys.size(); ++i) {
    int morse = m.fixedSlots[i].morse ? 1 : 0;
    r.Text(QString("%1Wmf").arg(kFixedSlotKeys[i]), m.fixedSlots[i].file);
    r.Int(QString("%1Morse").arg(kFixedSlotKeys[i]), morse);
    m.fixedSlots[i].morse = morse != 0;
  }
  r.Text("ConnectDTMF", m.connectCode);
  r.Text("DisconnectDTMF", m.disconnectCode);
  s.endGroup();
}

bool SettingsStore::SaveMainSettings(const MainSettings& m) const {
  return Save("OLVEK_CLIENT", [&](QSettings& s) {
    auto text = [&](const QString& k, const std::string& v) { s.setValue(k, Q(v)); };
    auto num = [&](const QString& k, int v) { s.setValue(k, v); };
    for (const auto& f : kMainTexts) text(f.key, m.*f.member);
    for (const auto& f : kMainInts) num(f.key, m.*f.member);
    num("VOVB", m.voxEnabled ? 1 : 0);
    num("VOXL", m.voxLevel);
    num("ONTOP", m.alwaysOnTop);
    num("LINE", m.lineIn);
    for (int i = 0; i < 8; ++i) num(QString("DTMF%1").arg(i), m.dtmfGains[i]);
    // Stale numbered keys of a longer list would otherwise linger.
    static const QRegularExpression numbered("^(P\\d+(Name|Pass|Room|Server|Port)|(File|Tick|Morse)\\d+)$");
    for (const QString& key : s.childKeys())
      if (numbered.match(key).hasMatch()) s.remove(key);
    num("nPreset", static_cast<int>(m.presets.size()));
    for (size_t i = 0; i < m.presets.size(); ++i) {
      const auto& p = m.presets[i];
      text(QString("P%1Name").arg(i), p.name);
      text(QString("P%1Pass").arg(i), p.password);
      text(QString("P%1Room").arg(i), p.room);
      text(QString("P%1Server").arg(i), p.server);
      num(QString("P%1Port").arg(i), p.port);
    }
    num("IdleMessageTick", m.idleMessageTick);
    num("nAnnounce", static_cast<int>(m.announcements.size()));
    for (size_t i = 0; i < m.announcements.size(); ++i) {
      text(QString("File%1").arg(i), m.announcements[i].file);
      num(QString("Tick%1").arg(i), m.announcements[i].tick);
      num(QString("Morse%1").arg(i), m.announcements[i].morse ? 1 : 0);
    }
    for (size_t i = 0; i < kFixedSlotKeys.size(); ++i) {
      text(QString("%1Wmf").arg(kFixedSlotKeys[i]), m.fixedSlots[i].file);
      num(QString("%1Morse").arg(kFixedSlotKeys[i]), m.fixedSlots[i].morse ? 1 : 0);
    }
    text("ConnectDTMF", m.connectCode);
    text("DisconnectDTMF", m.disconnectCode);
  });
}

void SettingsStore::LoadRigSettings(RigSettings& t) const {
  QSettings s(Q(m_Path), QSettings::IniFormat);
  s.beginGroup("TX_CTRL");
  Reader r(s);
  for (const auto& [key, member] : kRigInts) r.Int(key, t.*member);
  r.Text("SoundDevice", t.soundDevice);
  s.endGroup();
}

bool SettingsStore::SaveRigSettings(const RigSettings& t) const {
  return Save("TX_CTRL", [&](QSettings& s) {
    for (const auto& [key, member] : kRigInts) s.setValue(key, t.*member);
    s.setValue("SoundDevice", Q(t.soundDevice));
  });
}

}  // namespace olvek

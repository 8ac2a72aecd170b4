#include "gateway/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool SettingsStore::Prepare(std::string& error) const {
  const QFileInfo info(Q(m_Path));
  if (!QDir().mkpath(info.absolutePath())) {
    error = "cannot create " + info.absolutePath().toStdString();
    return false;
  }
  ::chmod(info.absolutePath().toLocal8Bit().constData(), 0700);
  const int fd = ::open(m_Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot write " + m_Path;
    return false;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  return true;
}

bool SettingsStore::Finish() const {
  // The temporary file Qt renames into place may not carry the mode over.
  return ::chmod(m_Path.c_str(), 0600) == 0;
}

void SettingsStore::LoadMainSettings(MainSettings& m) const {
  QSettings s(Q(m_Path), QSettings::IniFormat);
  s.beginGroup("OLVEK_CLIENT");
  Reader r(s);
  r.Text("HOST", m.HOST);
  r.Text("CALL", m.CALL);
  r.Text("COMM", m.COMM);
  r.Text("ROOM", m.ROOM);
  r.Text("PSWD", m.PSWD);
  r.Text("ID", m.ID);
  r.Text("R", m.R);
  r.Text("PASS", m.PASS);
  r.Int("PORT", m.PORT);
  r.Int("WPM", m.WPM);
  r.Int("FREQ", m.FREQ);
  r.Int("VOL", m.VOL);
  r.Int("COUR", m.COUR);
  r.Int("ALC", m.ALC);
  r.Int("FRID", m.FRID);
  r.Int("IDLE", m.IDLE);
  r.Int("SQUE", m.SQUE);
  r.Int("RECO", m.RECO);
  r.Int("DTMFOL", m.DTMFOL);
  r.Int("DIAL", m.DIAL);
  r.Int("VOX", m.VOX);
  m.VOXL = m.VOX;  // the open threshold defaults to the hold threshold just read
  r.Int("VOXL", m.VOXL);
  int vovb = m.voxEnabled ? 1 : 0;
  r.Int("VOVB", vovb);
  m.voxEnabled = vovb == 1;
  r.Int("ONTOP", m.ONTOP);
  r.Int("LINE", m.LINE);
  for (int i = 0; i < 8; ++i) r.Int(QString("DTMF%1").arg(i), m.DTMF[i]);

  int nPreset = 0;
  r.Int("nPreset", nPreset);
  if (nPreset > 0) {
    m.presets.clear();
    bool hasDefault = false;
    for (int i = 0; i < nPreset; ++i) {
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
  r.Int("IdleMessageTick", m.IdleMessageTick);
  int nAnnounce = 0;
  r.Int("nAnnounce", nAnnounce);
  m.announcements.clear();
  for (int i = 0; i < nAnnounce; ++i) {
    AnnounceMent a;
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
  r.Text("ConnectDTMF", m.ConnectDTMF);
  r.Text("DisconnectDTMF", m.DisconnectDTMF);
  s.endGroup();
}

bool SettingsStore::SaveMainSettings(const MainSettings& m) const {
  std::string error;
  if (!Prepare(error)) return false;
  QSettings s(Q(m_Path), QSettings::IniFormat);
  s.beginGroup("OLVEK_CLIENT");
  auto text = [&](const QString& k, const std::string& v) { s.setValue(k, Q(v)); };
  auto num = [&](const QString& k, int v) { s.setValue(k, v); };
  text("HOST", m.HOST);
  text("CALL", m.CALL);
  text("COMM", m.COMM);
  text("ROOM", m.ROOM);
  text("PSWD", m.PSWD);
  text("ID", m.ID);
  text("R", m.R);
  text("PASS", m.PASS);
  num("PORT", m.PORT);
  num("WPM", m.WPM);
  num("FREQ", m.FREQ);
  num("VOL", m.VOL);
  num("COUR", m.COUR);
  num("ALC", m.ALC);
  num("FRID", m.FRID);
  num("IDLE", m.IDLE);
  num("SQUE", m.SQUE);
  num("RECO", m.RECO);
  num("DTMFOL", m.DTMFOL);
  num("DIAL", m.DIAL);
  num("VOX", m.VOX);
  num("VOVB", m.voxEnabled ? 1 : 0);
  num("VOXL", m.VOXL);
  num("ONTOP", m.ONTOP);
  num("LINE", m.LINE);
  for (int i = 0; i < 8; ++i) num(QString("DTMF%1").arg(i), m.DTMF[i]);
  // Stale numbered keys of a longer list would otherwise linger.
  for (const QString& key : s.childKeys())
    if (QRegularExpression("^(P\\d+(Name|Pass|Room|Server|Port)|(File|Tick|Morse)\\d+)$").match(key).hasMatch())
      s.remove(key);
  num("nPreset", static_cast<int>(m.presets.size()));
  for (size_t i = 0; i < m.presets.size(); ++i) {
    const auto& p = m.presets[i];
    text(QString("P%1Name").arg(i), p.name);
    text(QString("P%1Pass").arg(i), p.password);
    text(QString("P%1Room").arg(i), p.room);
    text(QString("P%1Server").arg(i), p.server);
    num(QString("P%1Port").arg(i), p.port);
  }
  num("IdleMessageTick", m.IdleMessageTick);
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
  text("ConnectDTMF", m.ConnectDTMF);
  text("DisconnectDTMF", m.DisconnectDTMF);
  s.endGroup();
  s.sync();
  return s.status() == QSettings::NoError && Finish();
}

void SettingsStore::LoadRigSettings(RigSettings& t) const {
  QSettings s(Q(m_Path), QSettings::IniFormat);
  s.beginGroup("TX_CTRL");
  Reader r(s);
  r.Int("TYPE", t.TYPE);
  r.Int("COMPORT", t.COMPORT);
  r.Int("ILINK", t.ILINK);
  r.Int("FREQ", t.FREQ);
  r.Int("LEVEL", t.LEVEL);
  r.Int("LINE", t.LINE);
  r.Int("REV", t.REV);
  r.Int("HRKCOMPORT", t.HRKCOMPORT);
  r.Int("HRKDIGSQL", t.HRKDIGSQL);
  r.Int("HRKDIGSQLACT", t.HRKDIGSQLACT);
  r.Int("HRKSQLLEVEL", t.HRKSQLLEVEL);
  r.Int("SQLLINE", t.SQLLINE);
  r.Int("SQLREV", t.SQLREV);
  r.Int("TxTimeout", t.TxTimeout);
  r.Int("TxRestart", t.TxRestart);
  r.Int("SNCRD", t.SNCRD);
  r.Text("SoundDevice", t.SoundDevice);
  s.endGroup();
}

bool SettingsStore::SaveRigSettings(const RigSettings& t) const {
  std::string error;
  if (!Prepare(error)) return false;
  QSettings s(Q(m_Path), QSettings::IniFormat);
  s.beginGroup("TX_CTRL");
  s.setValue("TYPE", t.TYPE);
  s.setValue("COMPORT", t.COMPORT);
  s.setValue("ILINK", t.ILINK);
  s.setValue("FREQ", t.FREQ);
  s.setValue("LEVEL", t.LEVEL);
  s.setValue("LINE", t.LINE);
  s.setValue("REV", t.REV);
  s.setValue("HRKCOMPORT", t.HRKCOMPORT);
  s.setValue("HRKDIGSQL", t.HRKDIGSQL);
  s.setValue("HRKDIGSQLACT", t.HRKDIGSQLACT);
  s.setValue("HRKSQLLEVEL", t.HRKSQLLEVEL);
  s.setValue("SQLLINE", t.SQLLINE);
  s.setValue("SQLREV", t.SQLREV);
  s.setValue("TxTimeout", t.TxTimeout);
  s.setValue("TxRestart", t.TxRestart);
  s.setValue("SNCRD", t.SNCRD);
  s.setValue("SoundDevice", Q(t.SoundDevice));
  s.endGroup();
  s.sync();
  return s.status() == QSettings::NoError && Finish();
}

}  // namespace olvek

// The station monitor: a small window that shows a gateway's room, its
// talker and its transmitter, read from the gateway's D-Bus interface and
// kept live by its change notices. It only looks; it sends nothing.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QListWidget>
#include <QWidget>

namespace olvek::monitor {

class MonitorWindow : public QWidget {
  Q_OBJECT

 public:
  MonitorWindow(QDBusConnection bus, QString service, QWidget* parent = nullptr);

  QListWidget* Stations() const { return m_Stations; }
  QString StateText() const { return m_State->text(); }
  QString TalkerText() const { return m_Talker->text(); }
  QString TransmitterText() const { return m_Transmitter->text(); }

 public slots:
  // Reads every property again: at the start and after each change notice.
  void Refresh();

 private slots:
  void OnChange(const QDBusMessage& message);

 private:
  void Show(const QVariantMap& properties);

  QDBusConnection m_Bus;
  QString m_Service;
  QLabel* m_State;
  QLabel* m_Talker;
  QLabel* m_Transmitter;
  QListWidget* m_Stations;
};

}  // namespace olvek::monitor

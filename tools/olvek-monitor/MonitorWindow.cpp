/*
 * Builds the monitor: a form of selectable read-only labels above a station list. It subscribes to
 * the gateway's PropertiesChanged signal and fills everything from one asynchronous
 * Properties.GetAll call, made at the start and again after each change notice for the gateway's
 * interface. Show writes the labels and rebuilds the list from a good reply. A failed call names
 * the service in the state label and clears the list.
 */
#include "olvek-monitor/MonitorWindow.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QFormLayout>
#include <QVBoxLayout>

#include "core/BusNames.h"

namespace olvek::monitor {
namespace {

// Each value label gets an accessible name and the name label as its buddy, so assistive tools
// pair the two. Both labels belong to the window once the form is inside its layout.
QLabel* Field(QFormLayout* form, const QString& name) {
  auto* value = new QLabel;
  value->setAccessibleName(name);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  auto* label = new QLabel(name);
  label->setBuddy(value);
  form->addRow(label, value);
  return value;
}

}  // namespace

MonitorWindow::MonitorWindow(QDBusConnection bus, QString service, QWidget* parent)
    : QWidget(parent), m_Bus(std::move(bus)), m_Service(std::move(service)) {
  setWindowTitle(QStringLiteral("Who's on the System"));
  setAccessibleName(windowTitle());
  auto* form = new QFormLayout;
  m_State = Field(form, QStringLiteral("Gateway"));
  m_Talker = Field(form, QStringLiteral("Talking"));
  m_Transmitter = Field(form, QStringLiteral("Transmitter"));
  m_Stations = new QListWidget;
  m_Stations->setAccessibleName(QStringLiteral("Stations"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_Stations, 1);
  resize(320, 400);
  // Subscribing before the first Refresh means that a change made after that read still brings a
  // notice.
  m_Bus.connect(m_Service, kBusPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), this, SLOT(OnChange(QDBusMessage)));
  Refresh();
}

// PropertiesChanged names the interface in its first argument, so notices for other interfaces on
// the same path do not cause a read.
void MonitorWindow::OnChange(const QDBusMessage& message) {
  if (message.arguments().value(0).toString() == QLatin1String(kBusInterface)) Refresh();
}

void MonitorWindow::Refresh() {
  QDBusMessage call = QDBusMessage::createMethodCall(m_Service, kBusPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("GetAll"));
  call << QString::fromUtf8(kBusInterface);
  // Asked without waiting: the gateway may be in this very process.
  const QDBusPendingCall pending = m_Bus.asyncCall(call);
  // The watcher is parented to the window, and the handler's deleteLater frees each watcher once
  // its reply has been handled.
  auto* watcher = new QDBusPendingCallWatcher(pending, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    const QDBusMessage reply = done->reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
      m_State->setText(QStringLiteral("no gateway on the bus (%1)").arg(m_Service));
      m_Stations->clear();
      return;
    }
    QVariantMap properties;
    // GetAll answers with one dictionary of names to values, which is unpacked into a map.
    reply.arguments().value(0).value<QDBusArgument>() >> properties;
    Show(properties);
  });
}

void MonitorWindow::Show(const QVariantMap& properties) {
  const QString room = properties.value("CurrentRoom").toString();
  const QString state = properties.value("State").toString();
  // For example, State "Online" with CurrentRoom "LOUNGE" shows "Online, room LOUNGE"; with no
  // room, the state is shown alone.
  m_State->setText(room.isEmpty() ? state : state + QStringLiteral(", room ") + room);
  const QString talker = properties.value("Talker").toString();
  m_Talker->setText(talker.isEmpty() ? QStringLiteral("nobody") : talker);
  m_Transmitter->setText(properties.value("Keyed").toBool() ? QStringLiteral("keyed") : QStringLiteral("released"));
  // The list is rebuilt on each read, and the station whose name equals the talker is selected to
  // mark who is talking.
  m_Stations->clear();
  for (const QString& station : properties.value("Stations").toStringList()) {
    auto* line = new QListWidgetItem(station, m_Stations);
    line->setSelected(station == talker);
  }
}

}  // namespace olvek::monitor

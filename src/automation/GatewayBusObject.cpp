/*
 * Serves the gateway as a D-Bus virtual object. handleMessage sends Properties calls to
 * HandleProperties and gateway-interface calls to HandleMethod, which turn them into
 * GatewayCommands calls and replies. Properties are built fresh each time from the published
 * fields of the gateway state, plus the Server, Room and Port last set through the bus. A state
 * observation calls Publish, which compares the signalled fields with m_Published and sends field
 * signals and one PropertiesChanged. Clients that call methods or set properties are watched, and
 * when the last one leaves the bus, the clients-gone callback runs.
 */
#include "automation/GatewayBusObject.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include "gateway/PublishedFields.h"

namespace olvek {
namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The longest name of a property echoed in an error: a client may send anything.
constexpr qsizetype kMaxText = 256;

// An argument of D-Bus type s, and only that.
bool IsText(const QVariant& value) { return value.userType() == QMetaType::QString; }
// An argument of D-Bus type i, and only that.
bool IsInt(const QVariant& value) { return value.userType() == QMetaType::Int; }

// A command the gateway did not take, with what the window would have said.
QDBusMessage Refusal(const QDBusMessage& call, const Status& status) {
  // The error name is the gateway interface with .Refused appended, and its text is the command's
  // own reason.
  return call.createErrorReply(QString::fromUtf8(kBusInterface) + ".Refused", QString::fromStdString(status.Reason()));
}

// A field's value in the D-Bus type its signature names.
QVariant BusValue(const PublishedField& field, const GatewayStatus& status) {
  const QVariant value = field.read(status);
  // Counts become qulonglong and wall times qlonglong, which Qt's D-Bus marshalling sends as t and
  // x; every other kind goes out exactly as read.
  switch (field.kind) {
    case FieldKind::Count: return QVariant::fromValue(static_cast<qulonglong>(value.toULongLong()));
    case FieldKind::WallTime: return QVariant::fromValue(static_cast<qlonglong>(value.toLongLong()));
    default: return value;
  }
}

}  // namespace

// The watcher starts with no service and reports only unregistration; NoteClient adds each
// client's name as it appears.
GatewayBusObject::GatewayBusObject(const GatewayState& state, GatewayCommands& commands, QDBusConnection bus)
    : m_State(state),
      m_Commands(commands),
      m_Bus(std::move(bus)),
      m_Watcher(new QDBusServiceWatcher(QString(), m_Bus, QDBusServiceWatcher::WatchForUnregistration, this)) {
  connect(m_Watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& client) {
    m_Watcher->removeWatchedService(client);
    // The callback runs only when this removal empties the set, so a name that was not in it
    // triggers nothing.
    if (m_Clients.erase(client) && m_Clients.empty() && m_ClientsGone) m_ClientsGone();
  });
  // Seeded with the present values, so the first Publish reports only what changes after
  // construction.
  m_Published = Properties();
  m_Observation = state.Observe([this](const GatewayStatus&, unsigned aspects) {
    // The levels: the squelch tone's.
    if (aspects & (kAspectLink | kAspectRoom | kAspectRadio | kAspectLevels)) Publish();
  });
}

GatewayBusObject::~GatewayBusObject() {
  // The observation ends first, so no state change can call Publish while the object is being
  // taken down.
  m_Observation.End();
  // The name is released only if Register took it.
  if (!m_Service.isEmpty()) m_Bus.unregisterService(m_Service);
  m_Bus.unregisterObject(QString::fromUtf8(kBusPath));
}

Status GatewayBusObject::Register(const QString& service) {
  if (!m_Bus.isConnected())
    return Status::Failed("no bus: " + m_Bus.lastError().message().toStdString());
  if (!m_Bus.registerVirtualObject(QString::fromUtf8(kBusPath), this))
    return Status::Failed("the object " + std::string(kBusPath) + " is taken on this connection");
  // A second gateway on the bus must not take the name from the first.
  const auto reply = m_Bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
  // An invalid reply or a refused name removes the object registered just above, so a failed
  // Register leaves nothing on the connection.
  if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
    m_Bus.unregisterObject(QString::fromUtf8(kBusPath));
    return Status::Failed(service.toStdString() + " is held by another program on this bus");
  }
  m_Service = service;
  return Status::Done();
}

QVariantMap GatewayBusObject::Properties() const {
  const GatewayStatus& status = m_State.Status();
  // Server, Room and Port are the values last set through the bus, empty and 0 until then, not
  // read from the gateway state.
  QVariantMap properties{{"Server", m_Server}, {"Room", m_Room}, {"Port", m_Port}};
  for (const PublishedField& field : PublishedFields()) properties.insert(field.name, BusValue(field, status));
  return properties;
}

void GatewayBusObject::Publish() {
  const GatewayStatus& status = m_State.Status();
  QVariantMap changed;
  for (const PublishedField& field : PublishedFields()) {
    // Only signalled fields are compared, so counters and meters never appear in change notices.
    if (!(field.faces & kFaceSignalled)) continue;
    const QVariant now = BusValue(field, status);
    if (now != m_Published.value(field.name)) changed.insert(field.name, now);
  }
  if (changed.isEmpty()) return;
  for (auto i = changed.cbegin(); i != changed.cend(); ++i) m_Published.insert(i.key(), i.value());
  // State, Talker and Keyed each get their own signal as well, sent before the generic
  // PropertiesChanged.
  if (changed.contains("State")) Emit("StateChanged", changed.value("State"));
  if (changed.contains("Talker")) Emit("TalkerChanged", changed.value("Talker"));
  if (changed.contains("Keyed")) Emit("KeyedChanged", changed.value("Keyed"));
  QDBusMessage notice =
      QDBusMessage::createSignal(QString::fromUtf8(kBusPath), kPropertiesInterface, QStringLiteral("PropertiesChanged"));
  // PropertiesChanged carries the interface name, the map of changed values and an empty list of
  // invalidated names.
  notice << QString::fromUtf8(kBusInterface) << changed << QStringList();
  m_Bus.send(notice);
}

void GatewayBusObject::Emit(const char* signal, const QVariant& value) {
  QDBusMessage message = QDBusMessage::createSignal(QString::fromUtf8(kBusPath), QString::fromUtf8(kBusInterface),
                                                    QString::fromUtf8(signal));
  message << value;
  m_Bus.send(message);
}

void GatewayBusObject::NoteClient(const QString& client) {
  // An empty sender, or one already known, adds no second watch.
  if (client.isEmpty() || !m_Clients.insert(client).second) return;
  m_Watcher->addWatchedService(client);
}

bool GatewayBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  (void)connection;  // replies go out on the bus the object was made with
  if (message.interface() == kPropertiesInterface) return HandleProperties(message);
  // A call with no interface is taken as one on the gateway interface; any other interface returns
  // false and is left unhandled.
  if (message.interface().isEmpty() || message.interface() == QString::fromUtf8(kBusInterface))
    return HandleMethod(message);
  return false;
}

bool GatewayBusObject::HandleProperties(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  const QString member = message.member();
  // Get looks names up in this full map, so a name can be read only if GetAll lists it.
  const QVariantMap all = Properties();
  if (member == QLatin1String("GetAll")) {
    m_Bus.send(message.createReply(QVariant::fromValue(all)));
    return true;
  }
  // Get and Set take the property name second; the interface argument is not compared.
  const QString name = args.size() >= 2 ? args[1].toString() : QString();
  if (member == QLatin1String("Get") && args.size() == 2) {
    if (!all.contains(name)) {
      // The echoed name is cut to kMaxText characters.
      m_Bus.send(message.createErrorReply(QDBusError::UnknownProperty, "no property " + name.left(kMaxText)));
      return true;
    }
    // The value is wrapped in QDBusVariant, so it goes out as type v, as the Properties interface
    // requires.
    m_Bus.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
    return true;
  }
  if (member == QLatin1String("Set") && args.size() == 3) {
    const Status set = SetProperty(name, args[2].value<QDBusVariant>().variant());
    if (!set) {
      m_Bus.send(message.createErrorReply(QDBusError::InvalidArgs, QString::fromStdString(set.Reason())));
      return true;
    }
    // Only a successful Set counts its sender as a client.
    NoteClient(message.service());
    m_Bus.send(message.createReply());
    return true;
  }
  return false;
}

// As the window does with its automation: the controls are read, one field
// changes, and the controls show it; a value that a connect would refuse
// changes nothing.
Status GatewayBusObject::SetProperty(const QString& name, const QVariant& value) {
  // Only the member for the named field is filled, so the command can tell which single field
  // changes.
  ServerFields fields;
  if (name == QLatin1String("Server") && IsText(value)) {
    fields.server = value.toString().toStdString();
  } else if (name == QLatin1String("Room") && IsText(value)) {
    fields.room = value.toString().toStdString();
  } else if (name == QLatin1String("Port") && IsInt(value)) {
    fields.port = value.toInt();
  } else {
    // Example: Port sent as a string fails IsInt and gives "cannot set Port: read-only or not of
    // its type", and a name that is not a property gets only "cannot set" and the name.
    return Status::Failed("cannot set " + name.left(kMaxText).toStdString() +
                          (Properties().contains(name) ? ": read-only or not of its type" : ""));
  }
  // The stored values change only after the command accepts them, so a refused value leaves the
  // property reading as before.
  if (Status taken = m_Commands.SetServerFields(fields); !taken) return taken;
  if (fields.server) m_Server = value.toString();
  if (fields.room) m_Room = value.toString();
  if (fields.port) m_Port = value.toInt();
  return Status::Done();
}

bool GatewayBusObject::HandleMethod(const QDBusMessage& message) {
  const QString member = message.member();
  const QList<QVariant> args = message.arguments();
  Status done;
  // Each method is matched by name and argument count. Disconnect and SendId return nothing, so
  // done keeps its default-constructed Status.
  if (member == QLatin1String("Connect") && args.isEmpty()) {
    done = m_Commands.Connect();
  } else if (member == QLatin1String("Disconnect") && args.isEmpty()) {
    m_Commands.Disconnect();
  } else if (member == QLatin1String("SendId") && args.isEmpty()) {
    m_Commands.SendId();
  } else if (member == QLatin1String("HandOff") && args.isEmpty()) {
    done = m_Commands.HandOff();
  } else if (member == QLatin1String("ChangeTo") && args.size() == 3 && IsText(args[0]) && IsText(args[1]) &&
             IsInt(args[2])) {
    done = m_Commands.ChangeTo(args[0].toString().toStdString(), args[1].toString().toStdString(), args[2].toInt());
  } else if (member == QLatin1String("ChangeTo")) {
    m_Bus.send(
        message.createErrorReply(QDBusError::InvalidArgs, "ChangeTo takes a server (s), a room (s) and a port (i)"));
    return true;
  } else {
    return false;
  }
  // Every handled call, refused or not, marks its sender as a client.
  NoteClient(message.service());
  m_Bus.send(done ? message.createReply() : Refusal(message, done));
  return true;
}

QString GatewayBusObject::introspect(const QString& path) const {
  // Any other path gets an empty description.
  if (path != QLatin1String(kBusPath)) return {};
  QString published;
  for (const PublishedField& field : PublishedFields()) {
    // Every published field is listed as read-only, with the type given by FieldSignature.
    published += QStringLiteral("<property name=\"%1\" type=\"%2\" access=\"read\"")
                     .arg(QString::fromUtf8(field.name), QString::fromUtf8(FieldSignature(field.kind)));
    // Counters and meters move all the time: read when asked, never signalled.
    published += field.faces & kFaceSignalled
                     ? QStringLiteral("/>")
                     : QStringLiteral(
                           "><annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"false\"/>"
                           "</property>");
  }
  // Server, Room, Port, the methods and the signals are fixed text, and the published fields go in
  // at %1.
  return QStringLiteral(
      "<interface name=\"org.olvek.Gateway\">"
      "<property name=\"Server\" type=\"s\" access=\"readwrite\"/>"
      "<property name=\"Room\" type=\"s\" access=\"readwrite\"/>"
      "<property name=\"Port\" type=\"i\" access=\"readwrite\"/>"
      "%1"
      "<method name=\"Connect\"/>"
      "<method name=\"Disconnect\"/>"
      "<method name=\"ChangeTo\"><arg name=\"server\" type=\"s\" direction=\"in\"/>"
      "<arg name=\"room\" type=\"s\" direction=\"in\"/><arg name=\"port\" type=\"i\" direction=\"in\"/></method>"
      "<method name=\"SendId\"/>"
      "<method name=\"HandOff\"/>"
      "<signal name=\"StateChanged\"><arg name=\"state\" type=\"s\"/></signal>"
      "<signal name=\"TalkerChanged\"><arg name=\"talker\" type=\"s\"/></signal>"
      "<signal name=\"KeyedChanged\"><arg name=\"keyed\" type=\"b\"/></signal>"
      "</interface>")
      .arg(published);
}

}  // namespace olvek

// The gateway on D-Bus: object /Gateway, interface org.olvek.Gateway. One
// more face of the gateway: its properties are read from the gateway state,
// its methods and property writes become commands, and a change of the
// state goes out as signals. Main thread only.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <functional>
#include <set>

#include "core/BusNames.h"
#include "core/Result.h"
#include "gateway/GatewayCommands.h"
#include "gateway/GatewayState.h"

class QDBusServiceWatcher;

namespace olvek {

class GatewayBusObject : public QDBusVirtualObject {
 public:
  GatewayBusObject(const GatewayState& state, GatewayCommands& commands, QDBusConnection bus);
  ~GatewayBusObject() override;

  // Registers the object and takes the service name; false (with the
  // reason) when the bus is not there or another gateway holds the name.
  Status Register(const QString& service = QString::fromUtf8(kBusService));

  // Whether a client has used the interface and is still on the bus: the
  // window then hides on close instead of ending the program.
  bool HasClients() const { return !m_Clients.empty(); }
  // Told when the last client has left the bus.
  void SetClientsGone(std::function<void()> gone) { m_ClientsGone = std::move(gone); }

  // Every property as the bus shows it now.
  QVariantMap Properties() const;

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  bool HandleProperties(const QDBusMessage& message);
  bool HandleMethod(const QDBusMessage& message);
  Status SetProperty(const QString& name, const QVariant& value);
  void Publish();
  void Emit(const char* signal, const QVariant& value);
  void NoteClient(const QString& client);

  const GatewayState& m_State;
  GatewayCommands& m_Commands;
  QDBusConnection m_Bus;
  QString m_Service;
  // The last values set through the interface; read back as they were set.
  QString m_Server;
  QString m_Room;
  int m_Port = 0;
  QVariantMap m_Published;  // what the last change notice said
  std::set<QString> m_Clients;
  QDBusServiceWatcher* m_Watcher;
  std::function<void()> m_ClientsGone;
  GatewayState::Observation m_Observation;
};

}  // namespace olvek

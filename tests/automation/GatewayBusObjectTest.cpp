// The gateway's D-Bus object on a bus of the test's own: what its
// properties read, what writing them and calling its methods sends, and the
// change signals.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

#include "automation/GatewayBusObject.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"
#include "support/StatusAssert.h"
#include "ui/RecordingCommands.h"

namespace olvek {

// Writes down the signals of the gateway's object.
class SignalLog : public QObject {
  Q_OBJECT

 public:
  QStringList lines;

 public slots:
  void Note(const QDBusMessage& message) {
    QString line = message.member();
    for (const QVariant& argument : message.arguments()) {
      if (argument.userType() == qMetaTypeId<QDBusArgument>()) {
        QVariantMap changed;
        argument.value<QDBusArgument>() >> changed;
        line += ' ' + changed.keys().join(',');
      } else {
        line += ' ' + argument.toString();
      }
    }
    lines << line;
  }
};

namespace {

using test::RunUntil;

class GatewayBusObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    gatewayBus = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "gateway");
    clientBus = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "client");
    state.Update(~0u, [](GatewayStatus& status) {
      status.settings = DefaultMainSettings();
      status.controls = ControlsOf(status.settings);
    });
    object = std::make_unique<GatewayBusObject>(state, commands, gatewayBus);
    ASSERT_TRUE(test::Succeeded(object->Register()));
  }
  void TearDown() override {
    object.reset();
    QDBusConnection::disconnectFromBus("client");
    QDBusConnection::disconnectFromBus("gateway");
  }
  // A call from the client, answered by the gateway's object in this thread.
  QDBusMessage Call(const QString& interface, const QString& method, const QList<QVariant>& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, interface, method);
    call.setArguments(args);
    return clientBus.call(call, QDBus::BlockWithGui);
  }
  QVariant Get(const char* name) {
    const QDBusMessage reply =
        Call("org.freedesktop.DBus.Properties", "Get", {QString(kBusInterface), QString(name)});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  QDBusMessage Set(const char* name, const QVariant& value) {
    return Call("org.freedesktop.DBus.Properties", "Set",
                {QString(kBusInterface), QString(name), QVariant::fromValue(QDBusVariant(value))});
  }

  test::PrivateBus bus;
  QDBusConnection gatewayBus{QString()};
  QDBusConnection clientBus{QString()};
  GatewayState state;
  RecordingCommands commands;
  std::unique_ptr<GatewayBusObject> object;
};

TEST_F(GatewayBusObjectTest, AWrittenFieldChangesThatControlAloneAndReadsBackAsWritten) {
  EXPECT_EQ(Get("Server").toString(), "");
  EXPECT_EQ(Get("Port").toInt(), 0);  // nothing set yet

  // The operator has typed a server of his own.
  state.Update(kAspectControls, [](GatewayStatus& status) { status.controls.host = "typed.example"; });
  ASSERT_EQ(Set("Port", 10024).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(commands.controls.port, "10024");
  EXPECT_EQ(commands.controls.host, "typed.example");
  EXPECT_EQ(commands.controls.room, DefaultMainSettings().room);

  ASSERT_EQ(Set("Server", QString("set.example")).type(), QDBusMessage::ReplyMessage);
  state.Update(kAspectControls, [](GatewayStatus& status) { status.controls.host = "typed.again"; });
  EXPECT_EQ(Get("Server").toString(), "set.example");  // the last set through the bus, not the typed one
  EXPECT_EQ(Get("Port").toInt(), 10024);

  EXPECT_EQ(Set("State", QString("online")).type(), QDBusMessage::ErrorMessage);  // read-only
  EXPECT_EQ(Set("Port", QString("ten")).type(), QDBusMessage::ErrorMessage);     // not a number
}

TEST_F(GatewayBusObjectTest, TheStateReadsLiveAndChangesAreSignalled) {
  SignalLog log;
  for (const char* signal : {"StateChanged", "TalkerChanged", "KeyedChanged"})
    clientBus.connect(kBusService, kBusPath, kBusInterface, signal, &log, SLOT(Note(QDBusMessage)));
  clientBus.connect(kBusService, kBusPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", &log,
                    SLOT(Note(QDBusMessage)));
  EXPECT_EQ(Get("State").toString(), "offline");
  state.Update(kAspectLink | kAspectRoom | kAspectRadio, [](GatewayStatus& status) {
    status.link = LinkState::Online;
    status.server = "127.0.0.1";
    status.port = 10024;
    status.room = "NET";
    status.stations = {{"QA1BC-L", ""}, {"QB2CD-L", "x"}};
    status.talker = "QB2CD-L";
    status.keyed = true;
  });
  EXPECT_EQ(Get("State").toString(), "online");
  EXPECT_EQ(Get("CurrentServer").toString(), "127.0.0.1:10024");
  EXPECT_EQ(Get("CurrentRoom").toString(), "NET");
  EXPECT_EQ(Get("Stations").toStringList(), (QStringList{"QA1BC-L", "QB2CD-L"}));
  EXPECT_TRUE(Get("Keyed").toBool());
  ASSERT_TRUE(RunUntil([&] { return log.lines.size() == 4; })) << log.lines.join('\n').toStdString();
  EXPECT_EQ(log.lines, (QStringList{"StateChanged online", "TalkerChanged QB2CD-L", "KeyedChanged true",
                                    "PropertiesChanged org.olvek.Gateway CurrentRoom,CurrentServer,Keyed,State,"
                                    "Stations,Talker "}));
  // A change that touches nothing the bus shows says nothing.
  state.Log("a line");
  test::RunFor(100);
  EXPECT_EQ(log.lines.size(), 4);

  // A device that goes away is listed until it is back.
  EXPECT_EQ(Get("Devices").toStringList(), QStringList());
  state.Update(kAspectRadio, [](GatewayStatus& status) {
    status.lostDevices = {{"keying port", "/dev/ttyUSB0", "Input/output error"}};
  });
  EXPECT_EQ(Get("Devices").toStringList(), QStringList{"keying port lost: /dev/ttyUSB0: Input/output error"});
  ASSERT_TRUE(RunUntil([&] { return log.lines.size() == 5; })) << log.lines.join('\n').toStdString();
  EXPECT_EQ(log.lines.last(), "PropertiesChanged org.olvek.Gateway Devices ");
}

TEST_F(GatewayBusObjectTest, MethodsBecomeCommandsAndTheirCallerHoldsTheGateway) {
  int gone = 0;
  object->SetClientsGone([&] { ++gone; });
  EXPECT_FALSE(object->HasClients());
  EXPECT_EQ(Call(kBusInterface, "ChangeTo", {QString("127.0.0.1"), QString("NET"), 10024}).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_EQ(Call(kBusInterface, "Connect").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(Call(kBusInterface, "HandOff").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(Call(kBusInterface, "ChangeTo", {QString("x")}).type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(commands.sent, (std::vector<std::string>{"ChangeTo 127.0.0.1 NET 10024", "Connect", "HandOff"}));
  EXPECT_TRUE(object->HasClients());
  clientBus = QDBusConnection(QString());  // the last hold on the client's connection
  QDBusConnection::disconnectFromBus("client");
  EXPECT_TRUE(RunUntil([&] { return gone == 1; }));
  EXPECT_FALSE(object->HasClients());
}

TEST_F(GatewayBusObjectTest, ASecondGatewayCannotTakeTheName) {
  QDBusConnection other = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "other");
  GatewayState otherState;
  GatewayBusObject second(otherState, commands, other);
  const Status registered = second.Register();
  EXPECT_FALSE(registered);
  EXPECT_NE(registered.Reason().find("held by another program"), std::string::npos) << registered.Reason();
  EXPECT_EQ(Get("State").toString(), "offline");  // the first still answers
  QDBusConnection::disconnectFromBus("other");
}

}  // namespace
}  // namespace olvek

#include "GatewayBusObjectTest.moc"

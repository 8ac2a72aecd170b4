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

#include <functional>

#include "automation/GatewayBusObject.h"
#include "support/ControllerFixture.h"
#include "support/FileText.h"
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

// Both ends of a bus of the test's own: the gateway's object on one
// connection, and a client's calls on another.
class BusEnds {
 protected:
  void Serve(GatewayState& state, GatewayCommands& commands) {
    gatewayBus = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "gateway");
    clientBus = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "client");
    object = std::make_unique<GatewayBusObject>(state, commands, gatewayBus);
    ASSERT_TRUE(test::Succeeded(object->Register()));
  }
  void Close() {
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
  std::unique_ptr<GatewayBusObject> object;
};

class GatewayBusObjectTest : public ::testing::Test, protected BusEnds {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    state.Update(~0u, [](GatewayStatus& status) {
      status.settings = DefaultMainSettings();
      status.controls = ControlsOf(status.settings);
    });
    Serve(state, commands);
  }
  void TearDown() override { Close(); }

  GatewayState state;
  RecordingCommands commands;
};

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
                                    "PropertiesChanged org.olvek.Gateway Connected,CurrentPort,CurrentRoom,"
                                    "CurrentServer,Keyed,State,StationCount,Stations,Talker "}));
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

  // A keying write that failed: not keyed, and the fault says why.
  state.Set(&GatewayStatus::keyingFault, std::string("cannot key /dev/ttyUSB0 (Input/output error)"), kAspectRadio);
  EXPECT_FALSE(Get("Keyed").toBool());
  EXPECT_EQ(Get("KeyingFault").toString(), "cannot key /dev/ttyUSB0 (Input/output error)");
  ASSERT_TRUE(RunUntil([&] { return log.lines.size() == 7; })) << log.lines.join('\n').toStdString();
  EXPECT_EQ(log.lines.mid(5), (QStringList{"KeyedChanged false", "PropertiesChanged org.olvek.Gateway Keyed,KeyingFault "}));

  // Offline, no face names where the gateway was.
  state.Update(kAspectLink, [](GatewayStatus& status) { status.link = LinkState::Offline; });
  EXPECT_EQ(Get("CurrentServer").toString(), "");
  EXPECT_EQ(Get("CurrentRoom").toString(), "");
  EXPECT_EQ(Get("Talker").toString(), "");
}

// The audio conditioning and the squelch tone's level: a read-only
// property each, of the type the introspection gives, and signalled when
// it changes.
TEST_F(GatewayBusObjectTest, TheAudioConditioningIsOnePropertyAStage) {
  SignalLog log;
  clientBus.connect(kBusService, kBusPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", &log,
                    SLOT(Note(QDBusMessage)));
  EXPECT_FALSE(Get("RxHighPass").toBool());
  EXPECT_EQ(Get("ToneLevel").toInt(), kNoToneLevel);
  state.Update(kAspectRadio, [](GatewayStatus& status) {
    status.conditioning.receive.highPass = true;
    status.conditioning.transmit.limitDbfs = -1;
    status.conditioning.toneSquelchHz = 88.5;
    status.toneSquelch = true;
  });
  state.Set(&GatewayStatus::toneLevelDbfs, -23, kAspectLevels);
  EXPECT_TRUE(Get("RxHighPass").toBool());
  EXPECT_FALSE(Get("RxAgc").toBool());
  EXPECT_EQ(Get("TxLimit").toInt(), -1);
  EXPECT_EQ(Get("TxCtcssLevel").toInt(), -20);
  EXPECT_EQ(Get("CtcssHz").toDouble(), 88.5);
  EXPECT_EQ(Get("ToneLevel").toInt(), -23);
  ASSERT_TRUE(RunUntil([&] { return log.lines.size() == 2; })) << log.lines.join('\n').toStdString();
  EXPECT_EQ(log.lines, (QStringList{"PropertiesChanged org.olvek.Gateway CtcssHz,RxHighPass,TxLimit ",
                                    "PropertiesChanged org.olvek.Gateway ToneLevel "}));
  const QString xml =
      Call("org.freedesktop.DBus.Introspectable", "Introspect").arguments().value(0).toString();
  for (const char* property : {"<property name=\"RxHighPass\" type=\"b\" access=\"read\"/>",
                               "<property name=\"TxLimit\" type=\"i\" access=\"read\"/>",
                               "<property name=\"CtcssHz\" type=\"d\" access=\"read\"/>",
                               "<property name=\"ToneLevel\" type=\"i\" access=\"read\"/>"})
    EXPECT_TRUE(xml.contains(QString::fromUtf8(property))) << property << "\n" << xml.toStdString();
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

// The object on a bus of the test's own in front of a real gateway, whose
// session is a fake and whose clock the test moves.
class GatewayOnBusTest : public test::ControllerFixture, protected BusEnds {
 protected:
  void SetUp() override { ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start"; }
  void Serve() { BusEnds::Serve(gateway->State(), *gateway); }
  void TearDown() override {
    Close();
    ControllerFixture::TearDown();
  }
  QDBusMessage ChangeTo(const QVariant& server, const QVariant& room, const QVariant& port) {
    return Call(kBusInterface, "ChangeTo", {server, room, port});
  }
};

TEST_F(GatewayOnBusTest, AWrittenFieldChangesThatControlAloneAndReadsBackAsWritten) {
  Start();
  Serve();
  EXPECT_EQ(Get("Server").toString(), "");
  EXPECT_EQ(Get("Port").toInt(), 0);  // nothing set yet

  // The operator has typed a server of his own.
  ControlValues typed = Status().controls;
  typed.host = "typed.example";
  gateway->SetControls(typed);
  ASSERT_EQ(Set("Port", 10025).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(Status().controls.port, "10025");
  EXPECT_EQ(Status().controls.host, "typed.example");
  EXPECT_EQ(Status().controls.room, "TEST");

  ASSERT_EQ(Set("Server", QString("set.example")).type(), QDBusMessage::ReplyMessage);
  typed = Status().controls;
  typed.host = "typed.again";
  gateway->SetControls(typed);
  EXPECT_EQ(Get("Server").toString(), "set.example");  // the last set through the bus, not the typed one
  EXPECT_EQ(Get("Port").toInt(), 10025);
  EXPECT_EQ(Set("State", QString("online")).type(), QDBusMessage::ErrorMessage);  // read-only
}

// A setting written over the bus is in the file within seconds, while the
// gateway runs on: no shutdown is needed to keep it.
TEST_F(GatewayOnBusTest, AWrittenFieldIsInTheSettingsFileWithinSeconds) {
  Start();
  Serve();
  ASSERT_EQ(Set("Room", QString("BUSROOM")).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(Status().settings.room, "BUSROOM");
  EXPECT_TRUE(RunUntil([&] { return test::FileText(store->Path()).find("ROOM=BUSROOM\n") != std::string::npos; },
                       5000));
}

// Each argument of its exact type, and only what the window would take:
// anything else is an error with the window's words, and nothing changes.
TEST_F(GatewayOnBusTest, BadTypesLengthsAndPortsAreErrorsAndChangeNothing) {
  Start();
  Serve();
  ConnectOnline();
  ASSERT_EQ(Set("Server", QString("127.0.0.1")).type(), QDBusMessage::ReplyMessage);
  ASSERT_EQ(Set("Room", QString("TEST")).type(), QDBusMessage::ReplyMessage);
  ASSERT_EQ(Set("Port", 10024).type(), QDBusMessage::ReplyMessage);
  const ControlValues controls = Status().controls;
  const QVariantMap properties = object->Properties();

  const QString huge(1 << 20, 'x');
  const QString portRange = "Please enter an integer between 1 and 65535.";
  const struct {
    const char* name;
    std::function<QDBusMessage()> call;
    QString error;  // the window's words, where the value and not its type is wrong
  } cases[] = {
      {"ServerAsANumber", [&] { return Set("Server", 1); }, {}},
      {"RoomAsAList", [&] { return Set("Room", QStringList{"NET"}); }, {}},
      {"PortAsText", [&] { return Set("Port", QString("10024")); }, {}},
      {"PortUnsigned", [&] { return Set("Port", QVariant::fromValue(10024u)); }, {}},
      {"PortWide", [&] { return Set("Port", QVariant::fromValue(qint64(10024))); }, {}},
      {"PortZero", [&] { return Set("Port", 0); }, portRange},
      {"PortNegative", [&] { return Set("Port", -1); }, portRange},
      {"PortHuge", [&] { return Set("Port", 2147483647); }, portRange},
      {"ServerEmpty", [&] { return Set("Server", QString()); }, "Enter a server name or address."},
      {"ServerHuge", [&] { return Set("Server", huge); }, "Enter no more than 253 characters."},
      {"RoomLong", [&] { return Set("Room", QString("ELEVENCHARS")); }, "Enter no more than 10 characters."},
      {"ChangeToNumbers", [&] { return ChangeTo(1, 2, 3); }, {}},
      {"ChangeToPortAsText", [&] { return ChangeTo(QString("127.0.0.1"), QString("NET"), QString("4000")); }, {}},
      {"ChangeToPortZero", [&] { return ChangeTo(QString("127.0.0.1"), QString("NET"), 0); }, portRange},
      {"ChangeToHugeServer", [&] { return ChangeTo(huge, QString("NET"), 10024); },
       "Enter no more than 253 characters."},
      {"ChangeToLongRoom", [&] { return ChangeTo(QString("127.0.0.1"), QString("ELEVENCHARS"), 10024); },
       "Enter no more than 10 characters."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QDBusMessage reply = c.call();
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    if (!c.error.isEmpty()) {
      EXPECT_EQ(reply.errorMessage(), c.error);
    }
    EXPECT_EQ(Status().controls, controls);
    EXPECT_EQ(object->Properties(), properties);
    EXPECT_EQ(sessions.size(), 1u);
    EXPECT_FALSE(Current().ended);
    EXPECT_TRUE(Current().joins.empty());
  }
}

// Whatever a server sends, a reply of every property stays small.
TEST_F(GatewayOnBusTest, PropertyValuesAreBounded) {
  Start();
  Serve();
  gateway->State().Update(kAspectRoom, [](GatewayStatus& status) {
    status.talker = std::string(1 << 20, 'T');
    status.stations.assign(5000, Station{std::string(300, 'S'), ""});
  });
  const QDBusMessage reply = Call("org.freedesktop.DBus.Properties", "GetAll", {QString(kBusInterface)});
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
  QVariantMap all;
  reply.arguments().value(0).value<QDBusArgument>() >> all;
  EXPECT_LE(all.value("Talker").toString().size(), 256);
  const QStringList stations = all.value("Stations").toStringList();
  EXPECT_LE(stations.size(), 1000);
  EXPECT_LE(stations.value(0).size(), 256);
}

// Automation sets the port, then asks for a change to that port: the live
// session is elsewhere, so the gateway goes there.
TEST_F(GatewayOnBusTest, APortSetThenChangedToReconnectsThere) {
  Start();
  Serve();
  ConnectOnline();
  ASSERT_EQ(Set("Port", 4000).type(), QDBusMessage::ReplyMessage);
  ASSERT_EQ(ChangeTo(QString("127.0.0.1"), QString("TEST"), 4000).type(), QDBusMessage::ReplyMessage);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_TRUE(sessions[0]->ended);
  Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
  EXPECT_EQ(Get("CurrentServer").toString(), "127.0.0.1:4000");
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

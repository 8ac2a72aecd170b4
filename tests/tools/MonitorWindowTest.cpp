// The station monitor against the gateway's own D-Bus object on a bus of
// the test's own: it shows the room, the talker and the transmitter, and
// follows their changes.
#include <gtest/gtest.h>

#include <QApplication>

#include "automation/GatewayBusObject.h"
#include "olvek-monitor/MonitorWindow.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"
#include "support/StatusAssert.h"
#include "ui/RecordingCommands.h"

namespace olvek {
namespace {

using test::RunUntil;

// Runs a real gateway bus object and a monitor window on a private dbus-daemon, each over a named
// connection of its own. RunUntil keeps the event loop running until its condition holds, because
// changes reach the window only through the bus.
TEST(MonitorWindowTest, ShowsALiveRoom) {
  test::PrivateBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
  const QString address = QString::fromStdString(bus.Address());
  {
    GatewayState state;
    RecordingCommands commands;
    GatewayBusObject gateway(state, commands, QDBusConnection::connectToBus(address, "gateway"));
    ASSERT_TRUE(test::Succeeded(gateway.Register()));
    monitor::MonitorWindow window(QDBusConnection::connectToBus(address, "monitor"), kBusService);
    // Before any update, the gateway's state reads as offline.
    ASSERT_TRUE(RunUntil([&] { return window.StateText() == "offline"; })) << window.StateText().toStdString();

    // The aspect flags name the parts that changed. The window then shows both stations and
    // selects the one that is talking.
    state.Update(kAspectLink | kAspectRoom | kAspectRadio, [](GatewayStatus& status) {
      status.link = LinkState::Online;
      status.room = "DEMO";
      status.stations = {{"QA1BC-L", ""}, {"QB2CD-L", ""}};
      status.talker = "QB2CD-L";
      status.keyed = true;
    });
    ASSERT_TRUE(RunUntil([&] { return window.Stations()->count() == 2; }));
    EXPECT_EQ(window.StateText(), "online, room DEMO");
    EXPECT_EQ(window.TalkerText(), "QB2CD-L");
    EXPECT_EQ(window.TransmitterText(), "keyed");
    ASSERT_EQ(window.Stations()->selectedItems().size(), 1);
    EXPECT_EQ(window.Stations()->selectedItems()[0]->text(), "QB2CD-L");

    // Only the room and radio aspects change: the talker is cleared and the transmitter released.
    state.Update(kAspectRoom | kAspectRadio, [](GatewayStatus& status) {
      status.talker.clear();
      status.keyed = false;
    });
    EXPECT_TRUE(RunUntil([&] { return window.TalkerText() == "nobody" && window.TransmitterText() == "released"; }));
  }
  // The inner block destroys the window and the gateway first. Only then are the named connections
  // dropped, so a later test can reuse the names.
  QDBusConnection::disconnectFromBus("monitor");
  QDBusConnection::disconnectFromBus("gateway");
}

TEST(MonitorWindowTest, SaysWhenNoGatewayIsThere) {
  test::PrivateBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
  {
    monitor::MonitorWindow window(QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "lonely"),
                                  kBusService);
    // With no object registered under kBusService, the window reports that no gateway is there and
    // lists no stations.
    EXPECT_TRUE(RunUntil([&] { return window.StateText().startsWith("no gateway"); }));
    EXPECT_EQ(window.Stations()->count(), 0);
  }
  QDBusConnection::disconnectFromBus("lonely");
}

}  // namespace
}  // namespace olvek

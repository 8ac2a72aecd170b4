// The window over a real gateway, against vyra-server on loopback with the
// simulated radio: the station list and the lamp follow a room
// transmission. The window, connected, is also drawn into a picture for
// whoever reads the documentation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>

#include <thread>

#include "gateway/GatewayController.h"
#include "platform/SimulatedRadio.h"
#include "support/EventLoop.h"
#include "support/GatewayParts.h"
#include "support/RecordingOperator.h"
#include "support/StatusAssert.h"
#include "support/TempDir.h"
#include "support/TestStation.h"
#include "ui/ColorButton.h"
#include "ui/MainWindow.h"
#include "ui/RfGatewayGroup.h"
#include "ui/StationListView.h"
#include "vyra-server/VyraServer.h"

namespace olvek {
namespace {

using test::RunUntil;

bool Red(const QColor& colour) { return colour == QColor(255, 0, 0); }

TEST(WindowSessionTest, TheStationListAndTheLampFollowARoomTransmission) {
  server::ServerOptions options;
  options.port = 0;
  server::VyraServer server(options);
  ASSERT_TRUE(test::Succeeded(server.Start()));

  test::TempDir dir("olvek-window-session");
  SettingsStore store(dir.File("olvek.ini"));
  MainSettings main = DefaultMainSettings();
  main.host = "127.0.0.1";
  main.port = server.Port();
  main.callsign = "QA1BC-L";
  main.comment = "OLVEK demo gateway";
  main.room = "DEMO";
  ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(main)));
  SimulatedCapture capture("", false, [](const std::string&) {});
  SimulatedPlayback playback(dir.File("tx.wav"), [](const std::string&) {});
  ASSERT_TRUE(capture.Load());
  ASSERT_TRUE(playback.OpenRecording());
  GatewayController::Options gatewayOptions;
  gatewayOptions.makeSession = test::RealSessions();
  gatewayOptions.makeRig = test::RealRig(*gatewayOptions.clock);
  test::RecordingOperator ui;
  GatewayController gateway(store, ui, capture, playback, gatewayOptions);

  MainWindow window(gateway.State(), gateway, MainWindow::MixerControls{});
  window.resize(1180, 760);
  window.show();
  gateway.Initialise("");
  ColorButton* lamp = window.RfGateway()->Lamp();
  StationListView* list = window.Stations();

  ASSERT_TRUE(test::Succeeded(gateway.Connect()));
  ASSERT_TRUE(RunUntil([&] { return window.windowTitle() == "QA1BC-L"; }));
  test::TestStation first(server.Port(), "QB2CD-L", "DEMO");
  test::TestStation second(server.Port(), "QC3EF-L", "DEMO");
  ASSERT_TRUE(RunUntil([&] { return list->count() == 3; }));
  EXPECT_EQ(list->item(0)->text(), "QA1BC-L\tOLVEK demo gateway");
  EXPECT_FALSE(Red(lamp->Colour()));

  // QB2CD-L talks: its line is selected and the transmitter keys.
  std::thread talk([&] { (void)first.Talk(25); });
  const bool followed = RunUntil([&] {
    const auto selected = list->selectedItems();
    return !selected.isEmpty() && selected[0]->text().startsWith("QB2CD-L\t") && Red(lamp->Colour());
  });
  if (followed) {
    const QString pictures = QString::fromUtf8(OLVEK_SCREENSHOTS);
    EXPECT_TRUE(window.grab().save(pictures + "/main-window.png")) << pictures.toStdString();
  }
  talk.join();
  ASSERT_TRUE(followed);
  (void)first.EndTx();

  // Over: nobody selected, and the lamp, after fading while the output
  // waits for more, grey again.
  EXPECT_TRUE(RunUntil([&] {
    return list->selectedItems().isEmpty() && ColorButton::ColourName(lamp->Colour()) == "grey";
  }));

  bool done = false;
  gateway.Shutdown([&] { done = true; });
  EXPECT_TRUE(RunUntil([&] { return done; }));
  server.Stop();
}

}  // namespace
}  // namespace olvek

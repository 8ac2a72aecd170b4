// Server administration end to end: the gateway with its restrictions
// editor against vyra-server on loopback, where an administrator mutes a
// station and releases it again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTreeWidget>

#include <algorithm>

#include "gateway/GatewayController.h"
#include "platform/SimulatedRadio.h"
#include "support/EventLoop.h"
#include "support/GatewayParts.h"
#include "support/RecordingOperator.h"
#include "support/StatusAssert.h"
#include "support/TempDir.h"
#include "support/TestStation.h"
#include "ui/RestrictionsEditor.h"
#include "vyra-server/VyraServer.h"

namespace olvek {
namespace {

using test::RunUntil;

// Runs the gateway and its restrictions editor against a vyra-server on loopback to check that
// muting a station stops its sound reaching others and that removing the restriction restores it.
// SetUp starts the server with an administrator password, saves settings pointing the gateway at
// the server's port as QA1BC-L in room DEMO with the same password, then builds the gateway and
// the editor over the gateway's state. The helpers find a callsign's row in the editor's tree,
// read its restriction kind, click buttons by accessible name, and measure the sound a listener
// gets from one turn of a talker.
class AdministrationSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server::ServerOptions options;
    options.port = 0;
    // Needed by SoundHeardFromATurn, which reads the server's record of received messages to tell
    // when a turn has arrived.
    options.recordReceived = true;
    options.adminPassword = "letmein";
    server = std::make_unique<server::VyraServer>(options);
    ASSERT_TRUE(test::Succeeded(server->Start()));
    MainSettings main = DefaultMainSettings();
    main.host = "127.0.0.1";
    main.port = server->Port();
    main.callsign = "QA1BC-L";
    main.room = "DEMO";
    main.adminPassword = "letmein";
    ASSERT_TRUE(test::Succeeded(store.SaveMainSettings(main)));
    ASSERT_TRUE(capture.Load());
    ASSERT_TRUE(playback.OpenRecording());
    GatewayController::Options gatewayOptions;
    gatewayOptions.makeSession = test::RealSessions();
    gatewayOptions.makeRig = test::RealRig(*gatewayOptions.clock);
    gateway = std::make_unique<GatewayController>(store, ui, capture, playback, gatewayOptions);
    editor = std::make_unique<RestrictionsEditor>(gateway->State(), *gateway);
    // The comment dialog is accepted at once, so a restriction goes ahead without user input.
    editor->SetAskComment([](RestrictionCommentDialog& dialog) {
      dialog.accept();
      return dialog.result() == QDialog::Accepted;
    });
    gateway->Initialise("");
  }
  void TearDown() override {
    // The editor is built over the gateway's state and the gateway itself, so it goes first; the
    // gateway is then shut down and awaited before the server stops.
    editor.reset();
    if (gateway) {
      bool done = false;
      gateway->Shutdown([&] { done = true; });
      EXPECT_TRUE(RunUntil([&] { return done; }));
    }
    gateway.reset();
    if (server) server->Stop();
  }

  // The row of `callsign` as the editor shows it, or -1.
  int RowOf(const std::string& callsign) const {
    for (int i = 0; i < editor->View()->topLevelItemCount(); ++i)
      if (editor->View()->topLevelItem(i)->text(0).toStdString() == callsign) return i;
    return -1;
  }
  QString KindOf(const std::string& callsign) const {
    const int row = RowOf(callsign);
    return row < 0 ? QString() : editor->View()->topLevelItem(row)->text(2);
  }
  void Click(const char* button, const std::string& callsign) {
    // Clearing the selection first keeps the click to this one row.
    editor->View()->clearSelection();
    editor->View()->topLevelItem(RowOf(callsign))->setSelected(true);
    // Every button with that accessible name is clicked, not just the first.
    for (QAbstractButton* b : editor->findChildren<QAbstractButton*>())
      if (b->accessibleName() == QString::fromUtf8(button)) b->click();
  }
  // The sound the listener got from one whole turn of the talker's.
  size_t SoundHeardFromATurn(test::TestStation& talker, test::TestStation& listener) {
    const size_t before = listener.Count(kCmdSound);
    auto endsFromTalker = [&] {
      // Counts the EndTx messages the server has recorded from QB2CD-L; one more than before means
      // the whole turn has reached the server.
      const auto received = server->ReceivedMessages();
      return std::count_if(received.begin(), received.end(), [](const server::Received& r) {
        return r.callsign == "QB2CD-L" && r.command == kCmdEndTx;
      });
    };
    const auto ends = endsFromTalker();
    EXPECT_TRUE(test::Succeeded(talker.Talk(5)));
    EXPECT_TRUE(test::Succeeded(talker.EndTx()));
    EXPECT_TRUE(RunUntil([&] { return endsFromTalker() == ends + 1; }));
    // A further 300 ms of the event loop lets the relayed sound reach the listener before it is
    // counted.
    test::RunFor(300);  // what was relayed has arrived
    return listener.Count(kCmdSound) - before;
  }

  test::TempDir dir{"olvek-administration"};
  SettingsStore store{dir.File("olvek.ini")};
  std::unique_ptr<server::VyraServer> server;
  SimulatedCapture capture{"", false, [](const std::string&) {}};
  SimulatedPlayback playback{dir.File("tx.wav"), [](const std::string&) {}};
  test::RecordingOperator ui;
  std::unique_ptr<GatewayController> gateway;
  std::unique_ptr<RestrictionsEditor> editor;
};

TEST_F(AdministrationSessionTest, AMutedStationIsNotRelayedUntilItIsReleased) {
  ASSERT_TRUE(test::Succeeded(gateway->Connect()));
  ASSERT_TRUE(RunUntil([&] { return gateway->State().Status().link == LinkState::Online; }));
  test::TestStation talker(server->Port(), "QB2CD-L", "DEMO");
  test::TestStation listener(server->Port(), "QC3EF-L", "DEMO");
  // Three stations: the gateway plus the two test stations.
  ASSERT_TRUE(RunUntil([&] { return server->Stations("DEMO").size() == 3; }));
  ASSERT_GT(SoundHeardFromATurn(talker, listener), 0u);

  editor->Open();
  // On failure, the editor's row count is printed.
  ASSERT_TRUE(RunUntil([&] { return KindOf("QB2CD-L") == "Not Restricted"; })) << editor->View()->topLevelItemCount();
  // Column 1 holds the room; column 2 holds the kind read by KindOf.
  EXPECT_EQ(editor->View()->topLevelItem(RowOf("QB2CD-L"))->text(1), "DEMO");
  Click("Mute", "QB2CD-L");
  ASSERT_TRUE(RunUntil([&] { return KindOf("QB2CD-L") == "Muted"; }));
  // While muted, the talker's turn still reaches the server but none of its sound is relayed.
  EXPECT_EQ(SoundHeardFromATurn(talker, listener), 0u);

  Click("Remove Restriction", "QB2CD-L");
  ASSERT_TRUE(RunUntil([&] { return KindOf("QB2CD-L") == "Not Restricted"; }));
  EXPECT_GT(SoundHeardFromATurn(talker, listener), 0u);
}

}  // namespace
}  // namespace olvek

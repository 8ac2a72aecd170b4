// The rig through the controller's commands: closed for the rig keying
// dialog and built again from what it sent, an unkey that fails, the input
// slider that follows the keying method, a rig closed with its squelch open.
#include <gtest/gtest.h>

#include "protocol/Msg.h"
#include "support/ControllerFixture.h"
#include "support/EventLoop.h"

namespace olvek {
namespace {

using test::Voice;

class RigCommandsTest : public test::ControllerFixture {};

// The rig keying dialog's commands: the port is free while the operator
// edits, the state shows what the file holds, and the rig is built again
// once what the dialog sent is in the file.
TEST_F(RigCommandsTest, TheRigIsClosedAndBuiltAgainFromWhatTheDialogSent) {
  Start(DefaultMainSettings(), {{"TYPE", "2"}, {"COMPORT", "2"}, {"COM2", "/dev/ttyUSB7"}});
  ASSERT_EQ(portDevice, "/dev/ttyUSB7");

  gateway->CloseRig();
  EXPECT_TRUE(test::RunUntil([&] { return lines.closed; }));  // let go off the main thread
  EXPECT_FALSE(Keyed());
  EXPECT_EQ(Status().rigSetup.values.at("COM2"), "/dev/ttyUSB7");
  EXPECT_EQ(Status().rigSetup.values.count("COM3"), 0u);
  ASSERT_FALSE(Status().rigSetup.methods.empty());

  gateway->SetRigSetup({{"COMPORT", "3"}, {"COM3", "/dev/ttyUSB9"}, {"TxTimeout", "90"}, {"SNCRD", "4"}});
  EXPECT_EQ(Status().rigSettings.txTimeoutS, 90);
  EXPECT_EQ(Status().rigSettings.soundCard, 4);  // the sound device opens it next time
  lines.closed = false;
  gateway->ReconfigureRig();
  ASSERT_TRUE(test::RunUntil([&] { return portDevice == "/dev/ttyUSB9"; }));
  EXPECT_FALSE(lines.closed);
  EXPECT_TRUE(lines.rts);  // unkeyed, on the inverted line
  const StoredSection written = store->Section("TX_CTRL");
  EXPECT_EQ(written.Text("COM3", ""), "/dev/ttyUSB9");
  EXPECT_EQ(written.Text("TxTimeout", ""), "90");
  EXPECT_EQ(written.Text("SNCRD", ""), "4");
}

TEST_F(RigCommandsTest, AnUnkeyThatFailsIsNotLoggedAsDoneAndIsTriedAgain) {
  Start(DefaultMainSettings(), {{"TYPE", "2"}});  // RTS, inverted
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  FinishInputHandOver();
  ASSERT_TRUE(Keyed());
  ASSERT_FALSE(lines.rts);
  lines.failingWrites = 1;  // the link to the rig is away for a moment
  Current().Deliver([](SessionEvents& e) { e.OnServerRequest(kCmdCourtesy); });
  ASSERT_GT(PlayUntilReleased(40), 0);
  EXPECT_FALSE(ui.Saw("transmitter unkeyed"));
  EXPECT_TRUE(ui.Saw("transmitter released; the rig has not confirmed it yet"));
  EXPECT_FALSE(lines.rts);
  ASSERT_TRUE(test::RunUntil([&] { return lines.rts; }));
  EXPECT_TRUE(ui.Saw("unkeyed after 2 tries"));
}

TEST_F(RigCommandsTest, TheInputSliderFollowsTheKeyingMethodAndTheHarkelLevelIsStoredSoon) {
  Start();
  EXPECT_FALSE(Status().harkelSquelch);
  gateway->SetVoxLevel(2768);
  gateway->SetSilenceLevel(2000);
  gateway->SetDtmfGain(7, 1000);
  gateway->SetDtmfGain(8, 5);  // no such tone
  EXPECT_EQ(Status().settings.voxLevel, 2768);
  EXPECT_EQ(Status().settings.silenceLevel, 2000);
  EXPECT_EQ(Status().settings.dtmfGains[7], 1000);

  // The Harkel board's port cannot be had here; the slider still sets its level.
  gateway->SetRigSetup({{"TYPE", "4"}, {"HRKSQLLEVEL", "9"}});
  gateway->ReconfigureRig();
  ASSERT_TRUE(test::RunUntil([&] { return Status().harkelSquelch; }));
  EXPECT_EQ(Status().harkelSquelchLevel, 9);
  // Every step of a drag counts at once; the file gets the last, once.
  for (int level : {10, 12, 11}) gateway->SetHarkelSquelchLevel(level);
  EXPECT_EQ(Status().harkelSquelchLevel, 11);
  EXPECT_TRUE(test::RunUntil([&] { return store->Section("TX_CTRL").Int("HRKSQLLEVEL", 0) == 11; }));
  EXPECT_EQ(store->Section("TX_CTRL").Int("TYPE", 0), 4);
}

TEST_F(RigCommandsTest, ARigClosedWithItsSquelchOpenEndsWhatItSent) {
  const SettingValues rig = {{"TYPE", "2"}, {"COMPORT", "2"}, {"COM2", "/dev/ttyUSB7"}, {"SQLLINE", "1"}};
  MainSettings main = DefaultMainSettings();
  main.voxEnabled = false;
  lines.cts = true;
  Start(main, rig);
  ConnectOnline();
  lines.cts = false;
  rigHardware->CheckSquelchLine();
  ASSERT_TRUE(Status().sending);

  gateway->CloseRig();
  EXPECT_FALSE(Status().squelchOpen);
  EXPECT_FALSE(Status().sending);
  EXPECT_EQ(Current().endTransmissions, 1);
}

}  // namespace
}  // namespace olvek

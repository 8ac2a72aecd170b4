// The controller's rules with a fake session, a manual sound card and a
// clock the test moves: no network and no waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "audio/Morse.h"
#include "protocol/Msg.h"
#include "support/ControllerFixture.h"
#include "support/EventLoop.h"

namespace olvek {
namespace {

using test::kCall;

using test::LoudVoice;
using test::Silence;
using test::Voice;


class ControllerTest : public test::ControllerFixture {};

TEST_F(ControllerTest, OnlyVoiceKeysTheTransmitter) {
  Start();
  ConnectOnline();
  // A server that sends only silence never keys the radio.
  for (int i = 0; i < 5; ++i) Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Silence()); });
  FinishInputHandOver();
  EXPECT_FALSE(playback.open);
  EXPECT_FALSE(Keyed());

  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  FinishInputHandOver();
  EXPECT_TRUE(playback.open);
  EXPECT_TRUE(Keyed());
}

TEST_F(ControllerTest, AnOutputThatFailsToOpenLeavesTheTransmitterUnkeyed) {
  Start();
  ConnectOnline();
  playback.failOpen = true;
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  FinishInputHandOver();
  EXPECT_FALSE(Keyed());
  EXPECT_FALSE(ui.Saw("transmitter keyed"));
}

TEST_F(ControllerTest, AStaleEndOfConnectionCannotEndANewerSession) {
  Start();
  ConnectOnline();
  test::FakeRecord& first = Current();
  gateway->Disconnect();
  EXPECT_TRUE(first.ended);
  ASSERT_TRUE(first.Finished());
  EXPECT_TRUE(first.bye);
  ConnectOnline();
  ASSERT_EQ(sessions.size(), 2u);
  // The first session's threads ended late and their notice arrives now.
  first.Deliver([](SessionEvents& e) { e.OnEnded(); });
  first.Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  EXPECT_TRUE(Online());
  EXPECT_FALSE(Current().ended);
  FinishInputHandOver();
  EXPECT_FALSE(playback.open);
}

TEST_F(ControllerTest, NothingQueuedOfflineReachesTheNextSession) {
  Start();
  gateway->PushToTalk(false);  // offline: nobody to tell
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  auto& sound = *Current().sound;
  EXPECT_TRUE(sound.IsEmpty());
  sound.Add(Silence());  // left over from before
  Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
  EXPECT_TRUE(sound.IsEmpty());
  EXPECT_EQ(Current().endTransmissions, 0);
  gateway->PushToTalk(false);  // online: the session says so
  EXPECT_EQ(Current().endTransmissions, 1);
}

TEST_F(ControllerTest, DropReconnectsByTheWatchdogWithoutBye) {
  MainSettings main = DefaultMainSettings();
  main.reconnect = 1;
  Start(main);
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnEnded(); });
  EXPECT_TRUE(sessions[0]->ended);
  ASSERT_TRUE(sessions[0]->Finished());
  EXPECT_FALSE(sessions[0]->bye);
  EXPECT_FALSE((Status().link == LinkState::Online));
  EXPECT_TRUE(ui.Saw("connection lost; reconnecting"));

  gateway->WatchdogTick();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(Current().opens, 1);
  gateway->WatchdogTick();  // connecting: no second attempt
  EXPECT_EQ(sessions.size(), 2u);
  Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
  EXPECT_TRUE(Online());

  // The operator's Disconnect says Bye and stays away.
  gateway->Disconnect();
  ASSERT_TRUE(Current().Finished());
  EXPECT_TRUE(Current().bye);
  gateway->WatchdogTick();
  EXPECT_EQ(sessions.size(), 2u);
}

TEST_F(ControllerTest, FailedConnectionAsksWithoutBlockingAndRetries) {
  Start();
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  Current().Deliver([](SessionEvents& e) { e.OnConnectFailed("connection to 127.0.0.1:10024 failed"); });
  EXPECT_EQ(ui.questions, std::vector<std::string>{"Failed connection, Retry?"});
  EXPECT_TRUE((Status().link == LinkState::Connecting));  // still, while the question is open

  ui.Answer(true);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(Current().opens, 1);
  Current().Deliver([](SessionEvents& e) { e.OnConnectFailed("again"); });
  ui.Answer(false);
  EXPECT_EQ(Status().statusText, "Unable to connect to the Server");
  EXPECT_FALSE((Status().link == LinkState::Connecting));
  EXPECT_FALSE((Status().link == LinkState::Online));
}

TEST_F(ControllerTest, TheTalkerRuleDecidesWhatCapturedAudioGoesOut) {
  Start();
  ConnectOnline();
  auto& sound = *Current().sound;
  const std::vector<int16_t> loud(960, 8000);
  const std::vector<int16_t> quiet(960, 0);
  auto capture1 = [&](const std::vector<int16_t>& samples) {
    sound.DeleteAll();
    capture.Complete(samples);
    return sound.Count();
  };
  Current().Deliver([](SessionEvents& e) { e.OnTalker("QB2CD"); });
  EXPECT_EQ(capture1(loud), 0u);   // another station holds the room
  Current().Deliver([](SessionEvents& e) { e.OnTalker(kCall); });
  EXPECT_EQ(capture1(loud), 1u);   // the gateway holds it: sound goes
  EXPECT_EQ(capture1(quiet), 1u);  // and silence too
  EXPECT_TRUE(ui.status.gatewayTalks);
  Current().Deliver([](SessionEvents& e) { e.OnTalker(""); });
  EXPECT_EQ(capture1(loud), 1u);   // nobody: sound starts a turn
  for (int i = 0; i < 11; ++i) capture1(quiet);
  EXPECT_EQ(capture1(quiet), 0u);  // but silence is not wanted
  EXPECT_FALSE(ui.status.gatewayTalks);
}

// Push-to-talk is offered only after more than 999 ms in which the output
// played no sound; taking it away clears the send flag.
TEST_F(ControllerTest, PushToTalkWaitsForASecondWithoutSoundPlayed) {
  Start();
  gateway->Heartbeat();
  EXPECT_FALSE(ui.status.pushToTalkAvailable);
  clock.Advance(1000);
  gateway->Heartbeat();
  ASSERT_TRUE(ui.status.pushToTalkAvailable);
  gateway->PushToTalk(true);  // the operator sends
  ASSERT_TRUE(ui.status.sending);

  // The output plays a tone: push-to-talk is taken away, and with it the send flag.
  gateway->PlaySlot({"E", 0, true});
  FinishInputHandOver();
  for (int i = 0; i < 10 && ui.status.pushToTalkAvailable; ++i) {
    playback.Complete();
    gateway->Heartbeat();
  }
  EXPECT_FALSE(ui.status.pushToTalkAvailable);
  EXPECT_FALSE(ui.status.sending);
  ASSERT_GT(PlayUntilReleased(20), 0);  // the time stands still meanwhile

  clock.Advance(999);
  gateway->Heartbeat();
  EXPECT_FALSE(ui.status.pushToTalkAvailable);
  clock.Advance(1);
  gateway->Heartbeat();
  EXPECT_TRUE(ui.status.pushToTalkAvailable);
}

// The keying method that keys by sound gives the transmit path its tone:
// with TYPE 0 silent room audio goes out with the tone in it, with VOX it
// stays silent.
TEST_F(ControllerTest, TheToneMethodsToneIsMixedInWhileKeyed) {
  const struct {
    const char* name;
    SettingValues txCtrl;
    bool tone;
  } cases[] = {
      {"tone", {{"TYPE", "0"}, {"FREQ", "1000"}, {"LEVEL", "5000"}}, true},
      {"vox", {{"TYPE", "3"}, {"FREQ", "1000"}, {"LEVEL", "5000"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(DefaultMainSettings(), c.txCtrl);
    ConnectOnline();
    Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
    FinishInputHandOver();
    ASSERT_TRUE(Keyed());
    for (int i = 0; i < 4; ++i) playback.Complete();
    int peak = 0;
    for (const auto& buffer : playback.played)
      for (const int16_t sample : buffer) peak = std::max(peak, std::abs(static_cast<int>(sample)));
    if (c.tone) {
      EXPECT_GT(peak, 4000);
      EXPECT_LE(peak, 5000);
    } else {
      EXPECT_LT(peak, 100);
    }
  }
}

TEST_F(ControllerTest, AFloodIsBoundedAndTheRadioUnkeysWhenTheSessionEnds) {
  Start();
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(LoudVoice()); });
  FinishInputHandOver();
  ASSERT_TRUE(Keyed());
  for (int i = 0; i < 5000; ++i) Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(LoudVoice()); });
  EXPECT_EQ(std::count_if(ui.events.begin(), ui.events.end(),
                          [](const std::string& e) { return e.find("dropping") != std::string::npos; }),
            1);  // once per burst
  // What waits to play is bounded: the first packet and the rest up to the bound.
  for (size_t i = 0; i < kMaxQueuedRoomPackets + 10; ++i) playback.Complete();
  EXPECT_EQ(BuffersWithSound(), kMaxQueuedRoomPackets);

  for (int i = 0; i < 5; ++i) Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(LoudVoice()); });
  Current().Deliver([](SessionEvents& e) { e.OnEnded(); });
  EXPECT_FALSE(ui.Saw("transmitter unkeyed"));  // the output still plays what the card holds
  const size_t before = BuffersWithSound();
  ASSERT_GT(PlayUntilReleased(8), 0);
  EXPECT_EQ(BuffersWithSound(), before);  // nothing of the ended session was played
  EXPECT_FALSE(Keyed());
  EXPECT_TRUE(ui.Saw("transmitter unkeyed"));
  // Nothing the ended session sent keys it again.
  sessions[0]->Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  EXPECT_FALSE(playback.open);
}

TEST_F(ControllerTest, TransmitTimeOutCutsRoomAudioOffAndResumes) {
  Start(DefaultMainSettings(), {{"TxTimeout", "10"}, {"TxRestart", "5"}});
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(LoudVoice()); });
  FinishInputHandOver();
  ASSERT_TRUE(Keyed());

  // 30 s of room audio, a packet every 120 ms, played as it comes.
  int cutAt = -1, resumedAt = -1;
  for (int ms = 120; ms <= 30000; ms += 120) {
    clock.Advance(120);
    Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(LoudVoice()); });
    if (cutAt < 0 && ui.Saw("transmit time-out: room audio held the transmitter for 10 s; released")) {
      cutAt = ms;
      // Cut off: what was queued is gone, and the transmitter is released.
      EXPECT_GT(PlayUntilReleased(8), 0);
      EXPECT_FALSE(Keyed());
    }
    if (resumedAt < 0 && ui.Saw("transmit time-out over")) {
      resumedAt = ms;
      FinishInputHandOver();
      EXPECT_TRUE(Keyed());
    }
    if (!playback.queue.empty()) playback.Complete();
  }
  EXPECT_GT(cutAt, 10000);
  EXPECT_LE(cutAt, 10000 + 120);
  EXPECT_GT(resumedAt - cutAt, 5000);
  EXPECT_LE(resumedAt - cutAt, 5000 + 120);
}

TEST_F(ControllerTest, NoTimeOutWithoutARestartTime) {
  Start(DefaultMainSettings(), {{"TxTimeout", "1"}, {"TxRestart", "0"}});
  ConnectOnline();
  for (int i = 0; i < 100; ++i) {
    clock.Advance(120);
    Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  }
  EXPECT_FALSE(ui.Saw("time-out"));
}

TEST_F(ControllerTest, ServerTextEndsTheSessionWithByeAndNoReconnect) {
  MainSettings main = DefaultMainSettings();
  main.reconnect = 1;
  Start(main);
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnServerText("Server going down"); });
  ASSERT_TRUE(Current().Finished());
  EXPECT_TRUE(Current().bye);
  EXPECT_EQ(ui.messages.back(), "Server going down");
  EXPECT_EQ(Status().settings.reconnect, 0);
  gateway->WatchdogTick();
  EXPECT_EQ(sessions.size(), 1u);
}

TEST_F(ControllerTest, TestModeStepsConnectWithoutAsking) {
  Start(DefaultMainSettings(), {}, "#ROOM7   QC3DE-L");
  EXPECT_TRUE(ui.Saw("test mode: room ROOM7, callsign QC3DE-L"));
  EXPECT_EQ(Status().controls.room, "ROOM7");
  EXPECT_EQ(Status().controls.callsign, "QC3DE-L");
  gateway->TestModeStep();  // offline, every roll connects
  ASSERT_EQ(sessions.size(), 1u);
  Current().Deliver([](SessionEvents& e) { e.OnConnectFailed("refused"); });
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_FALSE((Status().link == LinkState::Connecting));
}

TEST_F(ControllerTest, ASquelchLineDecidesWhatGoesOutAndTheKeyingLineFollowsTheOutput) {
  // RTS, inverted (the defaults), on port 2; the squelch on CTS.
  const SettingValues rig = {{"TYPE", "2"}, {"COMPORT", "2"}, {"COM2", "/dev/ttyUSB7"}, {"SQLLINE", "1"}};
  MainSettings main = DefaultMainSettings();
  main.voxEnabled = false;  // "Mute" off
  lines.cts = true;         // no carrier yet
  Start(main, rig);
  EXPECT_EQ(portDevice, "/dev/ttyUSB7");
  EXPECT_TRUE(lines.rts);  // unkeyed
  ConnectOnline();
  auto& sound = *Current().sound;

  // Carrier: the squelch opens, and what the receiver hears goes out.
  lines.cts = false;
  rigHardware->CheckSquelchLine();
  EXPECT_TRUE(ui.Saw("squelch open"));
  EXPECT_TRUE(Status().sending);
  capture.Complete(std::vector<int16_t>(960, 0));
  EXPECT_EQ(sound.Count(), 1u);  // even quiet audio, with the carrier open

  // It closes once the line has stayed closed for half a second: End TX,
  // and the card turns to output.
  lines.cts = true;
  rigHardware->CheckSquelchLine();
  clock.Advance(499);
  gateway->Heartbeat();
  EXPECT_TRUE(Status().sending);
  clock.Advance(1);
  gateway->Heartbeat();
  EXPECT_TRUE(ui.Saw("squelch closed"));
  EXPECT_FALSE(Status().sending);
  EXPECT_EQ(Current().endTransmissions, 1);
  FinishInputHandOver();
  EXPECT_TRUE(Keyed());
  EXPECT_FALSE(lines.rts);  // keyed: the inverted line is cleared

  // Nothing comes to play: the output closes, unkeyed on the line too.
  ASSERT_GT(PlayUntilReleased(30), 0);
  EXPECT_FALSE(Keyed());
  EXPECT_TRUE(lines.rts);

  bool done = false;
  gateway->Shutdown([&] { done = true; });
  for (int i = 0; i < 8 && !capture.closeRequested; ++i) capture.Complete();
  if (capture.closeRequested) capture.DeliverClose();
  ASSERT_TRUE(test::RunUntil([&] { return done; }));
  EXPECT_TRUE(lines.closed);
  EXPECT_TRUE(lines.rts);
  EXPECT_TRUE(lines.keepOnClose);
}

class TransmitterReleaseTest : public test::ControllerFixture {
 protected:
  // CTS squelch with "Mute" off, as a squelch-keyed gateway runs.
  void StartSquelchKeyed() {
    const SettingValues rig = {{"TYPE", "2"}, {"SQLLINE", "1"}};
    MainSettings main = DefaultMainSettings();
    main.voxEnabled = false;
    lines.cts = true;
    Start(main, rig);
  }
  // The radio user keys up and releases; the squelch closes after its checks.
  void LocalTransmission() {
    lines.cts = false;
    rigHardware->CheckSquelchLine();
    ASSERT_TRUE(Status().sending);
    lines.cts = true;
    rigHardware->CheckSquelchLine();
    clock.Advance(500);
    gateway->Heartbeat();
    ASSERT_FALSE(Status().sending);
    FinishInputHandOver();
  }
};

TEST_F(TransmitterReleaseTest, ASquelchCloseWhileOfflineDoesNotKeyForGood) {
  StartSquelchKeyed();
  LocalTransmission();
  ASSERT_TRUE(Keyed());
  EXPECT_GT(PlayUntilReleased(200), 0);
  EXPECT_FALSE(Keyed());
  EXPECT_TRUE(lines.rts);  // the inverted line at its unkeyed level
  EXPECT_TRUE(capture.open);  // listening again
}

TEST_F(TransmitterReleaseTest, WithoutACourtesyRequestTheTransmitterIsReleasedAndTheSessionKept) {
  StartSquelchKeyed();
  ConnectOnline();
  LocalTransmission();
  EXPECT_EQ(Current().endTransmissions, 1);
  ASSERT_TRUE(Keyed());
  const int buffers = PlayUntilReleased(200);
  EXPECT_GT(buffers, 0);
  EXPECT_LE(buffers, 17);  // about 1.5 s of waiting and the device's buffers
  EXPECT_FALSE(Keyed());
  EXPECT_TRUE(Online());
  EXPECT_FALSE(Current().ended);

  // A courtesy request that comes later keys again as usual.
  Current().Deliver([](SessionEvents& e) { e.OnServerRequest(kCmdCourtesy); });
  FinishInputHandOver();
  EXPECT_TRUE(Keyed());
  EXPECT_GT(PlayUntilReleased(100), 0);
  EXPECT_FALSE(Keyed());
}

TEST_F(TransmitterReleaseTest, ALongRunOfRoomSilenceReleasesTheTransmitterAndKeepsTheSession) {
  Start();
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  FinishInputHandOver();
  ASSERT_TRUE(Keyed());
  // Silence messages at the pace they play, for 30 s.
  int releasedAt = -1;
  for (int i = 0; i < 250 && releasedAt < 0; ++i) {
    Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Silence()); });
    playback.Complete();
    if (playback.closeRequested) {
      playback.DeliverClose();
      releasedAt = i;
    }
  }
  EXPECT_GT(releasedAt, 128);
  EXPECT_LT(releasedAt, 140);
  EXPECT_FALSE(Keyed());
  EXPECT_TRUE(Online());
  EXPECT_FALSE(Current().ended);
  // Silence that goes on keys nothing; voice keys again.
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Silence()); });
  EXPECT_FALSE(playback.open);
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  FinishInputHandOver();
  EXPECT_TRUE(Keyed());
}

// The rig keying dialog's commands: the port is free while the operator
// edits, the state shows what the file holds, and the rig is built again
// once what the dialog sent is in the file.
TEST_F(ControllerTest, TheRigIsClosedAndBuiltAgainFromWhatTheDialogSent) {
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

TEST_F(ControllerTest, AnUnkeyThatFailsIsNotLoggedAsDoneAndIsTriedAgain) {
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

TEST_F(ControllerTest, ALocalTransmissionIsChannelActivityForTheIdleTimer) {
  MainSettings main = DefaultMainSettings();
  main.idleMessageTick = 10;
  main.announcements = {{"BEACON", 1, true}};
  Start(main);
  ConnectOnline();
  gateway->PushToTalk(true);
  // 30 s of sound going out to the room: no idle tick cuts into it.
  const std::vector<int16_t> loud(960, 8000);
  for (int i = 0; i < 250; ++i) {
    ASSERT_FALSE(capture.queue.empty()) << "capture stopped after " << i * 120 << " ms";
    capture.Complete(loud);
    Current().sound->DeleteAll();  // as the sender takes them
    clock.Advance(120);
    gateway->Heartbeat();
  }
  EXPECT_FALSE(ui.Saw("idle tick"));
  EXPECT_FALSE(playback.open);

  // Room silence that is not played is no activity: the tick comes.
  gateway->PushToTalk(false);
  FinishInputHandOver();
  ASSERT_GT(PlayUntilReleased(200), 0);
  for (int i = 0; i < 100; ++i) {
    Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Silence()); });
    clock.Advance(120);
    gateway->Heartbeat();
  }
  EXPECT_TRUE(ui.Saw("idle tick 1"));

  // A room change starts the idle count again.
  clock.Advance(9000);
  gateway->SelectRoom("OTHER");
  clock.Advance(2000);
  ui.events.clear();
  gateway->Heartbeat();
  EXPECT_FALSE(ui.Saw("idle tick"));
}

TEST_F(ControllerTest, EmptyOrHugeMorseTextsKeyNothingOrStayBounded) {
  MainSettings main = DefaultMainSettings();
  main.idText = " ";  // (an empty one sends the gateway's callsign)
  main.courtesyText = "   ";
  Start(main);
  ConnectOnline();
  for (uint8_t request : {kCmdSendId, kCmdCourtesy}) {
    Current().Deliver([request](SessionEvents& e) { e.OnServerRequest(request); });
    FinishInputHandOver();
    EXPECT_FALSE(playback.open) << int(request);
    EXPECT_FALSE(Keyed()) << int(request);
  }
  gateway->PlaySlot({"", 0, true});  // every fixed slot is empty by default
  gateway->PlaySlot({"", 0, false});
  FinishInputHandOver();
  EXPECT_FALSE(Keyed());
  EXPECT_TRUE(ui.messages.empty());

  // 200,000 characters of identification: sent in part, with a log line.
  main.idText = std::string(200000, 'E');
  Restart(main);
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnServerRequest(kCmdSendId); });
  EXPECT_TRUE(ui.Saw("Morse text of 200000 characters: only the first 300 are sent"));
  FinishInputHandOver();
  // On the air for as long as 300 characters take, and then released.
  Morse morse;
  morse.Setup(main.morseFrequency, main.morseWpm, main.morseVolume);
  const auto expected = static_cast<int>(morse.MakeMorse(std::string(300, 'E'))->samples.size() / 960);
  const int buffers = PlayUntilReleased(10 * expected);
  EXPECT_GE(buffers, expected);
  EXPECT_LE(buffers, expected + 6);
}

TEST_F(ControllerTest, ARefusedCommandLineRoomNeverReplacesTheStoredOne) {
  MainSettings main = DefaultMainSettings();
  Start(main, {}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDNCHEN");
  gateway->WatchdogTick();  // joins at once: refused as too long, in the log rather than a message box
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ui.Saw("not connecting: ROOM is longer than 10 characters as given on the command line or through "
                     "automation (at most 10 characters)"));
  EXPECT_TRUE(sessions.empty());
  bool done = false;
  gateway->Shutdown([&] { done = true; });
  ASSERT_TRUE(test::RunUntil([&] {
    if (capture.closeRequested) capture.DeliverClose();
    else if (!capture.queue.empty()) capture.Complete();
    return done;
  }));
  MainSettings stored = DefaultMainSettings();
  (void)store->LoadMainSettings(stored);
  EXPECT_EQ(stored.room, "TEST");
}

struct TestCommandCase {
  const char* line;
  bool isTest;
  const char* room;
  const char* callsign;
};

TEST_F(ControllerTest, ASettingThatDoesNotReadIsLogged) {
  std::ofstream(temp.File("olvek.ini")) << "[TX_CTRL]\nTxTimeout=400 ; s\n";
  SettingsStore handEdited(temp.File("olvek.ini"));
  GatewayController::Options options;
  options.clock = &clock;
  GatewayController controller(handEdited, ui, capture, playback, options);
  ui.Watch(controller.State());
  EXPECT_NE(std::find(ui.events.begin(), ui.events.end(),
                      "settings: TxTimeout=400 ; s in [TX_CTRL] of " + temp.File("olvek.ini") +
                          " is not a number (allowed: a whole number, 0 or more); using 400"),
            ui.events.end());
  ui.Unwatch();
}

TEST(TestCommandTest, TwoWordsAfterTheHash) {
  const TestCommandCase cases[] = {
      {"#R1 QB2CD-L", true, "R1", "QB2CD-L"},  {"#R1  QB2CD-L", true, "R1", "QB2CD-L"},
      {"# R1 QB2CD-L", true, "R1", "QB2CD-L"}, {"#R1\tQB2CD-L extra", true, "R1", "QB2CD-L"},
      {"#R1", true, "R1", ""},                 {"#", true, "", ""},
      {"R1", false, "", ""},                   {"", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseTestCommand(c.line);
    ASSERT_EQ(parsed.has_value(), c.isTest) << c.line;
    if (!parsed) continue;
    EXPECT_EQ(parsed->room, c.room) << c.line;
    EXPECT_EQ(parsed->callsign, c.callsign) << c.line;
  }
}

TEST(TestCommandTest, ActionsByRoll) {
  using A = TestAction;
  EXPECT_EQ(ChooseTestAction(9, false, false), A::Connect);
  EXPECT_EQ(ChooseTestAction(4, true, false), A::ToggleCarrier);
  EXPECT_EQ(ChooseTestAction(4, false, true), A::ToggleCarrier);
  EXPECT_EQ(ChooseTestAction(3, true, false), A::ChangeRoom);
  EXPECT_EQ(ChooseTestAction(2, false, true), A::None);
  EXPECT_EQ(ChooseTestAction(1, true, false), A::Disconnect);
  EXPECT_EQ(ChooseTestAction(0, false, false), A::Connect);
  EXPECT_EQ(ChooseTestAction(0, false, true), A::None);
}

TEST_F(ControllerTest, TheInputSliderFollowsTheKeyingMethodAndTheHarkelLevelIsStoredSoon) {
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

TEST_F(ControllerTest, LineInIsStoredSoonAndTakesEffectAtTheNextStart) {
  Start();
  gateway->SetLineIn(true);
  EXPECT_EQ(ui.messages.back(), "Changes to the Line In Option will take effect next time the program is started");
  EXPECT_TRUE(test::RunUntil([&] {
    MainSettings stored = DefaultMainSettings();
    (void)store->LoadMainSettings(stored);
    return stored.lineIn == 1;
  }));
}

// A field takes effect as it is typed: a value that fails its check is
// published as that field's error and changes nothing, the other fields
// count at once, and Connect and Apply refuse with the field's message.
TEST_F(ControllerTest, AFieldThatFailsItsCheckIsShownAsSuchAndChangesNothing) {
  Start();
  const MainSettings before = Status().settings;
  ControlValues controls = Status().controls;
  controls.morseWpm = "100";
  controls.reconnect = true;
  controls.morseFrequency = "700";
  gateway->SetControls(controls);
  EXPECT_EQ(Status().fieldErrors,
            (std::vector<FieldError>{{"WPM", "Please enter an integer between 0 and 99.", &ControlValues::morseWpm}}));
  EXPECT_EQ(Status().settings.morseWpm, before.morseWpm);
  EXPECT_EQ(Status().controls.morseWpm, "100");  // shown as typed
  EXPECT_EQ(Status().settings.reconnect, 1);
  EXPECT_EQ(Status().settings.morseFrequency, 700);

  gateway->Apply();
  EXPECT_EQ(ui.messages.back(), "Please enter an integer between 0 and 99.");
  const olvek::Status refused = gateway->Connect();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Reason(), "Please enter an integer between 0 and 99.");
  EXPECT_TRUE(sessions.empty());

  controls.morseWpm = "25";
  gateway->SetControls(controls);
  EXPECT_TRUE(Status().fieldErrors.empty());
  EXPECT_EQ(Status().settings.morseWpm, 25);
}

TEST_F(ControllerTest, TheServersTextClearsTheAutoReconnectBox) {
  MainSettings main = DefaultMainSettings();
  main.reconnect = 1;
  Start(main);
  EXPECT_TRUE(Status().controls.reconnect);
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnServerText("Server going down"); });
  EXPECT_FALSE(Status().controls.reconnect);
  // Taken again (a Send, the next connect), the box does not bring it back.
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  EXPECT_EQ(Status().settings.reconnect, 0);
}

TEST_F(ControllerTest, ARigClosedWithItsSquelchOpenEndsWhatItSent) {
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


TEST_F(ControllerTest, TheEditorsListsReplaceTheSettingsAndTheAnnouncementsAreWrittenSoon) {
  Start();
  std::vector<PresetServer> presets = {{"", 10024, "ROOM1", "one.example", "One"}};
  gateway->SetPresets(presets);
  EXPECT_EQ(Status().settings.presets, presets);

  AnnouncementSettings announcements;
  announcements.idleMessageTick = 30;
  announcements.timed = {{"QA1BC-L", 2, true}};
  announcements.fixedSlots[1] = {"BYE", -1, true};
  gateway->SetAnnouncements(announcements);
  MainSettings stored = DefaultMainSettings();
  ASSERT_TRUE(test::RunUntil([&] {
    (void)store->LoadMainSettings(stored);
    return stored.idleMessageTick == 30;
  }));
  EXPECT_EQ(stored.announcements, announcements.timed);
  EXPECT_EQ(stored.fixedSlots[1].file, "BYE");
  EXPECT_EQ(Status().settings.idleMessageTick, 30);
}

TEST_F(ControllerTest, AdministrationNeedsTheLinkAndThePasswordAndEndsWithTheSession) {
  MainSettings main = DefaultMainSettings();
  main.adminPassword = "s3cret";
  Start(main);
  gateway->Administer();  // offline: nothing to send it on
  ConnectOnline();
  gateway->Administer();
  RestrictedUserInfo record;
  record.callsign = "QB2CD-L";
  record.restriction = kMuted;
  gateway->RemoveRestriction(record);
  EXPECT_EQ(Current().admin, (std::vector<std::string>{"14 s3cret", "17", "19 QB2CD-L 0"}));
  EXPECT_FALSE(ui.Saw("s3cret"));  // the password is never logged

  RestrictedUserInfo listed;
  listed.callsign = "QC3EF-L";
  Current().Deliver([&](SessionEvents& e) { e.OnRestrictions({listed}); });
  ASSERT_EQ(Status().restrictions.size(), 1u);
  gateway->Disconnect();
  EXPECT_TRUE(Status().restrictions.empty());
}

TEST_F(ControllerTest, WithoutAnAdministratorPasswordNothingIsAsked) {
  Start();
  ConnectOnline();
  gateway->Administer();
  EXPECT_TRUE(Current().admin.empty());
}

TEST_F(ControllerTest, APresetIsConnectedToOfflineAndMovedToOnline) {
  MainSettings main = DefaultMainSettings();
  main.presets = {PresetServer{"", 10024, "ONE", "127.0.0.1", "here"},
                  PresetServer{"", 10024, "TWO", "127.0.0.1", "here too"},
                  PresetServer{"", 4000, "THREE", "127.0.0.2", "elsewhere"}};
  Start(main);
  EXPECT_TRUE(test::Succeeded(gateway->UsePreset(0)));
  ASSERT_EQ(sessions.size(), 1u);
  Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
  ASSERT_TRUE(Online());
  EXPECT_EQ(Status().controls.room, "ONE");

  EXPECT_TRUE(test::Succeeded(gateway->UsePreset(1)));  // the same server: the room changes on the same session
  EXPECT_EQ(sessions.size(), 1u);
  EXPECT_EQ(Current().joins.back(), "TWO");

  EXPECT_TRUE(test::Succeeded(gateway->UsePreset(2)));  // another server: a session there
  EXPECT_EQ(sessions.size(), 2u);
  EXPECT_EQ(Status().controls.host, "127.0.0.2");
  EXPECT_FALSE(gateway->UsePreset(9));  // no such preset
  EXPECT_EQ(sessions.size(), 2u);
}

// The sound card goes away while the room talks: the transmitter is
// released, the session stays, room audio arriving meanwhile is dropped
// (none of it keys later), and the heartbeat reopens the card every 2 s,
// saying so once, until capture runs again.
TEST_F(ControllerTest, ALostSoundCardIsReopenedWithoutKeyingOnStaleAudio) {
  Start();
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  FinishInputHandOver();
  ASSERT_TRUE(Keyed());
  const size_t messages = ui.messages.size();

  playback.Lose("No such device");
  EXPECT_FALSE(Keyed());
  EXPECT_TRUE(ui.Saw("sound device lost: hw:9: No such device"));
  ASSERT_EQ(Status().lostDevices.size(), 1u);
  EXPECT_EQ(Status().lostDevices[0].kind, "sound device");

  capture.failOpen = true;
  for (int i = 0; i < 200; ++i) {
    Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
    if (i % 20 == 0) {
      clock.Advance(1000);
      gateway->Heartbeat();
    }
  }
  EXPECT_FALSE(playback.open);
  EXPECT_FALSE(Keyed());
  EXPECT_EQ(Current().sound->Count(), 0u);
  EXPECT_EQ(std::count_if(ui.events.begin(), ui.events.end(),
                          [](const std::string& e) { return e.find("reopening failed") != std::string::npos; }),
            1);
  EXPECT_EQ(ui.messages.size(), messages);
  EXPECT_EQ(Current().ended, false);

  capture.failOpen = false;
  clock.Advance(AudioEngine::kRetryIntervalMs);
  gateway->Heartbeat();
  EXPECT_TRUE(ui.Saw("sound device back"));
  EXPECT_TRUE(Status().lostDevices.empty());
  EXPECT_TRUE(capture.open);
  // Capture runs on; nothing of the absence is left to play.
  for (int i = 0; i < 10; ++i) capture.Complete();
  EXPECT_FALSE(playback.open);
  EXPECT_FALSE(Keyed());
  // New room audio keys as usual.
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  FinishInputHandOver();
  EXPECT_TRUE(Keyed());
}

// No card at start: the operator is told once, the gateway runs on and
// finds the card when it appears.
TEST_F(ControllerTest, ASoundCardMissingAtStartIsFoundLater) {
  capture.failOpen = true;
  playback.failOpen = true;
  Start();
  EXPECT_EQ(ui.messages.size(), 1u);
  ASSERT_EQ(Status().lostDevices.size(), 1u);
  for (int i = 0; i < 5; ++i) {
    clock.Advance(AudioEngine::kRetryIntervalMs);
    gateway->Heartbeat();
  }
  EXPECT_EQ(ui.messages.size(), 1u);
  capture.failOpen = false;
  playback.failOpen = false;
  clock.Advance(AudioEngine::kRetryIntervalMs);
  gateway->Heartbeat();
  EXPECT_TRUE(capture.open);
  EXPECT_TRUE(Status().lostDevices.empty());
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  FinishInputHandOver();
  EXPECT_TRUE(Keyed());
}

}  // namespace
}  // namespace olvek

// The radio's side through the controller, with a fake session, a manual
// sound card and a clock the test moves: what keys the transmitter and
// what releases it, the talker rule, push-to-talk, the keying tone, the
// transmit time-out, squelch lines, channel activity and lost sound cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

class RadioTest : public test::ControllerFixture {};

TEST_F(RadioTest, OnlyVoiceKeysTheTransmitter) {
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

TEST_F(RadioTest, AnOutputThatFailsToOpenLeavesTheTransmitterUnkeyed) {
  Start();
  ConnectOnline();
  playback.failOpen = true;
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  FinishInputHandOver();
  EXPECT_FALSE(Keyed());
  EXPECT_FALSE(ui.Saw("transmitter keyed"));
}

TEST_F(RadioTest, TheTalkerRuleDecidesWhatCapturedAudioGoesOut) {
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
TEST_F(RadioTest, PushToTalkWaitsForASecondWithoutSoundPlayed) {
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
TEST_F(RadioTest, TheToneMethodsToneIsMixedInWhileKeyed) {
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

TEST_F(RadioTest, AFloodIsBoundedAndTheRadioUnkeysWhenTheSessionEnds) {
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

TEST_F(RadioTest, TransmitTimeOutCutsRoomAudioOffAndResumes) {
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

TEST_F(RadioTest, NoTimeOutWithoutARestartTime) {
  Start(DefaultMainSettings(), {{"TxTimeout", "1"}, {"TxRestart", "0"}});
  ConnectOnline();
  for (int i = 0; i < 100; ++i) {
    clock.Advance(120);
    Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  }
  EXPECT_FALSE(ui.Saw("time-out"));
}

TEST_F(RadioTest, ASquelchLineDecidesWhatGoesOutAndTheKeyingLineFollowsTheOutput) {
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

TEST_F(RadioTest, ALocalTransmissionIsChannelActivityForTheIdleTimer) {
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

TEST_F(RadioTest, EmptyOrHugeMorseTextsKeyNothingOrStayBounded) {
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

// The sound card goes away while the room talks: the transmitter is
// released, the session stays, room audio arriving meanwhile is dropped
// (none of it keys later), and the heartbeat reopens the card every 2 s,
// saying so once, until capture runs again.
TEST_F(RadioTest, ALostSoundCardIsReopenedWithoutKeyingOnStaleAudio) {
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
TEST_F(RadioTest, ASoundCardMissingAtStartIsFoundLater) {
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

// Safe on the air, at the gateway's level with a clock the test moves: one
// cap on a key-down whatever keys, one squelch timing whatever senses, and
// a disabled transmitter that nothing keys, across a restart too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "core/FdOwner.h"
#include "gateway/Announcements.h"
#include "protocol/Msg.h"
#include "support/ControllerFixture.h"
#include "support/EventLoop.h"
#include "support/ModemPty.h"
#include "support/Rigctld.h"

namespace olvek {
namespace {

using test::LoudVoice;
using test::Voice;

// Morse of well over half a minute at the default speed.
const std::string kLongMorse(30, '0');


class TransmitPathTest : public test::ControllerFixture {
 protected:
  // The slots and texts every source of the tables plays.
  static MainSettings LongSounds() {
    MainSettings main = DefaultMainSettings();
    main.idText = kLongMorse;
    main.courtesyText = kLongMorse;
    main.dtmfCommands = 1;
    main.fixedSlots[kSlotDisconnect] = {kLongMorse, -1, true};
    return main;
  }
  void Digits(const std::string& digits) {
    for (char d : digits) gateway->OnDtmfDigit(d);
  }
  void ServerAsks(uint8_t command) {
    Current().Deliver([command](SessionEvents& e) { e.OnServerRequest(command); });
  }
  size_t Count(const std::string& part) const {
    return static_cast<size_t>(std::count_if(ui.events.begin(), ui.events.end(), [&](const std::string& e) {
      return e.find(part) != std::string::npos;
    }));
  }

  struct Run {
    int releasedAt = -1;  // ms from the start of the run
    bool keyedAgain = false;
  };
  // `ms` of playing, buffer by buffer, with a heartbeat every other buffer;
  // `each` runs before every buffer.
  Run PlayFor(int ms, const std::function<void()>& each = {}) {
    Run run;
    for (int t = 120; t <= ms; t += 120) {
      clock.Advance(120);
      if (each) each();
      if (!playback.queue.empty()) playback.Complete();
      if (playback.closeRequested) playback.DeliverClose();
      if ((t / 120) % 2 == 0) gateway->Heartbeat();
      if (run.releasedAt < 0 && !Keyed()) run.releasedAt = t;
      if (run.releasedAt >= 0 && Keyed()) run.keyedAgain = true;
    }
    return run;
  }
};

// Whatever keys the transmitter, the transmit time-out releases it after
// TxTimeout seconds of one key-down, says what held it, and what held it
// does not come back: its sound is dropped, not kept for later.
TEST_F(TransmitPathTest, EverySourceOfKeyingIsCappedByTheTransmitTimeOut) {
  const struct {
    const char* source;  // as the log names it
    int timeoutS;
    SettingValues rig;  // keying method
    std::function<void()> start;
    bool roomAudioGoesOn = false;
  } cases[] = {
      {"room audio", 5, {}, [] {}, true},
      {"an announcement", 5, {}, [this] { gateway->PlaySlot({kLongMorse, 0, true}); }},
      {"the identification", 5, {}, [this] { ServerAsks(kCmdSendId); }},
      {"a courtesy tone", 5, {}, [this] { ServerAsks(kCmdCourtesy); }},
      {"a DTMF answer", 5, {},
       [this] {
         Digits("#21");  // disconnect, answered a second later
         clock.Advance(1001);
         gateway->Heartbeat();
       }},
      // The wait for the room's answer after the operator's transmission
      // is shorter than any time-out but one second.
      {"push-to-talk", 1, {},
       [this] {
         gateway->PushToTalk(true);
         gateway->PushToTalk(false);
       }},
      // The keying tone is in everything played while keyed: it ends with
      // the key-down.
      {"an announcement", 5, {{"TYPE", "0"}, {"LEVEL", "3000"}},
       [this] { gateway->PlaySlot({kLongMorse, 0, true}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.rig.empty() ? "" : " with the keying tone"));
    SettingValues txCtrl = {{"TxTimeout", std::to_string(c.timeoutS)}, {"TxRestart", "60"}};
    txCtrl.insert(txCtrl.end(), c.rig.begin(), c.rig.end());
    Restart(LongSounds(), txCtrl);
    ConnectOnline();
    const auto roomAudio = [&] {
      if (c.roomAudioGoesOn) Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(LoudVoice()); });
    };
    roomAudio();
    c.start();
    FinishInputHandOver();
    ASSERT_TRUE(Keyed());

    const Run run = PlayFor(30000, roomAudio);
    const int limitMs = c.timeoutS * 1000;
    // Struck at the first heartbeat past the limit; released once the
    // device has played what it holds.
    EXPECT_GT(run.releasedAt, limitMs);
    EXPECT_LE(run.releasedAt, limitMs + 240 + 5 * 120);
    EXPECT_EQ(Count("transmit time-out: " + std::string(c.source) + " held the transmitter for " +
                    std::to_string(c.timeoutS) + " s; released"),
              1u)
        << ::testing::PrintToString(ui.events);
    EXPECT_FALSE(run.keyedAgain);
    if (!c.rig.empty()) {
      // Nothing went out after the release, the tone included.
      const size_t after = playback.played.size();
      PlayFor(1200);
      EXPECT_EQ(playback.played.size(), after);
    }

    // Past the restart time the transmitter may be keyed again, but what
    // held it is gone.
    const Run later = PlayFor(40000);
    EXPECT_TRUE(ui.Saw("transmit time-out over"));
    EXPECT_FALSE(later.keyedAgain || Keyed());
  }
}

// With TxTimeout and TxRestart of a few seconds, an identification asked
// for while the transmitter rests after a time-out stays off the air, and
// the log says so once.
TEST_F(TransmitPathTest, NothingKeysWhileTheTimeOutHoldsAndRoomAudioResumesAfterIt) {
  Start(LongSounds(), {{"TxTimeout", "2"}, {"TxRestart", "5"}});
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(LoudVoice()); });
  FinishInputHandOver();
  ASSERT_TRUE(Keyed());
  const Run run = PlayFor(3000, [this] { Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(LoudVoice()); }); });
  ASSERT_GT(run.releasedAt, 0);
  ServerAsks(kCmdSendId);
  ServerAsks(kCmdSendId);
  FinishInputHandOver();
  EXPECT_FALSE(Keyed());
  EXPECT_EQ(Count("the identification stays off the air"), 1u);
  PlayFor(5000);
  ASSERT_TRUE(ui.Saw("transmit time-out over"));
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(LoudVoice()); });
  FinishInputHandOver();
  EXPECT_TRUE(Keyed());
}

// A pseudo-terminal as a CM108's HID node: what the test writes to its
// master arrives as the chip's input reports.
struct HidPty {
  HidPty() {
    termios raw{};
    ::cfmakeraw(&raw);
    int m = -1, s = -1;
    char name[256] = {};
    if (::openpty(&m, &s, name, &raw, nullptr) != 0) return;
    master = FdOwner(m);
    slave = FdOwner(s);  // held open, so that the node never hangs up
    path = name;
  }
  void Report(uint8_t bits) { (void)!::write(master.Get(), &bits, 1); }
  FdOwner master, slave;
  std::string path;
};

// Every squelch source goes through the one stage: it opens at once, a
// drop shorter than half a second is no close, and after SquelchTimeout
// (180 s by default) open without a break, what goes to the room stops
// with an End TX, once, until the squelch has closed and opened again.
TEST_F(TransmitPathTest, EverySquelchSourceHasTheSameTimingAndTimeOut) {
  HidPty hid;
  ASSERT_FALSE(hid.path.empty());
  // The rig's DCD as rigctld reads it from CTS of a pty, through the shim.
  test::ModemPty dcdLine(temp.Path());
  std::optional<test::Rigctld> rigctld;
  if (test::HaveRigctld()) {
    rigctld.emplace(std::vector<std::string>{"-D", "SERIAL_CTS", "-d", dcdLine.SlavePath()},
                    dcdLine.ChildEnvironment());
    ASSERT_TRUE(rigctld->PttBecomes(0));
  }
  const auto waitForSource = [this](bool open) {
    ASSERT_TRUE(test::RunUntil([&] { return !squelchSeen.empty() && squelchSeen.back() == open; }));
  };
  const auto loud = [](bool open) { return std::vector<int16_t>(960, open ? 9000 : 0); };
  const struct {
    const char* name;
    SettingValues txCtrl;
    bool line;  // a squelch line starts and ends sending; VOX decides packet by packet
    std::function<void(bool open)> see;
  } cases[] = {
      {"CTS",
       {{"TYPE", "2"}, {"SQLLINE", "1"}},
       true,
       [this](bool open) {
         lines.cts = !open;
         rigHardware->CheckSquelchLine();
       }},
      {"DSR",
       {{"TYPE", "2"}, {"SQLLINE", "2"}},
       true,
       [this](bool open) {
         lines.dsr = !open;
         rigHardware->CheckSquelchLine();
       }},
      {"Harkel board",
       {{"TYPE", "4"}, {"SQLLINE", "0"}, {"HRKSQLLEVEL", "6"}},
       true,
       [&](bool open) {
         lines.answer = open ? 8 : 9;  // levels 7 and 6
         waitForSource(open);
       }},
      {"CM108 COS",
       {{"TYPE", "5"}, {"SQLLINE", "3"}, {"HIDDEVICE", hid.path}, {"HIDCOSBIT", "1"}},
       true,
       [&](bool open) {
         hid.Report(open ? 0x02 : 0x00);
         waitForSource(open);
       }},
      {"CAT DCD",
       {{"TYPE", "7"},
        {"SQLLINE", "5"},
        {"CATMODEL", "2"},
        {"CATDEVICE", "127.0.0.1:" + std::to_string(rigctld ? rigctld->Port() : 0)}},
       true,
       [&](bool open) {
         dcdLine.SetInput(TIOCM_CTS, open);
         waitForSource(open);
       }},
      {"VOX", {{"TYPE", "3"}, {"SQLLINE", "0"}}, false, [&](bool open) { capture.Complete(loud(open)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == std::string("CAT DCD") && !rigctld) {
      ADD_FAILURE() << "rigctld is not installed (scripts/setup installs it)";
      continue;
    }
    lines.cts = lines.dsr = true;
    lines.answer = 9;  // what the Harkel board hears: level 6, closed
    squelchSeen.clear();
    MainSettings main = DefaultMainSettings();
    main.voxEnabled = !c.line;  // with a line the box reads "Mute": off
    Restart(main, c.txCtrl);
    ConnectOnline();

    c.see(true);
    EXPECT_TRUE(Status().squelchOpen);
    EXPECT_EQ(Status().sending, c.line);
    c.see(false);
    clock.Advance(400);
    gateway->Heartbeat();
    c.see(true);
    EXPECT_TRUE(Status().squelchOpen);
    EXPECT_EQ(Count("squelch closed"), 0u);

    // Open for the time-out without a break.
    const int endsBefore = Current().endTransmissions;
    for (int s = 0; s < 180; ++s) {
      clock.Advance(1000);
      gateway->Heartbeat();
    }
    EXPECT_EQ(Count("squelch open too long"), 1u);
    EXPECT_TRUE(Status().squelchOpenTooLong);
    EXPECT_FALSE(Status().sending);
    EXPECT_EQ(Current().endTransmissions, endsBefore + 1);
    // What the receiver hears goes nowhere, and a short drop changes nothing.
    const size_t queued = Current().sound->Count();
    capture.Complete(loud(true));
    c.see(false);
    clock.Advance(400);
    gateway->Heartbeat();
    c.see(true);
    for (int s = 0; s < 60; ++s) {
      clock.Advance(1000);
      gateway->Heartbeat();
    }
    capture.Complete(loud(true));
    EXPECT_EQ(Current().sound->Count(), queued);
    EXPECT_EQ(Count("squelch open too long"), 1u);
    EXPECT_TRUE(Status().squelchOpenTooLong);

    // Closed for half a second, it is armed again, with no second End TX.
    c.see(false);
    clock.Advance(500);
    gateway->Heartbeat();
    EXPECT_FALSE(Status().squelchOpen);
    EXPECT_FALSE(Status().squelchOpenTooLong);
    EXPECT_EQ(Current().endTransmissions, endsBefore + 1);
    c.see(true);
    EXPECT_TRUE(Status().squelchOpen);
    EXPECT_EQ(Status().sending, c.line);
    capture.Complete(loud(true));
    EXPECT_GT(Current().sound->Count(), queued);
  }
}

// A squelch time-out that is not a number of seconds is the default, and
// 0 turns it off.
TEST_F(TransmitPathTest, TheSquelchTimeOutIsReadFromTheFile) {
  const struct {
    const char* value;
    int tooLongAfterS;  // 0: never
  } cases[] = {{"-5", 180}, {"0", 0}, {"30", 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Restart(DefaultMainSettings(), {{"SquelchTimeout", c.value}});
    if (c.tooLongAfterS == 180) {
      EXPECT_TRUE(ui.Saw("settings: SquelchTimeout=-5 in [TX_CTRL] of "));
      EXPECT_TRUE(ui.Saw(" is below 0 (allowed: "));
      EXPECT_TRUE(ui.Saw("; using 180"));
    }
    ConnectOnline();
    capture.Complete(std::vector<int16_t>(960, 9000));  // VOX hears a carrier
    ASSERT_TRUE(Status().squelchOpen);
    for (int s = 1; s <= 600 && !Status().squelchOpenTooLong; ++s) {
      clock.Advance(1000);
      gateway->Heartbeat();
      if (Status().squelchOpenTooLong) {
        EXPECT_EQ(s, c.tooLongAfterS);
      }
    }
    EXPECT_EQ(Status().squelchOpenTooLong, c.tooLongAfterS != 0);
  }
}

// Disabled, the transmitter is keyed by nothing, and the switch is kept in
// the settings file: every case below starts a new gateway, which finds it
// there and says so.
TEST_F(TransmitPathTest, ADisabledTransmitterIsKeyedByNothingAcrossRestarts) {
  Start(LongSounds());
  gateway->SetTransmitterDisabled(true);
  const struct {
    const char* source;
    SettingValues rig;
    std::function<void()> start;
  } cases[] = {
      {"room audio", {}, [this] { Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); }); }},
      {"identification", {}, [this] { ServerAsks(kCmdSendId); }},
      {"identification test", {}, [this] { gateway->Apply(); }},
      {"announcement", {}, [this] { gateway->PlaySlot({kLongMorse, 0, true}); }},
      {"courtesy tone", {}, [this] { ServerAsks(kCmdCourtesy); }},
      {"DTMF answer", {},
       [this] {
         Digits("#21");
         clock.Advance(1001);
         gateway->Heartbeat();
       }},
      {"push-to-talk", {},
       [this] {
         gateway->PushToTalk(true);
         gateway->PushToTalk(false);
       }},
      {"keying tone", {{"TYPE", "0"}}, [this] { ServerAsks(kCmdSendId); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Restart(LongSounds(), c.rig);
    EXPECT_TRUE(Status().transmitterDisabled);
    EXPECT_TRUE(ui.Saw("transmitter disabled (TxDisabled in " + store->Path() + ")"));
    ConnectOnline();
    c.start();
    FinishInputHandOver();
    PlayFor(2400);
    EXPECT_FALSE(Keyed());
    EXPECT_EQ(playback.opens, 0);
    EXPECT_FALSE(ui.Saw("transmitter keyed"));
  }

  // Enabled again, it stays so after a restart, and keys.
  gateway->SetTransmitterDisabled(false);
  Restart(LongSounds());
  EXPECT_FALSE(Status().transmitterDisabled);
  EXPECT_FALSE(ui.Saw("transmitter disabled"));
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  FinishInputHandOver();
  EXPECT_TRUE(Keyed());
}

// What plays when the switch is thrown stops at once, the sound being
// mixed in included.
TEST_F(TransmitPathTest, DisablingStopsWhatPlays) {
  Start(LongSounds());
  ConnectOnline();
  gateway->PlaySlot({kLongMorse, 0, true});
  FinishInputHandOver();
  ASSERT_TRUE(Keyed());
  PlayFor(1200);  // the Morse is being mixed in
  gateway->SetTransmitterDisabled(true);
  const Run run = PlayFor(1200);
  EXPECT_GT(run.releasedAt, 0);
  EXPECT_LE(run.releasedAt, 5 * 120);
  EXPECT_FALSE(run.keyedAgain);
}

}  // namespace
}  // namespace olvek

// DTMF commands, idle ticks and announcements, with a fake session and a
// clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "gateway/Announcements.h"
#include "gateway/DtmfCommands.h"
#include "protocol/Msg.h"
#include "support/ControllerFixture.h"
#include "support/EventLoop.h"

namespace olvek {
namespace {

PresetServer Preset(const char* name, const char* server, int port, const char* room) {
  PresetServer preset;
  preset.name = name;
  preset.server = server;
  preset.port = port;
  preset.room = room;
  return preset;
}

class RepeaterTest : public test::ControllerFixture {
 protected:
  MainSettings Settings() {
    MainSettings main = DefaultMainSettings();
    main.dtmfCommands = 1;
    main.presets = {Preset("First", "127.0.0.1", 10024, "R0"), Preset("Second", "127.0.0.1", 10024, "R1"),
                    Preset("Third", "127.0.0.1", 10024, "R2"), Preset("Fourth", "127.0.0.2", 4000, "R3")};
    for (size_t i = 0; i < main.fixedSlots.size(); ++i) main.fixedSlots[i] = {"SLOT" + std::to_string(i), 0, true};
    return main;
  }
  void Digits(const std::string& digits) {
    for (char d : digits) gateway->OnDtmfDigit(d);
  }
  // A second later: the announcement step.
  void AfterASecond() {
    clock.Advance(1001);
    gateway->Heartbeat();
  }
  size_t Announced() const {
    return static_cast<size_t>(std::count_if(ui.events.begin(), ui.events.end(), [](const std::string& e) {
      return e.rfind("announcing", 0) == 0;
    }));
  }
};

TEST_F(RepeaterTest, AConnectIsAnnouncedOnlyOnceItsOutcomeIsKnown) {
  // The connection comes up after the announcement step: Connect is heard then.
  Start(Settings());
  Digits("#12");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(Status().settings.room, "R0");
  EXPECT_EQ(ui.status.dtmfDigits, "#12");
  AfterASecond();
  EXPECT_EQ(ui.status.dtmfDigits, "");
  EXPECT_FALSE(ui.Saw("announcing"));  // not before it is known
  EXPECT_EQ(Announced(), 0u);
  Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
  EXPECT_TRUE(ui.Saw("announcing \"SLOT13\""));  // the Connect slot
  EXPECT_FALSE(ui.Saw("announcing \"SLOT2\""));

  // It fails: the Disable slot, and never Connect.
  Restart(Settings());
  Digits("#12");
  AfterASecond();
  Current().Deliver([](SessionEvents& e) { e.OnConnectFailed("refused"); });
  ui.Answer(false);
  EXPECT_TRUE(ui.Saw("announcing \"SLOT2\""));
  EXPECT_FALSE(ui.Saw("announcing \"SLOT13\""));

  // It comes up within the second: announced at the step, as usual, once.
  Restart(Settings());
  Digits("#12");
  Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
  EXPECT_FALSE(ui.Saw("announcing"));
  AfterASecond();
  EXPECT_TRUE(ui.Saw("announcing \"SLOT13\""));
  EXPECT_EQ(Announced(), 1u);
}

TEST_F(RepeaterTest, CommandsAsATable) {
  struct Case {
    const char* name;
    bool online;
    const char* digits;
    int dtmfOn;
    const char* connectCode;
    const char* disconnectCode;
    const char* announced;   // the slot heard a second later, or ""
    bool disconnected;
  };
  const Case cases[] = {
      {"Disconnect", true, "#21", 1, "", "", "SLOT1", true},
      {"PresetOnline", true, "*2", 1, "", "", "SLOT4", false},
      {"PresetZero", true, "*0", 1, "", "", "SLOT12", false},
      {"PresetOffline", false, "*2", 1, "", "", "", false},
      {"NoSuchPreset", true, "*7", 1, "", "", "", false},
      {"EqualCodes", true, "#55", 1, "55", "55", "SLOT1", true},
      {"DtmfOff", true, "#21", 0, "", "", "", false},
      {"Nonsense", true, "9#21", 1, "", "", "", false},
  };
  for (const auto& c : cases) {
    MainSettings main = Settings();
    main.dtmfCommands = c.dtmfOn;
    main.connectCode = c.connectCode;
    main.disconnectCode = c.disconnectCode;
    Restart(main);
    if (c.online) ConnectOnline();
    const size_t sessionsBefore = sessions.size();
    Digits(c.digits);
    const bool ended = !sessions.empty() && sessions[sessionsBefore - (sessionsBefore > 0)]->ended;
    EXPECT_EQ(c.disconnected,
              ended && sessions[sessionsBefore - (sessionsBefore > 0)]->Finished() &&
                  sessions[sessionsBefore - (sessionsBefore > 0)]->bye)
        << c.name;
    ui.events.clear();
    AfterASecond();
    if (*c.announced)
      EXPECT_TRUE(ui.Saw(std::string("announcing \"") + c.announced + "\"")) << c.name;
    else
      EXPECT_FALSE(ui.Saw("announcing")) << c.name;
    EXPECT_EQ(ui.status.dtmfDigits, "") << c.name;
  }
}

TEST_F(RepeaterTest, APresetOnTheSameServerJoinsItsRoomAndAnotherServerReconnects) {
  Start(Settings());
  ConnectOnline();
  Digits("*1");
  EXPECT_EQ(Current().joins, std::vector<std::string>{"R1"});
  AfterASecond();
  Digits("*3");  // another server and port
  ASSERT_TRUE(sessions[0]->Finished());
  EXPECT_TRUE(sessions[0]->bye);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(Status().settings.host, "127.0.0.2");
  EXPECT_EQ(Status().settings.port, 4000);
}

TEST_F(RepeaterTest, VoxBoxShowsItsStateWhileDigitsArriveAndIsRestored) {
  Start(Settings());
  Digits("1");
  EXPECT_FALSE(ui.status.voxBoxShown);
  AfterASecond();
  EXPECT_TRUE(ui.status.voxBoxShown);
  EXPECT_TRUE(Status().settings.voxEnabled);  // the setting never changed
}

TEST(AnnouncementScheduleTest, LargestDueTickCountWinsAndTheEarlierOnATie) {
  const std::vector<Announcement> list = {{"one", 1, true}, {"five", 5, true}, {"never", 0, true}};
  std::vector<std::string> played;
  for (int tick = 1; tick <= 10; ++tick) played.push_back(list[*DueAnnouncement(list, tick)].file);
  EXPECT_EQ(played, (std::vector<std::string>{"one", "one", "one", "one", "five", "one", "one", "one", "one", "five"}));
  const std::vector<Announcement> tie = {{"first", 2, true}, {"second", 2, true}};
  EXPECT_EQ(DueAnnouncement(tie, 2), 0u);
  EXPECT_FALSE(DueAnnouncement(tie, 3).has_value());
  EXPECT_EQ(DueAnnouncement(list, 0), 1u);  // every count divides 0
  EXPECT_EQ(PresetListText(3, Preset("Local", "", 1, "")), "3 : Local");
}

TEST_F(RepeaterTest, IdleTicksPlayTimedAnnouncementsAndReturnOnce) {
  MainSettings main = Settings();
  main.idleMessageTick = 60;
  main.announcements = {{"BEACON", 2, true}};
  main.autoReturn = 1;
  main.room = "ELSEWHERE";
  Start(main);
  ConnectOnline();
  auto tick = [&] {
    clock.Advance(60001);
    gateway->Heartbeat();
  };
  tick();  // the first idle tick: back to the first preset, with its slot
  EXPECT_EQ(Current().joins, std::vector<std::string>{"R0"});
  EXPECT_TRUE(ui.Saw("announcing \"SLOT12\""));
  // One announcement per tick: the timed entry does not play as well.
  EXPECT_FALSE(ui.Saw("BEACON"));
  ui.events.clear();
  tick();  // idle tick 1: 2 does not divide it
  EXPECT_FALSE(ui.Saw("BEACON"));
  tick();  // idle tick 2
  EXPECT_TRUE(ui.Saw("announcing \"BEACON\""));
  tick();
  EXPECT_EQ(Current().joins.size(), 1u);  // once per idle stretch
  clock.Advance(10000);
  gateway->Heartbeat();
  EXPECT_EQ(ui.status.nextIdleTick, 4);  // the label counts down
  EXPECT_EQ(ui.status.idleSeconds, 50);
}

// A tick time of 0 once gave an idle tick, and an announcement, at every
// heartbeat, keying without end: a tick time below 1 in the file reads as
// the default, ticks come ten seconds apart at least, with one
// announcement each, and an entry counted below 1 never plays.
TEST_F(RepeaterTest, IdleTicksComeNoCloserThanTenSecondsWhateverTheTickTime) {
  const struct {
    int tickTime;
    long ticks;  // in the first 61.5 s idle
  } cases[] = {{0, 1}, {-5, 1}, {1, 6}, {9, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tickTime);
    MainSettings main = Settings();
    main.idleMessageTick = c.tickTime;
    main.announcements = {{"BEACON", 1, true}, {"NEVER", 0, true}, {"NEGATIVE", -3, true}};
    Restart(main);
    if (c.tickTime < 1) {
      EXPECT_TRUE(ui.Saw("settings: IdleMessageTick=" + std::to_string(c.tickTime) + " in [OLVEK_CLIENT] of "));
      EXPECT_TRUE(ui.Saw("; using 60"));
    }
    ConnectOnline();
    for (int ms = 250; ms <= 61500; ms += 250) {
      clock.Advance(250);
      gateway->Heartbeat();
    }
    // Every 10.25 s with a short tick time; at 60.25 s with the default.
    EXPECT_EQ(std::count_if(ui.events.begin(), ui.events.end(),
                            [](const std::string& e) { return e.rfind("idle tick", 0) == 0; }),
              c.ticks);
    EXPECT_EQ(Announced(), static_cast<size_t>(c.ticks));
    EXPECT_FALSE(ui.Saw("NEVER"));
    EXPECT_FALSE(ui.Saw("NEGATIVE"));
  }
}

TEST_F(RepeaterTest, AMissingWaveFileIsReportedAndPausesIdleAnnouncements) {
  MainSettings main = Settings();
  main.idleMessageTick = 60;
  main.announcements = {{"/nonexistent/beacon.wav", 1, false}};
  Start(main);
  ConnectOnline();
  clock.Advance(60001);
  gateway->Heartbeat();
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back(),
            "Unable to load Wave file /nonexistent/beacon.wav\nSupported Format is PCM Mono/Stereo any rate\n"
            "Please check your WAV file in Windows recorder");
  FinishInputHandOver();
  EXPECT_FALSE(playback.open);  // nothing to send: the transmitter stays unkeyed
  EXPECT_FALSE(Keyed());
  const size_t reported = ui.messages.size();
  clock.Advance(600000);
  gateway->Heartbeat();
  EXPECT_EQ(ui.messages.size(), reported);  // paused until the next activity
}

TEST_F(RepeaterTest, ADropWithAutoReconnectAnnouncesTheDisconnectSlot) {
  MainSettings main = Settings();
  main.reconnect = 1;
  Start(main);
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnEnded(); });
  EXPECT_TRUE(ui.Saw("announcing \"SLOT1\""));
  EXPECT_EQ(Announced(), 1u);
}

TEST_F(RepeaterTest, ChoosingAPresetCopiesItWithoutConnecting) {
  Start(Settings());
  gateway->ChoosePreset(3);
  EXPECT_EQ(Status().controls.host, "127.0.0.2");
  EXPECT_EQ(Status().controls.room, "R3");
  EXPECT_EQ(Status().controls.port, "4000");
  EXPECT_TRUE(sessions.empty());
  gateway->SetAutoReturn(true);
  EXPECT_TRUE(Status().settings.autoReturn);
}

// A factory or empty ID would name another station, or none: wherever the
// identification is sent, it is the gateway's callsign without its link
// suffix, and the log says why once.
TEST_F(RepeaterTest, TheIdentificationIsTheGatewaysOwnCallWhileIdIsTheFactorysOrEmpty) {
  struct Case {
    const char* id;
    const char* callsign;
    const char* sent;
  };
  const Case cases[] = {
      {"ID4YOU", "QA1BC-L", "QA1BC"},
      {"", "QA1BC-L", "QA1BC"},
      {"ID4YOU", "qb22cd-u", "QB22CD"},
      {"QA1BC/R", "QA1BC-L", "QA1BC/R"},
  };
  asWritten = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.callsign + std::string(" ") + c.id);
    MainSettings main = Settings();
    main.host = "127.0.0.1";
    main.callsign = c.callsign;
    main.idText = c.id;
    Restart(main);
    ConnectOnline();
    const std::string sent = std::string("identifying as \"") + c.sent + "\"";
    for (const auto& send : std::vector<std::function<void()>>{
             [&] { Current().Deliver([](SessionEvents& e) { e.OnServerRequest(kCmdSendId); }); },
             [&] { Current().Deliver([](SessionEvents& e) { e.OnServerRequest(kCmdIdleId); }); },
             [&] { gateway->SendId(); }}) {
      ui.events.erase(std::remove(ui.events.begin(), ui.events.end(), sent), ui.events.end());
      send();
      EXPECT_TRUE(ui.Saw(sent)) << ::testing::PrintToString(ui.events);
    }
    const bool own = std::string(c.sent) != c.id;
    const auto explains = [](const std::string& e) { return e.find("the identification sends") != std::string::npos; };
    EXPECT_EQ(std::count_if(ui.events.begin(), ui.events.end(), explains), own ? 1 : 0);
  }
}

TEST_F(RepeaterTest, ApplySendsTheIdentificationOnceAndHelpShowsTheCommands) {
  MainSettings main = Settings();
  main.idText = "QA1BC";
  Start(main);
  gateway->Apply();
  FinishInputHandOver();
  EXPECT_TRUE(Keyed());
  EXPECT_TRUE(ui.Saw("identification test \"QA1BC\""));
  // The Morse plays once, and the card returns to input after it.
  EXPECT_GT(PlayUntilReleased(200), 10);
  EXPECT_GT(BuffersWithSound(), 10u);
  EXPECT_FALSE(Keyed());
  gateway->ShowDtmfHelp();
  EXPECT_EQ(ui.messages.back(),
            "DTMF Commands : \n\n*0 \t\t\tGoto First Preset Server/Room.\n*0-9 \t\t\tGoto Preset Server/Room.\n"
            "#<connect code> \t\tConnect to system\n#<disconnect code> \tDisconnect from system\n");
}

// Offline no idle tick comes: the countdown the window shows stands still
// where the link went down, and runs again once it is back.
TEST_F(RepeaterTest, TheIdleCountdownStandsStillWhileOffline) {
  MainSettings main = Settings();
  main.idleMessageTick = 60;
  Start(main);
  ConnectOnline();
  ASSERT_TRUE(test::RunUntil([&] { return ui.status.idleTickDueWallMs > 0; }));
  clock.Advance(20'000);
  Current().Deliver([](SessionEvents& e) { e.OnEnded(); });
  ASSERT_TRUE(test::RunUntil([&] { return ui.status.idleTickDueWallMs == 0; }));
  EXPECT_EQ(ui.status.idleSeconds, 40);
  EXPECT_EQ(ui.status.nextIdleTick, 1);
  clock.Advance(120'000);  // no tick while offline
  gateway->Heartbeat();
  EXPECT_EQ(ui.status.idleTickDueWallMs, 0);
  EXPECT_EQ(ui.status.nextIdleTick, 1);

  ConnectOnline();
  ASSERT_TRUE(test::RunUntil([&] { return ui.status.idleTickDueWallMs > 0; }));
}

// The heartbeat sleeps while nothing is due: connected and idle, it waits
// for the next idle tick; a digit, or a key-down, brings it back.
TEST_F(RepeaterTest, TheHeartbeatSleepsUntilSomethingIsDue) {
  MainSettings main = Settings();
  main.idleMessageTick = 60;
  Start(main);
  ConnectOnline();
  clock.Advance(2000);  // push-to-talk has come back meanwhile
  gateway->Heartbeat();
  ASSERT_TRUE(test::RunUntil([&] { return gateway->NextHeartbeatMs() > 1000; }));
  EXPECT_GT(gateway->NextHeartbeatMs(), 50'000);
  EXPECT_LE(gateway->NextHeartbeatMs(), 58'001);  // the idle tick at 60 s

  gateway->OnDtmfDigit('5');
  ASSERT_TRUE(test::RunUntil([&] { return gateway->NextHeartbeatMs() <= 1001; }));
  AfterASecond();  // the digit's step done, asleep again
  EXPECT_EQ(ui.status.dtmfDigits, "");
  ASSERT_TRUE(test::RunUntil([&] { return gateway->NextHeartbeatMs() > 1000; }));

  Current().Deliver([](SessionEvents& e) { e.OnRoomAudio(test::Voice()); });
  FinishInputHandOver();
  ASSERT_TRUE(Keyed());
  // While keyed, every heartbeat: the transmit time-out and the keyed time.
  ASSERT_TRUE(test::RunUntil([&] { return gateway->NextHeartbeatMs() >= 0 && gateway->NextHeartbeatMs() <= 250; }));
}

}  // namespace
}  // namespace olvek

// Connecting by itself and changing server: the watchdog's start and
// retries with a short log, the checks every change passes before anything
// is dropped, "the same server" read from the live session, and presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "gateway/RetryReport.h"
#include "support/ControllerFixture.h"

namespace olvek {
namespace {

class ConnectAndChangeTest : public test::ControllerFixture {
 protected:
  size_t LinesWith(const std::string& part) const {
    return static_cast<size_t>(std::count_if(ui.events.begin(), ui.events.end(),
                                             [&](const std::string& e) { return e.find(part) != std::string::npos; }));
  }
  void Fail(const char* reason) {
    Current().Deliver([reason](SessionEvents& e) { e.OnConnectFailed(reason); });
  }
};

// Nobody watches a service: its start connects by itself, a failure asks no
// question, and one that goes on is in the log once, then every ten minutes.
TEST_F(ConnectAndChangeTest, AStartConnectsFromTheSettingsAndKeepsTryingWithAShortLog) {
  MainSettings main = DefaultMainSettings();
  main.reconnect = 1;
  Start(main, {}, "", /*connectAtStart=*/true);
  gateway->WatchdogTick();
  ASSERT_EQ(sessions.size(), 1u);
  const char* refused = "connection to 127.0.0.1:10024 failed: Connection refused";
  Fail(refused);
  EXPECT_EQ(Status().link, LinkState::Offline);
  for (int pass = 0; pass < 3; ++pass) {
    gateway->WatchdogTick();
    Fail(refused);
  }
  EXPECT_EQ(sessions.size(), 4u);
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(LinesWith("connecting to 127.0.0.1:10024"), 1u);
  EXPECT_EQ(LinesWith(std::string("cannot connect: ") + refused + "; trying again every 5 s"), 1u);
  EXPECT_EQ(LinesWith("Unable to connect"), 0u);
  EXPECT_EQ(Status().statusText, "Unable to connect to the Server");

  clock.Advance(RetryReport::kRepeatMs);
  gateway->WatchdogTick();
  Fail(refused);
  EXPECT_EQ(LinesWith("cannot connect: "), 2u);

  gateway->WatchdogTick();
  Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
  ASSERT_TRUE(Online());
  EXPECT_EQ(Status().controls.room, "TEST");
  // After a drop the first failure is news again.
  Current().Deliver([](SessionEvents& e) { e.OnEnded(); });
  gateway->WatchdogTick();
  Fail(refused);
  EXPECT_EQ(LinesWith("cannot connect: "), 3u);
  EXPECT_TRUE(ui.questions.empty());
}

// While it tries by itself the state says when the next try comes, until
// the operator's Disconnect ends the trying.
TEST_F(ConnectAndChangeTest, TheNextTryIsKnownUntilTheOperatorDisconnects) {
  MainSettings main = DefaultMainSettings();
  main.reconnect = 1;
  Start(main, {}, "", /*connectAtStart=*/true);
  gateway->WatchdogTick();
  Fail("connection to 127.0.0.1:10024 failed: Connection refused");
  EXPECT_GT(Status().nextAttemptWallMs, 0);
  gateway->Disconnect();
  EXPECT_EQ(Status().nextAttemptWallMs, 0);
  gateway->WatchdogTick();
  EXPECT_EQ(Status().nextAttemptWallMs, 0);
}

TEST_F(ConnectAndChangeTest, WithoutConnectAtStartTheGatewayWaits) {
  Start();
  gateway->WatchdogTick();
  EXPECT_TRUE(sessions.empty());
  EXPECT_EQ(Status().link, LinkState::Offline);
}

// What would be refused is named with its key and the file, once, with no
// message box; the watchdog goes on looking and connects once it passes.
TEST_F(ConnectAndChangeTest, SettingsThatCannotConnectAreNamedOnceWithTheirKeyAndFile) {
  struct Case {
    const char* name;
    std::function<void(MainSettings&)> set;
    std::string said;  // after "not connecting: KEY ", with <file> for the file's path
  };
  const Case cases[] = {
      {"EmptyCallsign", [](MainSettings& m) { m.callsign = ""; },
       "CALL is empty in <file> (a callsign with -L or -U, e.g. QA1BC-L)"},
      {"NoDigitInTheCallsign", [](MainSettings& m) { m.callsign = "QABC-L"; },
       "CALL is \"QABC-L\" in <file>: neither its third nor its fourth character is a digit (a callsign with -L or "
       "-U, e.g. QA1BC-L)"},
      {"PortZero", [](MainSettings& m) { m.port = 0; }, "PORT is \"0\" in <file> (a whole number from 1 to 65535)"},
      {"NoServer", [](MainSettings& m) { m.host = ""; }, "HOST is empty in <file> (a server's name or address)"},
  };
  asWritten = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainSettings main = DefaultMainSettings();
    main.host = "127.0.0.1";
    main.callsign = test::kCall;
    c.set(main);
    Restart(main, {}, "", /*connectAtStart=*/true);
    for (int pass = 0; pass < 3; ++pass) gateway->WatchdogTick();
    std::string said = "not connecting: " + c.said;
    said.replace(said.find("<file>"), 6, temp.File("olvek.ini"));
    EXPECT_EQ(LinesWith("not connecting"), 1u) << ::testing::PrintToString(ui.events);
    EXPECT_TRUE(ui.Saw(said)) << ::testing::PrintToString(ui.events);
    EXPECT_TRUE(sessions.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(Status().statusText, "Unable to connect to the Server");
    clock.Advance(RetryReport::kRepeatMs);
    gateway->WatchdogTick();
    EXPECT_EQ(LinesWith("not connecting"), 2u);
  }
  // Put right (here through automation), it connects at the next pass, and says so.
  ASSERT_TRUE(test::Succeeded(gateway->SetServerFields({"127.0.0.1", {}, {}})));
  gateway->WatchdogTick();
  EXPECT_EQ(sessions.size(), 1u);
  EXPECT_TRUE(ui.Saw("connecting to 127.0.0.1:10024"));
}

// "The same server and port as now" is the live session's, whatever a face
// wrote into the fields meanwhile; the fields then show where the gateway
// is. (A change to the port written there reconnects: GatewayOnBusTest.)
TEST_F(ConnectAndChangeTest, ChangeToComparesWithTheLiveSessionNotTheFields) {
  Start();
  ConnectOnline();
  ASSERT_TRUE(test::Succeeded(gateway->SetServerFields({"127.0.0.2", {}, 4000})));
  ASSERT_TRUE(test::Succeeded(gateway->ChangeTo("127.0.0.1", "OTHER", 10024)));
  EXPECT_EQ(sessions.size(), 1u);
  EXPECT_EQ(Current().joins, std::vector<std::string>{"OTHER"});
  EXPECT_EQ(Status().room, "OTHER");
  EXPECT_EQ(Status().controls.host, "127.0.0.1");
  EXPECT_EQ(Status().controls.port, "10024");
  EXPECT_EQ(Status().settings.port, 10024);
}

// However a bad server, room or port comes in, the gateway stays where it
// is, says why, and the caller hears the window's words.
TEST_F(ConnectAndChangeTest, ABadChangeFromAnySourceLeavesTheGatewayWhereItIs) {
  MainSettings main = DefaultMainSettings();
  main.dtmfCommands = 1;
  main.presets = {PresetServer{"", 10024, "ONE", "127.0.0.1", "here"},
                  PresetServer{"", 70000, "TWO", "127.0.0.1", "a port too far"},
                  PresetServer{"", 0, "THREE", "127.0.0.1", "no port"}};
  Start(main);
  ConnectOnline();
  auto handOff = [this](const std::string& text) {
    std::ofstream(temp.File("olvek.txt")) << text;
    return gateway->HandOff();
  };
  struct Case {
    const char* name;
    std::function<std::optional<olvek::Status>()> change;  // none where there is no caller to tell (DTMF)
    std::string error;                               // what the window would have shown
    std::string logged;
  };
  const std::string portRange = "Please enter an integer between 1 and 65535.";
  const Case cases[] = {
      {"ChangeToPortZero", [&] { return gateway->ChangeTo("127.0.0.1", "NET", 0); }, portRange,
       "change refused: PORT is \"0\" (a whole number from 1 to 65535)"},
      {"ChangeToNoServer", [&] { return gateway->ChangeTo("", "NET", 10024); }, "Enter a server name or address.",
       "change refused: HOST is empty"},
      {"ChangeToAHugeServer", [&] { return gateway->ChangeTo(std::string(1 << 20, 'x'), "NET", 10024); },
       "Enter no more than 253 characters.", "change refused: HOST is longer than 253 characters"},
      {"ChangeToALongRoom", [&] { return gateway->ChangeTo("127.0.0.1", "ELEVENCHARS", 10024); },
       "Enter no more than 10 characters.", "change refused: ROOM is longer than 10 characters"},
      {"HandOffWithAWordForAPort", [&] { return handOff("127.0.0.2\nNET\nten\n"); }, portRange,
       "change refused: PORT is \"0\""},
      {"HandOffWithANegativePort", [&] { return handOff("127.0.0.2\nNET\n-1\n"); }, portRange,
       "change refused: PORT is \"-1\""},
      {"WebPreset", [&] { return gateway->UsePreset(2); }, portRange, "change refused: PORT is \"0\""},
      {"DtmfPreset",
       [&] {
         gateway->OnDtmfDigit('*');
         gateway->OnDtmfDigit('1');
         return std::nullopt;
       },
       "", "change refused: PORT is \"70000\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.events.clear();
    if (const std::optional<olvek::Status> changed = c.change()) {
      ASSERT_FALSE(*changed);
      EXPECT_EQ(changed->Reason(), c.error);
    }
    EXPECT_TRUE(ui.Saw(c.logged)) << ::testing::PrintToString(ui.events);
    EXPECT_EQ(sessions.size(), 1u);
    EXPECT_FALSE(Current().ended);
    EXPECT_TRUE(Online());
    EXPECT_TRUE(Current().joins.empty());
    EXPECT_EQ(Status().server, "127.0.0.1");
    EXPECT_EQ(Status().port, 10024);
    EXPECT_EQ(Status().controls.port, "10024");
    EXPECT_EQ(Status().controls.host, "127.0.0.1");
    EXPECT_EQ(Status().controls.room, "TEST");
    clock.Advance(1001);  // the DTMF display clears
    gateway->Heartbeat();
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ConnectAndChangeTest, APresetIsConnectedToOfflineAndMovedToOnline) {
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

}  // namespace
}  // namespace olvek

// Connecting, the end of a connection and reconnecting through the
// controller, with a fake session and a clock the test moves: the retry
// question, the watchdog, Bye or none, the server's text, the unattended
// test mode and the command line, and administration over the link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ControllerFixture.h"
#include "support/EventLoop.h"

namespace olvek {
namespace {

using test::Silence;
using test::Voice;

// The fixture supplies the gateway, the recorded fake sessions, the fake UI, the sound card fakes
// and the clock these tests move.
class ConnectionTest : public test::ControllerFixture {};

TEST_F(ConnectionTest, AStaleEndOfConnectionCannotEndANewerSession) {
  Start();
  ConnectOnline();
  // Kept as a reference so this session's late events can still be delivered after a second
  // session replaces it.
  test::FakeRecord& first = Current();
  gateway->Disconnect();
  EXPECT_TRUE(first.ended);
  ASSERT_TRUE(first.Finished());
  // The operator's Disconnect ends the session with Bye.
  EXPECT_TRUE(first.bye);
  ConnectOnline();
  ASSERT_EQ(sessions.size(), 2u);
  // The first session's threads ended late and their notice arrives now.
  first.Deliver([](SessionEvents& e) { e.OnEnded(); });
  // Audio from the ended session is ignored as well: after the hand-over nothing has opened the
  // playback.
  first.Deliver([](SessionEvents& e) { e.OnRoomAudio(Voice()); });
  EXPECT_TRUE(Online());
  EXPECT_FALSE(Current().ended);
  FinishInputHandOver();
  EXPECT_FALSE(playback.open);
}

TEST_F(ConnectionTest, NothingQueuedOfflineReachesTheNextSession) {
  Start();
  gateway->PushToTalk(false);  // offline: nobody to tell
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  auto& sound = *Current().sound;
  EXPECT_TRUE(sound.IsEmpty());
  sound.Add(Silence());  // left over from before
  Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
  // Going online clears the new session's sound queue, so audio left over from before is never
  // sent.
  EXPECT_TRUE(sound.IsEmpty());
  // The offline PushToTalk(false) was not carried over as an end of transmission for the later
  // session.
  EXPECT_EQ(Current().endTransmissions, 0);
  gateway->PushToTalk(false);  // online: the session says so
  EXPECT_EQ(Current().endTransmissions, 1);
}

TEST_F(ConnectionTest, DropReconnectsByTheWatchdogWithoutBye) {
  MainSettings main = DefaultMainSettings();
  main.reconnect = 1;
  Start(main);
  ConnectOnline();
  // A drop reported by the session, not by the operator, ends it without Bye, and with reconnect
  // set the next attempt is left to the watchdog.
  Current().Deliver([](SessionEvents& e) { e.OnEnded(); });
  EXPECT_TRUE(sessions[0]->ended);
  ASSERT_TRUE(sessions[0]->Finished());
  EXPECT_FALSE(sessions[0]->bye);
  EXPECT_FALSE((Status().link == LinkState::Online));
  EXPECT_TRUE(ui.Saw("connection lost; reconnecting"));

  // The first watchdog tick after the drop opens exactly one new session.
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

TEST_F(ConnectionTest, FailedConnectionAsksWithoutBlockingAndRetries) {
  Start();
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  Current().Deliver([](SessionEvents& e) { e.OnConnectFailed("connection to 127.0.0.1:10024 failed"); });
  // The failed connect asks the retry question through the UI and returns without waiting for the
  // answer.
  EXPECT_EQ(ui.questions, std::vector<std::string>{"Failed connection, Retry?"});
  EXPECT_TRUE((Status().link == LinkState::Connecting));  // still, while the question is open

  // Answering yes opens a fresh session rather than reusing the failed one.
  ui.Answer(true);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(Current().opens, 1);
  Current().Deliver([](SessionEvents& e) { e.OnConnectFailed("again"); });
  // Answering no ends the attempts, leaving the link neither connecting nor online.
  ui.Answer(false);
  EXPECT_EQ(Status().statusText, "Unable to connect to the Server");
  EXPECT_FALSE((Status().link == LinkState::Connecting));
  EXPECT_FALSE((Status().link == LinkState::Online));
}

TEST_F(ConnectionTest, ServerTextEndsTheSessionWithByeAndNoReconnect) {
  MainSettings main = DefaultMainSettings();
  main.reconnect = 1;
  Start(main);
  ConnectOnline();
  // Text from the server ends the session with Bye and clears the reconnect setting, so the next
  // watchdog tick opens nothing.
  Current().Deliver([](SessionEvents& e) { e.OnServerText("Server going down"); });
  ASSERT_TRUE(Current().Finished());
  EXPECT_TRUE(Current().bye);
  EXPECT_EQ(ui.messages.back(), "Server going down");
  EXPECT_EQ(Status().settings.reconnect, 0);
  gateway->WatchdogTick();
  EXPECT_EQ(sessions.size(), 1u);
}

TEST_F(ConnectionTest, TheServersTextClearsTheAutoReconnectBox) {
  MainSettings main = DefaultMainSettings();
  main.reconnect = 1;
  Start(main);
  // The box starts checked because reconnect was set in the settings.
  EXPECT_TRUE(Status().controls.reconnect);
  ConnectOnline();
  Current().Deliver([](SessionEvents& e) { e.OnServerText("Server going down"); });
  EXPECT_FALSE(Status().controls.reconnect);
  // Taken again (a Send, the next connect), the box does not bring it back.
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  EXPECT_EQ(Status().settings.reconnect, 0);
}

TEST_F(ConnectionTest, TestModeStepsConnectWithoutAsking) {
  // A command line beginning with a hash starts test mode with the room and callsign that follow
  // it.
  Start(DefaultMainSettings(), {}, "#ROOM7   QC3DE-L");
  EXPECT_TRUE(ui.Saw("test mode: room ROOM7, callsign QC3DE-L"));
  EXPECT_EQ(Status().controls.room, "ROOM7");
  EXPECT_EQ(Status().controls.callsign, "QC3DE-L");
  gateway->TestModeStep();  // offline, every roll connects
  ASSERT_EQ(sessions.size(), 1u);
  // In test mode a failed connect asks nothing and leaves the link offline.
  Current().Deliver([](SessionEvents& e) { e.OnConnectFailed("refused"); });
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_FALSE((Status().link == LinkState::Connecting));
}

TEST_F(ConnectionTest, ARefusedCommandLineRoomNeverReplacesTheStoredOne) {
  MainSettings main = DefaultMainSettings();
  // The room given on this command line is longer than ten characters, so connecting is refused.
  Start(main, {}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDNCHEN");
  gateway->WatchdogTick();  // joins at once: refused as too long, in the log rather than a message box
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ui.Saw("not connecting: ROOM is longer than 10 characters as given on the command line or through "
                     "automation (at most 10 characters)"));
  EXPECT_TRUE(sessions.empty());
  bool done = false;
  // Shutdown finishes asynchronously: the loop answers the capture card's close request and
  // completes pending capture buffers until the done callback has run.
  gateway->Shutdown([&] { done = true; });
  ASSERT_TRUE(test::RunUntil([&] {
    if (capture.closeRequested) capture.DeliverClose();
    else if (!capture.queue.empty()) capture.Complete();
    return done;
  }));
  // Reading the settings back after shutdown shows the stored room was not overwritten by the
  // refused one.
  MainSettings stored = DefaultMainSettings();
  (void)store->LoadMainSettings(stored);
  EXPECT_EQ(stored.room, "TEST");
}

// One line for ParseTestCommand: whether it counts as a test command, and the room and callsign
// expected from it.
struct TestCommandCase {
  const char* line;
  bool isTest;
  const char* room;
  const char* callsign;
};

TEST(TestCommandTest, TwoWordsAfterTheHash) {
  // Any run of spaces or a tab separates the two words, a third word is dropped, a missing word
  // comes back empty, and a line without a leading hash is no test command.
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
  // Each row pairs a roll and two flags with the action chosen. With only the second flag set,
  // rolls 2 and 0 both choose nothing, while roll 0 with no flag connects.
  EXPECT_EQ(ChooseTestAction(9, false, false), A::Connect);
  EXPECT_EQ(ChooseTestAction(4, true, false), A::ToggleCarrier);
  EXPECT_EQ(ChooseTestAction(4, false, true), A::ToggleCarrier);
  EXPECT_EQ(ChooseTestAction(3, true, false), A::ChangeRoom);
  EXPECT_EQ(ChooseTestAction(2, false, true), A::None);
  EXPECT_EQ(ChooseTestAction(1, true, false), A::Disconnect);
  EXPECT_EQ(ChooseTestAction(0, false, false), A::Connect);
  EXPECT_EQ(ChooseTestAction(0, false, true), A::None);
}

TEST_F(ConnectionTest, AdministrationNeedsTheLinkAndThePasswordAndEndsWithTheSession) {
  MainSettings main = DefaultMainSettings();
  main.adminPassword = "s3cret";
  Start(main);
  // Offline, Administer has no link to send on.
  gateway->Administer();  // offline: nothing to send it on
  ConnectOnline();
  gateway->Administer();
  RestrictedUserInfo record;
  record.callsign = "QB2CD-L";
  record.restriction = kMuted;
  gateway->RemoveRestriction(record);
  // The recorded lines are in send order, the last naming the callsign whose restriction is
  // removed.
  EXPECT_EQ(Current().admin, (std::vector<std::string>{"14 s3cret", "17", "19 QB2CD-L 0"}));
  EXPECT_FALSE(ui.Saw("s3cret"));  // the password is never logged

  RestrictedUserInfo listed;
  listed.callsign = "QC3EF-L";
  Current().Deliver([&](SessionEvents& e) { e.OnRestrictions({listed}); });
  ASSERT_EQ(Status().restrictions.size(), 1u);
  // Disconnect empties the restriction list the server sent during that session.
  gateway->Disconnect();
  EXPECT_TRUE(Status().restrictions.empty());
}

TEST_F(ConnectionTest, WithoutAnAdministratorPasswordNothingIsAsked) {
  Start();
  ConnectOnline();
  // With no administrator password configured, Administer sends nothing even while online.
  gateway->Administer();
  EXPECT_TRUE(Current().admin.empty());
}

}  // namespace
}  // namespace olvek

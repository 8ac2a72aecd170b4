// The session against a scripted server end on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "audio/SoundPacket.h"
#include "protocol/RoomMessages.h"
#include "protocol/SoundMessage.h"
#include "protocol/AdminMessages.h"
#include "session/ServerSession.h"
#include "support/EventLoop.h"
#include "support/HangingLookup.h"
#include "support/Eventually.h"
#include "support/Loopback.h"
#include "support/RawPeer.h"
#include "support/SilentHost.h"

namespace olvek {
namespace {

using test::RunUntil;

// Records every event the session delivers, for the tests to inspect; `current` is what
// CurrentSession reports, and since Make builds the session with number 1, setting it to 2 makes
// that session's later events stale.
class RecordingEvents : public SessionEvents {
 public:
  int CurrentSession() const override { return current; }
  void OnConnected() override { connected = true; }
  void OnConnectFailed(const std::string& reason) override { failure = reason; }
  void OnEnded() override { ++ended; }
  void OnServerSilent() override { silent = true; }
  void OnServerVersion(int version) override { serverVersion = version; }
  // Only the silence flag of each packet is kept; the packet itself is dropped here.
  void OnRoomAudio(std::unique_ptr<SoundPacket> packet) override { audio.push_back(packet->silent); }
  // The second list, the comments, is ignored; only the callsigns are kept.
  void OnRoomList(std::vector<std::string> callsigns, std::vector<std::string>) override {
    roomLists.push_back(std::move(callsigns));
  }
  void OnTalker(std::string callsign) override { talkers.push_back(callsign); }
  void OnServerRequest(uint8_t command) override { requests.push_back(command); }
  void OnServerText(std::string) override { ++texts; }
  void OnStatistics(std::vector<std::string>) override {}
  void OnActiveRooms(std::vector<std::string> rooms) override { activeRooms.push_back(std::move(rooms)); }
  void OnRestrictions(std::vector<RestrictedUserInfo> list) override { restrictions.push_back(std::move(list)); }

  std::vector<std::vector<RestrictedUserInfo>> restrictions;
  int current = 1;
  bool connected = false;
  std::string failure;
  int ended = 0;
  bool silent = false;
  int serverVersion = 0;
  std::vector<bool> audio;  // silence flags
  std::vector<std::string> talkers;
  std::vector<uint8_t> requests;
  std::vector<std::vector<std::string>> roomLists, activeRooms;
  int texts = 0;
};

class ServerSessionTest : public ::testing::Test {
 protected:
  // The last settings field takes a name lookup, as the resolver test passes one; none is given
  // here, so the host is the loopback address itself.
  std::unique_ptr<ServerSession> Make(int port, int quietLimitMs = 60000) {
    SessionSettings settings{"127.0.0.1", port, {"QA1BC-L", "TEST", "a gateway", "secret"}, 250, 77, quietLimitMs, {}};
    // Number 1 matches the initial `events.current`, so this session's events are delivered until
    // a test changes it.
    return std::make_unique<ServerSession>(settings, 1, events, context, sound, wake);
  }
  // Opens, accepts on the peer and begins.
  std::unique_ptr<ServerSession> Connected(test::RawPeer& peer, int quietLimitMs = 60000) {
    auto session = Make(peer.Port(), quietLimitMs);
    session->Open();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void. The connect has to be reported before the peer accepts it and Begin starts
    // the exchange.
    EXPECT_TRUE(RunUntil([&] { return events.connected; }));
    peer.Accept();
    session->Begin();
    return session;
  }

  RecordingEvents events;
  QObject context;
  MsgQueue<SoundPacket> sound;
  Wakeup wake;
};

TEST_F(ServerSessionTest, LogsOnInTheFormTheServerVersionAsksFor) {
  test::RawPeer peer;
  auto session = Connected(peer);
  // The session speaks first: its Version goes out before the server has said anything.
  ASSERT_TRUE(RunUntil([&] { return peer.Count(kCmdVersion) == 1; }));
  VersionMessage version;
  version.version = 113;
  peer.Write(version);
  // For version 113 the session answers with the HD version and the join that carries the
  // password, and never with the plain Join.
  ASSERT_TRUE(RunUntil([&] { return peer.Count(kCmdJoinWithPassword) == 1; }));
  EXPECT_EQ(peer.Count(kCmdVersionHd), 1u);
  EXPECT_EQ(peer.Count(kCmdJoin), 0u);
  EXPECT_EQ(session->ServerVersion(), 113);
  // ServerVersion is readable at once, but the event only arrives once the main thread's event
  // loop runs, hence RunUntil.
  ASSERT_TRUE(RunUntil([&] { return events.serverVersion == 113; }));

  // Ping answered; the end of a transmission is End TX for this server.
  peer.Write(Msg(kCmdPing));
  // The count is of pings the session sent back in answer.
  ASSERT_TRUE(RunUntil([&] { return peer.Count(kCmdPing) == 1; }));
  session->EndTransmission();
  ASSERT_TRUE(RunUntil([&] { return peer.Count(kCmdEndTx) == 1; }));
  // End TX goes straight out as a message; nothing is queued as sound.
  EXPECT_TRUE(sound.IsEmpty());
}

// Against version 106 the session uses the plain Join without the HD version, and marks the end of
// a transmission with 15 silence messages instead of End TX.
TEST_F(ServerSessionTest, OldServersHearFifteenSilencesAtTheEndOfATransmission) {
  test::RawPeer peer;
  auto session = Connected(peer);
  VersionMessage version;
  version.version = 106;
  peer.Write(version);
  ASSERT_TRUE(RunUntil([&] { return peer.Count(kCmdJoin) == 1; }));
  session->EndTransmission();
  ASSERT_TRUE(RunUntil([&] { return peer.Count(kCmdSilence) == 15; }));
  EXPECT_EQ(peer.Count(kCmdEndTx), 0u);
  EXPECT_EQ(peer.Count(kCmdVersionHd), 0u);
}

TEST_F(ServerSessionTest, EventsOfAnEndedSessionAreNeverDelivered) {
  test::RawPeer peer;
  auto session = Connected(peer);
  TalkingMessage talking;
  talking.callsign = "QB2CD";
  peer.Write(talking);
  peer.Write(SoundMessage());
  ASSERT_TRUE(RunUntil([&] { return events.talkers.size() == 1 && events.audio.size() == 1; }));

  // The next events are read and posted, but a newer session has taken over
  // before they reach the main thread.
  peer.Write(talking);
  peer.Write(Msg(kCmdCourtesy));
  // The answer to a ping that follows shows they were read (and posted);
  // the event loop does not run meanwhile.
  peer.Write(Msg(kCmdPing));
  // Eventually, unlike RunUntil, does not process events, so the posted talker and request stay
  // queued while the session is ended and replaced.
  ASSERT_TRUE(test::Eventually([&] { return peer.Count(kCmdPing) == 1; }));
  events.current = 2;
  session->End(false);
  // Only now can the queued events run; they still carry session 1 and must be dropped, as the
  // three checks below show.
  test::RunFor(100);
  EXPECT_EQ(events.talkers.size(), 1u);
  EXPECT_TRUE(events.requests.empty());
  EXPECT_EQ(events.ended, 0);
}

// Of 1000 voice packets read while no events are processed, exactly kMaxAudioEventsInFlight reach
// OnRoomAudio; the rest are not kept for later.
TEST_F(ServerSessionTest, AudioWaitingForTheMainThreadIsBounded) {
  test::RawPeer peer;
  auto session = Connected(peer);
  // A flood while the main thread is busy: read on, but not all posted.
  for (int i = 0; i < 1000; ++i) peer.Write(SoundMessage(SoundPayload{}, false));
  peer.Write(Msg(kCmdPing));
  ASSERT_TRUE(test::Eventually([&] { return peer.Count(kCmdPing) == 1; }));
  test::RunFor(100);
  EXPECT_EQ(events.audio.size(), static_cast<size_t>(kMaxAudioEventsInFlight));
  // Once taken, room audio flows again.
  peer.Write(SoundMessage(SoundPayload{}, false));
  // Once the waiting ones are delivered, the bound frees up again and the next packet arrives as
  // one more.
  ASSERT_TRUE(RunUntil([&] { return events.audio.size() == kMaxAudioEventsInFlight + 1u; }));
}

// Stations are named prefix plus index, so Room("QD", 2) yields QD0 and QD1.
RoomListMessage Room(const std::string& prefix, int stations) {
  RoomListMessage list;
  for (int i = 0; i < stations; ++i) {
    list.callsigns.push_back(prefix + std::to_string(i));
    list.comments.push_back("comment");
  }
  return list;
}

TalkingMessage Talking(const std::string& call) {
  TalkingMessage talking;
  talking.callsign = call;
  return talking;
}

// A full user list: clear all, add each call, then mark `talker` as starting to talk, so it sets
// both the room list and the talker.
OptUserListMessage Users(std::initializer_list<const char*> calls, const char* talker) {
  OptUserListMessage users;
  users.update.emplace();
  users.update->changes.push_back({kUserClearAll, {}});
  for (const char* call : calls) users.update->changes.push_back({kUserAddOrUpdate, UserEntry{0, "", call}});
  users.update->changes.push_back({kUserStartsTalking, UserEntry{1, "", talker}});
  return users;
}

TEST_F(ServerSessionTest, EverythingWaitingForTheMainThreadIsBoundedAndTheNewestListWins) {
  test::RawPeer peer;
  auto session = Connected(peer);
  // A flood while the main thread is busy: large lists, talkers, texts,
  // active rooms and requests, far more than may wait.
  for (int i = 0; i < 100; ++i) {
    // Lists of 2000 stations, alternating prefixes, so that each new one differs from the last.
    peer.Write(Room(i % 2 ? "QB" : "QC", 2000));
    peer.Write(Talking("QX" + std::to_string(i)));
    TextMessage text;
    text.text = "text " + std::to_string(i);
    peer.Write(text);
    peer.Write(Msg(kCmdCourtesy));
    ActiveRoomsMessage rooms;
    rooms.rooms = {"R" + std::to_string(i)};
    peer.Write(rooms);
  }
  // The end of the flood: lists and talker set in turn by the kinds of
  // message that carry them.
  peer.Write(Users({"QA1", "QA2", "QA3"}, "QA2"));
  // This plain talker message supersedes QA2 from the user list just before it, and the room list
  // below supersedes that list's QA1 to QA3.
  peer.Write(Talking("QA3"));
  peer.Write(Room("QD", 2));
  peer.Write(Msg(kCmdPing));
  ASSERT_TRUE(test::Eventually([&] { return peer.Count(kCmdPing) == 1; }));
  test::RunFor(100);
  // One delivery of each list kind, with the state the messages left.
  ASSERT_EQ(events.roomLists.size(), 1u);
  EXPECT_EQ(events.roomLists[0], (std::vector<std::string>{"QD0", "QD1"}));
  EXPECT_EQ(events.talkers, std::vector<std::string>{"QA3"});
  EXPECT_EQ(events.activeRooms, std::vector<std::vector<std::string>>{{"R99"}});
  // Texts and server requests share one bound: together exactly kMaxOtherEventsInFlight of the 200
  // are delivered.
  EXPECT_EQ(events.texts + static_cast<int>(events.requests.size()), kMaxOtherEventsInFlight);

  // Once taken, events flow again, in order.
  peer.Write(Users({"QE1"}, "QE1"));
  peer.Write(Msg(kCmdCourtesy));
  // The one user list gives both a second room list and a second talker, QE1.
  ASSERT_TRUE(RunUntil([&] { return events.roomLists.size() == 2 && events.talkers.size() == 2; }));
  EXPECT_EQ(events.roomLists[1], std::vector<std::string>{"QE1"});
  EXPECT_EQ(events.talkers[1], "QE1");
  // The courtesy request sent after it arrives too, one past the bound.
  ASSERT_TRUE(RunUntil([&] { return events.texts + events.requests.size() == kMaxOtherEventsInFlight + 1u; }));
}

TEST_F(ServerSessionTest, ADroppedConnectionEndsTheSessionWithoutBye) {
  test::RawPeer peer;
  auto session = Connected(peer);
  ::shutdown(peer.Fd(), SHUT_RDWR);
  ASSERT_TRUE(RunUntil([&] { return events.ended >= 1; }));
  session->End(false);
  // After such an end, End(false) sends no Bye.
  EXPECT_EQ(peer.Count(kCmdBye), 0u);
}

TEST_F(ServerSessionTest, ASilentServerEndsTheSessionAfterTheQuietLimit) {
  test::RawPeer peer;
  auto session = Connected(peer, /*quietLimitMs=*/300);
  // Pings keep it alive.
  for (int i = 0; i < 6; ++i) {
    peer.Write(Msg(kCmdPing));
    test::RunFor(100);
  }
  EXPECT_EQ(events.ended, 0);
  // Then nothing at all: TCP stays up, but the session ends.
  ASSERT_TRUE(RunUntil([&] { return events.ended >= 1; }));
  // The end is due to the quiet limit, reported as a silent server, not a dropped connection.
  EXPECT_TRUE(events.silent);
  session->End(false);
}

TEST_F(ServerSessionTest, ByeOnlyWhenAsked) {
  test::RawPeer peer;
  auto session = Connected(peer);
  // Waiting for Version first ensures the link is up before End(true) asks for the Bye.
  ASSERT_TRUE(RunUntil([&] { return peer.Count(kCmdVersion) == 1; }));
  session->End(true);
  ASSERT_TRUE(RunUntil([&] { return peer.Count(kCmdBye) == 1; }));
}

// Milliseconds that `work` took.
long long TimeOf(const std::function<void()>& work) {
  // The steady clock is not moved by changes to the wall clock; the result is truncated to whole
  // milliseconds.
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Well under the connect time-out and the resolver's hang: a wait that ends
// only when they do is the fault.
constexpr long long kPromptlyMs = 2000;

TEST_F(ServerSessionTest, EndingWhileConnectingToASilentHostReturnsAtOnce) {
  test::SilentHost host;
  auto session = Make(host.Port());
  session->Open();
  // The host never answers, so after 200 ms the connect neither succeeds nor fails.
  test::RunFor(200);
  EXPECT_FALSE(events.connected);
  EXPECT_TRUE(events.failure.empty());
  events.current = 2;     // as the controller does before ending a session
  // The raised flag ends the connect's wait.
  EXPECT_LT(TimeOf([&] { session->End(false); }), kPromptlyMs);
  // After End, no late connected or failure event may arrive for the replaced session.
  test::RunFor(50);
  EXPECT_FALSE(events.connected);
  EXPECT_TRUE(events.failure.empty());
}

TEST_F(ServerSessionTest, EndingWhileTheResolverHangsReturnsAtOnce) {
  test::HangingLookup resolver;
  // The lookup given here blocks for up to 20 s unless the resolver object releases it first.
  SessionSettings settings{"vyra.invalid", 10024, {"QA1BC-L", "TEST", "", ""}, 250, 77, 60000, resolver.Lookup()};
  auto session = std::make_unique<ServerSession>(settings, 1, events, context, sound, wake);
  session->Open();
  // Eventually, without the event loop, until the session's lookup is actually blocked.
  ASSERT_TRUE(test::Eventually([&] { return resolver.Calls() == 1; }));
  events.current = 2;
  EXPECT_LT(TimeOf([&] { session->End(false); }), kPromptlyMs);
  // Destroying the session must not wait for the blocked lookup either.
  EXPECT_LT(TimeOf([&] { session.reset(); }), kPromptlyMs);
  EXPECT_FALSE(events.connected);
}

TEST_F(ServerSessionTest, ARefusedConnectionIsReported) {
  test::RefusingPort refusing;
  auto session = Make(refusing.Port());
  session->Open();
  ASSERT_TRUE(RunUntil([&] { return !events.failure.empty(); }));
  // The failure reason must name the failure; the stream shows it when the check fails.
  EXPECT_NE(events.failure.find("failed"), std::string::npos) << events.failure;
  EXPECT_FALSE(events.connected);
}

TEST_F(ServerSessionTest, CarriesTheAdministrationBothWays) {
  test::RawPeer peer;
  auto session = Connected(peer);
  RestrictedUserInfo record;
  record.callsign = "QB2CD-L";
  session->AdminRequest("pw");
  session->RequestRestrictions();
  session->ChangeRestriction(record, true);
  session->ChangeRestriction(record, false);
  // The removal is the last of the four requests, so once it is seen the other three have been
  // sent as well.
  ASSERT_TRUE(RunUntil([&] { return peer.Count(kCmdRemoveRestriction) == 1; }));
  EXPECT_EQ(peer.Count(kCmdAdminRequest), 1u);
  EXPECT_EQ(peer.Count(kCmdGetRestrict), 1u);
  EXPECT_EQ(peer.Count(kCmdAddRestriction), 1u);

  ListRestrictionsMessage list;
  list.restrictions = {record, record};
  list.restrictions[1].callsign = "QC3EF-L";
  // Two records in one server message must arrive as one event, with their order kept.
  peer.Write(list);
  ASSERT_TRUE(RunUntil([&] { return events.restrictions.size() == 1; }));
  ASSERT_EQ(events.restrictions[0].size(), 2u);
  EXPECT_EQ(events.restrictions[0][1].callsign, "QC3EF-L");
}

}  // namespace
}  // namespace olvek

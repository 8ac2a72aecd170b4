// Byte-exact wire forms of every message: what the writer sends and what the
// reader makes of the same bytes.
#include <gtest/gtest.h>

#include <functional>

#include "protocol/AdminMessages.h"
#include "protocol/RoomMessages.h"
#include "protocol/SoundMessage.h"
#include "protocol/WebServerMessages.h"
#include "support/SocketPair.h"
#include "support/StatusAssert.h"

namespace olvek {
namespace {

using test::FailedWith;
using test::Hex;
using test::SocketPair;
using test::Succeeded;
using test::ToHex;

// One row of the wire table holds the gtest name, a factory for the message to write, the exact
// bytes including the command byte, and the Describe text and ClassName that the reader must
// produce from those bytes.
struct WireCase {
  const char* name;
  std::function<std::unique_ptr<Msg>()> make;  // none: a read-only case
  std::string bytes;
  std::string description;
  const char* className;
};

template <typename T>
std::unique_ptr<Msg> Made(std::function<void(T&)> fill, uint8_t command = 0) {
  auto msg = std::make_unique<T>();
  // A command of 0 keeps the type's default command. A nonzero value switches the message to a
  // variant before its fields are filled, such as 21 for VersionMessage or 26 for JoinMessage.
  if (command != 0) msg->SetCommand(command);
  fill(*msg);
  return msg;
}

// A plain Msg is written as its command byte alone, as the one-byte rows show.
std::unique_ptr<Msg> Bare(uint8_t command) { return std::make_unique<Msg>(command); }

// One add-or-update change for station "abc". The OptUserListOne row shows its encoding, and the
// nested room and server rows reuse it.
UserListUpdate OneStation() {
  UserListUpdate update;
  update.changes.push_back({kUserAddOrUpdate, UserEntry{1, "", "abc"}});
  return update;
}

// Each byte of the 198-byte payload holds its own position, from 0 to 197. A payload written
// shifted, truncated or reordered therefore shows up in the hex comparison.
const std::string kPayload = [] {
  std::string p;
  for (int i = 0; i < 198; ++i) p.push_back(static_cast<char>(i));
  return p;
}();

// Numbers go out as 32-bit little-endian values, so version 250 becomes FA 00 00 00. Strings go
// out as a one-byte length followed by their bytes.
std::vector<WireCase> Cases() {
  return {
      {"Null", [] { return Bare(0); }, Hex("00"), "Null", "CMsg"},
      {"Bye", [] { return Bare(3); }, Hex("03"), "Bye", "CMsg"},
      {"SendId", [] { return Bare(7); }, Hex("07"), "Send ID", "CMsg"},
      {"Courtesy", [] { return Bare(8); }, Hex("08"), "Courtesy", "CMsg"},
      {"IdleId", [] { return Bare(9); }, Hex("09"), "IdleID", "CMsg"},
      {"Ping", [] { return Bare(12); }, Hex("0C"), "Ping", "CMsg"},
      {"EndTx", [] { return Bare(13); }, Hex("0D"), "End TX", "CMsg"},
      {"GetRestrict", [] { return Bare(17); }, Hex("11"), "Get Restrict", "CMsg"},
      {"Version10", [] { return Made<VersionMessage>([](auto& m) { m.version = 250; }); },
       Hex("0A FA 00 00 00"), "Version 250 - HD = 0", "CVersionMessage"},
      {"Version21",
       [] {
         // Command 21 appends the 32-bit volume serial after the version, so 0x12345678 is written
         // as 78 56 34 12.
         return Made<VersionMessage>(
             [](auto& m) {
               m.version = 250;
               m.volumeSerial = 0x12345678;
             },
             21);
       },
       Hex("15 FA 00 00 00 78 56 34 12"), "Version 250 - HD = 305419896", "CVersionMessage"},
      {"Version21From107", nullptr, Hex("15 6B 00 00 00"), "Version 107 - HD = 0", "CVersionMessage"},
      {"Version21From108", nullptr, Hex("15 6C 00 00 00 FF FF FF FF"), "Version 108 - HD = -1",
       "CVersionMessage"},
      {"Join4",
       [] {
         // Command 4 has no password field, so serverPassword is not written. The trailing 00 is
         // the empty comment, which Describe shows as "".
         return Made<JoinMessage>([](auto& m) {
           m.callsign = "abc";
           m.room = "r";
           m.serverPassword = "not sent";
         });
       },
       Hex("04 03 61 62 63 01 72 00"), "Join : \"abc\" \"r\" \"\" ", "CJoinMessage"},
      {"Join26",
       [] {
         // Command 26 adds the password as a final length-prefixed string (02 70 77) after the
         // comment. Describe still leaves the password out.
         return Made<JoinMessage>(
             [](auto& m) {
               m.callsign = "a";
               m.room = "b";
               m.comment = "c";
               m.serverPassword = "pw";
             },
             26);
       },
       Hex("1A 01 61 01 62 01 63 02 70 77"), "Join : \"a\" \"b\" \"c\" ", "CJoinMessage"},
      {"Talking", [] { return Made<TalkingMessage>([](auto& m) { m.callsign = "ab"; }); },
       Hex("06 02 61 62"), "Talking : \"ab\" ", "CTalkingMessage"},
      {"Text", [] { return Made<TextMessage>([](auto& m) { m.text = "bye"; }); }, Hex("0B 03 62 79 65"),
       "Text : \"bye\" ", "CTextMessage"},
      {"RoomList",
       [] {
         // A single count of 2 covers both lists: the two callsigns come first, then the two
         // comments.
         return Made<RoomListMessage>([](auto& m) {
           m.callsigns = {"a", "b"};
           m.comments = {"x", "y"};
         });
       },
       Hex("05 02 00 00 00 01 61 01 62 01 78 01 79"), "RoomList 2 entries", "CRoomListMessage"},
      {"RoomListNegativeCount", nullptr, Hex("05 FF FF FF FF"), "RoomList 0 entries", "CRoomListMessage"},
      {"ActiveRooms", [] { return Made<ActiveRoomsMessage>([](auto& m) { m.rooms = {"r1"}; }); },
       Hex("14 01 00 00 00 02 72 31"), "ActiveRooms 1 entries", "CActiveRoomsMessage"},
      {"OptUserListEmpty", nullptr, Hex("16 00 00 00 00"), "Opt User List Message 0 bytes",
       "COptUserListMessage"},
      {"OptUserListNegative", nullptr, Hex("16 FE FF FF FF"), "Opt User List Message 0 bytes",
       "COptUserListMessage"},
      {"OptUserListOne", [] { return Made<OptUserListMessage>([](auto& m) { m.update = OneStation(); }); },
       Hex("16 01 00 00 00 00 00 00 00 03 61 62 63 00 01"), "Opt User List Message 7 bytes",
       "COptUserListMessage"},
      {"OptUserListAllKinds",
       [] {
         // Kinds 1 to 3 each write the kind and a name only, and kind 4 writes only its kind. Kind
         // 0 in OptUserListOne writes two more fields after the name, so the form of each entry
         // depends on its kind.
         return Made<OptUserListMessage>([](auto& m) {
           m.update.emplace();
           m.update->changes = {{1, {0, "", "a"}}, {2, {0, "", "b"}}, {3, {0, "", "c"}}, {4, {}}};
         });
       },
       Hex("16 04 00 00 00 01 00 00 00 01 61 02 00 00 00 01 62 03 00 00 00 01 63 04 00 00 00"),
       "Opt User List Message 10 bytes", "COptUserListMessage"},
      {"Sound",
       [] {
         // Command 1 is followed by the 198 payload bytes unchanged.
         SoundPayload p;
         std::copy(kPayload.begin(), kPayload.end(), p.begin());
         return std::unique_ptr<Msg>(std::make_unique<SoundMessage>(p, false));
       },
       Hex("01") + kPayload, "Sound", "CSoundMessage"},
      {"SoundAllZero", nullptr, Hex("01") + std::string(198, '\0'), "Sound", "CSoundMessage"},
      {"SilenceFromCodedPacket",
       [] {
         // With the second argument true, the message is written as the one-byte silence command
         // 2. No payload goes out, whatever bytes it holds.
         SoundPayload p;
         p.fill(0x55);
         return std::unique_ptr<Msg>(std::make_unique<SoundMessage>(p, true));
       },
       Hex("02"), "Silence", "CSoundMessage"},
      {"AdminRequest", [] { return Made<AdminRequestMessage>([](auto& m) { m.text = "secret"; }); },
       Hex("0E 06 73 65 63 72 65 74"), "Admin Request : \"********\" ", "CAdminRequestMessage"},
      {"AdminNotify",
       [] {
         // Each user is written as callsign and room strings, one byte for transmitting, then six
         // 32-bit values in field order: version, queueIn, queueOut, ping, received and
         // transmitted.
         return Made<AdminNotifyMessage>([](auto& m) {
           AdminUserStuff s;
           s.callsign = "a";
           s.room = "r";
           s.transmitting = true;
           s.version = 250;
           s.queueIn = 1;
           s.queueOut = 2;
           s.ping = 3;
           s.received = 4;
           s.transmitted = 5;
           m.users.push_back(s);
         });
       },
       Hex("0F 01 00 00 00 01 61 01 72 01 FA 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 "
           "00 00"),
       "Admin Notify", "CAdminNotifyMessage"},
      {"ListRestrictionsEmpty", [] { return Made<ListRestrictionsMessage>([](auto&) {}); },
       Hex("10 00 00 00 00"), "List Restrictions Message 0 users", "CListRestrictionsMessage"},
      {"AddRestrictionZero", [] { return Made<AddRestrictionMessage>([](auto&) {}); },
       Hex("12") + std::string(31, '\0'), "Add Restriction Message", "CAddRestrictionMessage"},
      {"RemoveRestriction",
       [] {
         // The fields go out in this order: id 0x1A2B as 2B 1A 00 00, then four 32-bit address
         // parts, with ip1 192 as C0 and ip4 -1 as FF FF FF FF. Restriction 2 and end -1 follow,
         // then three strings. The AddRestrictionZero row's 31 zeros are these seven numbers plus
         // three empty strings.
         return Made<RemoveRestrictionMessage>([](auto& m) {
           m.record.id = 0x1A2B;
           m.record.ip1 = 192;
           m.record.ip4 = -1;
           m.record.restriction = 2;
           m.record.end = -1;
           m.record.callsign = "c";
           m.record.reason = "w";
           m.record.restrictedBy = "b";
         });
       },
       Hex("13 2B 1A 00 00 C0 00 00 00 00 00 00 00 00 00 00 00 FF FF FF FF 02 00 00 00 FF FF FF FF 01 63 01 77 "
           "01 62"),
       "Remove Restriction Message", "CRemoveRestrictionMessage"},
      {"WebListener", [] { return Made<ConnectToWebServerMessage>([](auto&) {}); }, Hex("18 00"),
       "Connect to Web Server As listener", "CConnectToWebServerMessage"},
      {"WebServerAbc",
       [] {
         // As a server, a flag byte 01 is followed by the port as 32 bits (10024 is 28 27 00 00)
         // and the name. As a listener, only the flag 00 goes out.
         return Made<ConnectToWebServerMessage>([](auto& m) {
           m.asServer = true;
           m.port = 10024;
           m.name = "abc";
         });
       },
       Hex("18 01 28 27 00 00 03 61 62 63"), "Connect to Web Server As abc port 10024",
       "CConnectToWebServerMessage"},
      {"RoomsToWebEmpty", nullptr, Hex("17 00 00 00 00"), "Room List to WebServer Message 0 bytes",
       "CRoomListToWebServerMessage"},
      {"RoomsToWebKind0NoStations",
       [] {
         // A kind-0 room change with no station list still writes a zero station count, which
         // gives the four trailing zero bytes. Reading that form back gives no station list.
         return Made<RoomListToWebServerMessage>([](auto& m) {
           m.rooms.emplace();
           m.rooms->changes.push_back({kListAddOrUpdate, "abc", std::nullopt});
         });
       },
       Hex("17 01 00 00 00 00 00 00 00 03 61 62 63 00 00 00 00"), "Room List to WebServer Message 5 bytes",
       "CRoomListToWebServerMessage"},
      {"RoomsToWebNested",
       [] {
         // Kind 0 nests a whole station update after the room name, kind 1 carries only the name,
         // and kind 2 writes nothing beyond its kind.
         return Made<RoomListToWebServerMessage>([](auto& m) {
           m.rooms.emplace();
           m.rooms->changes.push_back({kListAddOrUpdate, "r", OneStation()});
           m.rooms->changes.push_back({kListRemove, "old", std::nullopt});
           m.rooms->changes.push_back({kListClearAll, "", std::nullopt});
         });
       },
       Hex("17 03 00 00 00  00 00 00 00 01 72 01 00 00 00 00 00 00 00 03 61 62 63 00 01"
           "  01 00 00 00 03 6F 6C 64  02 00 00 00"),
       "Room List to WebServer Message 16 bytes", "CRoomListToWebServerMessage"},
      {"ServersToClientKind2",
       [] {
         // A clear-all server change writes only its kind, 02 00 00 00.
         return Made<WebServerToClientMessage>([](auto& m) {
           m.servers.emplace();
           m.servers->changes.push_back({kListClearAll, "", 0, std::nullopt});
         });
       },
       Hex("19 01 00 00 00 02 00 00 00"), "WebServer to client Message 1 bytes", "CWebServerToClientMessage"},
      {"ServersToClientNested",
       [] {
         // A kind-0 server change writes the name, the 32-bit server number 7 and then its nested
         // room update. Kind 1 writes only the name "t", so its server number never goes out.
         return Made<WebServerToClientMessage>([](auto& m) {
           m.servers.emplace();
           RoomListUpdate rooms;
           rooms.changes.push_back({kListAddOrUpdate, "r", OneStation()});
           m.servers->changes.push_back({kListAddOrUpdate, "s", 7, rooms});
           m.servers->changes.push_back({kListRemove, "t", 0, std::nullopt});
         });
       },
       Hex("19 02 00 00 00  00 00 00 00 01 73 07 00 00 00 01 00 00 00"
           "  00 00 00 00 01 72 01 00 00 00 00 00 00 00 03 61 62 63 00 01"
           "  01 00 00 00 01 74"),
       "WebServer to client Message 16 bytes", "CWebServerToClientMessage"},
  };
}

// Lets gtest print a failing parameter by its row name instead of dumping the struct's bytes.
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

// Rows without a factory have nothing to build, so the writer suite gets only the rows that can be
// written.
std::vector<WireCase> WritableCases() {
  std::vector<WireCase> out;
  for (auto& c : Cases())
    if (c.make) out.push_back(c);
  return out;
}

class WireFormTest : public ::testing::TestWithParam<WireCase> {};
class WireWriterTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireWriterTest, SendsExactBytes) {
  const auto& c = GetParam();
  SocketPair pair;
  // Hex strings are compared so that a mismatch prints readable bytes instead of raw characters.
  EXPECT_EQ(ToHex(pair.Written(*c.make())), ToHex(c.bytes));
}

TEST_P(WireFormTest, ReaderConsumesExactlyTheMessage) {
  const auto& c = GetParam();
  SocketPair pair;
  // A Ping follows, so a reader that takes a byte too many or too few shows.
  pair.Feed(c.bytes + Hex("0C"));
  StopFlag stop;
  SocketSource source(pair.Near(), &stop);
  auto read = ReadMessage(source);
  ASSERT_TRUE(Succeeded(read));
  const Msg& msg = *read.Value();
  // The first byte of each row is its command, so the reader must report that same command,
  // including variants such as 21 and 26.
  EXPECT_EQ(msg.Command(), static_cast<uint8_t>(c.bytes[0]));
  EXPECT_EQ(msg.Describe(), c.description);
  EXPECT_STREQ(msg.ClassName(), c.className);
  auto next = ReadMessage(source);
  ASSERT_TRUE(Succeeded(next));
  EXPECT_EQ(next.Value()->Describe(), "Ping");

  // What was read writes back to the same bytes (the round trip of every
  // field). Read-only cases hold forms the writer never produces.
  if (c.make) {
    EXPECT_EQ(ToHex(pair.Written(msg)), ToHex(c.bytes));
  }
}

// Each row becomes its own named test, so row names must be unique and usable as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(AllCommands, WireFormTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(AllCommands, WireWriterTest, ::testing::ValuesIn(WritableCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The session's reader reads each message over the last one of its command.
// Every case, in the table's order and then reversed (so that a long list
// is read over by a short one, a kind with a comment by one without, a
// password by none), then a room too large to keep and a small update
// after it, must come out as a fresh read makes it.
TEST(MessageReaderTest, AMessageReadOverTheLastOfItsCommandIsAsAFreshOne) {
  std::string stream;
  std::vector<WireCase> order = Cases();
  const std::vector<WireCase> reversed(order.rbegin(), order.rend());
  order.insert(order.end(), reversed.begin(), reversed.end());
  // Then a room too large to be kept between reads, and a small update.
  OptUserListMessage large;
  large.update.emplace();
  for (int i = 0; i < 3000; ++i)
    large.update->changes.push_back({kUserAddOrUpdate, {0, "a comment", "QA" + std::to_string(i)}});
  // The description and class name are left empty because this test compares each reused read
  // against a fresh read, not against the table.
  order.push_back({"LargeUserList", nullptr, Encode(large).Value(), "", ""});
  // The encoded list must be larger than kKeptMessageBytes, so that the command-0x16 read after it
  // starts from the case where nothing large was kept.
  ASSERT_GT(order.back().bytes.size(), MessageReader::kKeptMessageBytes);
  // Cases()[0] is the Null row, placed between the large list and the small one.
  order.push_back(Cases()[0]);
  for (const auto& c : Cases())
    if (std::string(c.name) == "OptUserListOne") order.push_back(c);
  for (const auto& c : order) stream += c.bytes;

  // Both sources read the same stream. ReadMessage builds every message anew, while MessageReader
  // reads each one over its previous message of the same command.
  MemorySource freshSource(stream), reusedSource(stream);
  MessageReader reader(reusedSource);
  for (const auto& c : order) {
    auto fresh = ReadMessage(freshSource);
    auto reused = reader.Next();
    ASSERT_TRUE(Succeeded(fresh)) << c.name;
    ASSERT_TRUE(Succeeded(reused)) << c.name;
    EXPECT_EQ(reused.Value()->Describe(), fresh.Value()->Describe()) << c.name;
    const auto freshBytes = Encode(*fresh.Value());
    const auto reusedBytes = Encode(*reused.Value());
    ASSERT_TRUE(freshBytes && reusedBytes) << c.name;
    // Comparing the re-encoded bytes, not only Describe, catches fields left over from the message
    // this one was read over.
    EXPECT_EQ(ToHex(reusedBytes.Value()), ToHex(freshBytes.Value())) << c.name;
  }
  // Once the whole stream has been consumed, the next read must fail with kErrPeerClosed.
  EXPECT_TRUE(FailedWith(reader.Next(), kErrPeerClosed));
}

TEST(MessageStateTest, OptionalListsAndDefaults) {
  StopFlag stop;
  SocketPair pair;
  SocketSource source(pair.Near(), &stop);
  // Without an update or list, nothing at all is written.
  EXPECT_EQ(pair.Written(OptUserListMessage()), "");
  EXPECT_EQ(pair.Written(RoomListToWebServerMessage()), "");
  EXPECT_EQ(pair.Written(WebServerToClientMessage()), "");

  // Count 0 gives no update; a negative count an empty one.
  pair.Feed(Hex("16 00 00 00 00  16 FF FF FF FF"));
  auto none = ReadMessage(source);
  auto empty = ReadMessage(source);
  ASSERT_TRUE(Succeeded(none));
  ASSERT_TRUE(Succeeded(empty));
  EXPECT_FALSE(static_cast<OptUserListMessage&>(*none.Value()).update.has_value());
  ASSERT_TRUE(static_cast<OptUserListMessage&>(*empty.Value()).update.has_value());
  EXPECT_TRUE(static_cast<OptUserListMessage&>(*empty.Value()).update->changes.empty());

  // A server change of kind 0 with no rooms reads back with an empty room list,
  // and a room change with M = 0 with no station list.
  pair.Feed(Hex("19 01 00 00 00 00 00 00 00 01 73 05 00 00 00 00 00 00 00"));
  auto servers = ReadMessage(source);
  ASSERT_TRUE(Succeeded(servers));
  // at(0) throws if the read produced no change, which fails the test instead of reading out of
  // range.
  const auto& server = static_cast<WebServerToClientMessage&>(*servers.Value()).servers->changes.at(0);
  ASSERT_TRUE(server.rooms.has_value());
  EXPECT_TRUE(server.rooms->changes.empty());
  EXPECT_EQ(server.serverNumber, 5);
  pair.Feed(Hex("17 01 00 00 00 00 00 00 00 01 72 00 00 00 00"));
  auto rooms = ReadMessage(source);
  ASSERT_TRUE(Succeeded(rooms));
  EXPECT_FALSE(static_cast<RoomListToWebServerMessage&>(*rooms.Value()).rooms->changes.at(0).stations.has_value());

  // A command-4 join never carries a password; new messages start empty.
  JoinMessage join;
  // A default JoinMessage uses command 4, the form that carries no password.
  EXPECT_EQ(join.Command(), kCmdJoin);
  VersionMessage version;
  EXPECT_EQ(version.Command(), kCmdVersion);
  EXPECT_EQ(version.volumeSerial, 0u);
  SoundMessage silence;
  EXPECT_EQ(silence.Command(), kCmdSilence);
  // A default SoundMessage starts as silence, with an all-zero payload.
  EXPECT_EQ(silence.payload, SoundPayload{});
  // The room list writer keeps one comment per callsign.
  RoomListMessage uneven;
  uneven.callsigns = {"a", "b"};
  uneven.comments = {"x", "y", "z"};
  // Three comments against two callsigns: the count follows the callsigns, so the extra comment
  // "z" is not written.
  EXPECT_EQ(ToHex(pair.Written(uneven)), ToHex(Hex("05 02 00 00 00 01 61 01 62 01 78 01 79")));
}

TEST(MessageWriterTest, ATextTooLongForTheWireFailsTheWholeMessageAndNothingGoesOut) {
  // One byte more than kMaxTextLength, the longest text the wire accepts.
  const std::string tooLong(kMaxTextLength + 1, 'x');
  std::vector<std::unique_ptr<Msg>> messages;
  messages.push_back(Made<TextMessage>([&](auto& m) { m.text = tooLong; }));
  messages.push_back(Made<JoinMessage>([&](auto& m) { m.comment = tooLong; }));
  messages.push_back(Made<ListRestrictionsMessage>([&](auto& m) {
    m.restrictions.resize(2);
    m.restrictions[1].restrictedBy = tooLong;
  }));
  // A station at the bottom of a server's room list.
  messages.push_back(Made<WebServerToClientMessage>([&](auto& m) {
    RoomListUpdate rooms;
    // The over-long callsign sits three lists down: inside a station remove, inside a room, inside
    // a server change. Even at that depth it must fail the whole encode.
    rooms.changes.push_back({kListAddOrUpdate, "r", UserListUpdate{{{kUserRemove, UserEntry{0, "", tooLong}}}}});
    m.servers.emplace();
    m.servers->changes.push_back({kListAddOrUpdate, "s", 1, rooms});
  }));
  for (const auto& msg : messages) {
    EXPECT_TRUE(FailedWith(Encode(*msg), kErrTextTooLong)) << msg->ClassName();
    SocketPair pair;
    // SendMessage must fail with the same error as Encode, and the drained pair must be empty.
    // This shows the length check runs before any byte is written.
    EXPECT_TRUE(FailedWith(SendMessage(pair.Near(), *msg, nullptr), kErrTextTooLong)) << msg->ClassName();
    EXPECT_EQ(pair.Drain(), "") << msg->ClassName();
  }
  // A message that sends nothing at all has not failed.
  auto nothing = Encode(OptUserListMessage());
  ASSERT_TRUE(Succeeded(nothing));
  EXPECT_EQ(nothing.Value(), "");
}

TEST(MessageStateTest, ErrorDescriptionsNameTheClass) {
  struct Case {
    std::unique_ptr<Msg> msg;
    uint8_t command;
    const char* text;
  };
  std::vector<Case> cases;
  // Each message type set to a command outside its own forms describes itself as an error, naming
  // its class and the command number.
  cases.push_back({std::make_unique<Msg>(), 1, "Error CMsg with Command 1"});
  cases.push_back({std::make_unique<JoinMessage>(), 5, "Error CJoinMessage with Command 5"});
  cases.push_back({std::make_unique<TalkingMessage>(), 7, "Error CTalkingMessage with Command 7"});
  cases.push_back({std::make_unique<TextMessage>(), 12, "Error CTextMessage with Command 12"});
  cases.push_back({std::make_unique<SoundMessage>(), 3, "Error CSoundMessage with Command 3"});
  cases.push_back({std::make_unique<AdminRequestMessage>(), 1, "Error CAdminRequestMessage with Command 1"});
  cases.push_back({std::make_unique<AdminNotifyMessage>(), 1, "Error CAdminNotifyMessage with Command 1"});
  cases.push_back(
      {std::make_unique<ListRestrictionsMessage>(), 1, "Error CListRestrictionsMessage with Command 1"});
  cases.push_back({std::make_unique<AddRestrictionMessage>(), 19, "Error CAddRestrictionMessage with Command 19"});
  cases.push_back(
      {std::make_unique<RemoveRestrictionMessage>(), 18, "Error CRemoveRestrictionMessage with Command 18"});
  cases.push_back(
      {std::make_unique<ConnectToWebServerMessage>(), 2, "Error CConnectToWebServerMessage with Command 2"});
  for (auto& c : cases) {
    c.msg->SetCommand(c.command);
    EXPECT_EQ(c.msg->Describe(), c.text);
  }
}

}  // namespace
}  // namespace olvek

// vyra-server's administration: the administrator's log-on, statistics and
// restrictions, with stations speaking the protocol on loopback and the
// server's time on clocks the test moves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>

#include "support/Eventually.h"
#include "support/StatusAssert.h"
#include "support/TempDir.h"
#include "support/TestStation.h"
#include "vyra-server/AdminLockout.h"
#include "vyra-server/RestrictionFile.h"
#include "vyra-server/Restrictions.h"
#include "vyra-server/VyraServer.h"

namespace olvek {
namespace {

using server::AdminLockout;
using server::RestrictionFile;
using server::Restrictions;
using server::ServerOptions;
using server::VyraServer;
using test::Eventually;
using test::TestStation;

// The password SetUp starts the server with, and the one BecomeAdmin sends.
constexpr const char* kPassword = "s3cret";

// The address fields are left as RestrictedUserInfo constructs them.
RestrictedUserInfo Record(int32_t kind, const std::string& callsign, int64_t end) {
  RestrictedUserInfo record;
  record.restriction = kind;
  record.callsign = callsign;
  record.end = end;
  return record;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Compares callsigns exactly. Case-insensitive matching is up to the server, not this helper.
bool Listed(const VyraServer& server, const std::string& room, const std::string& callsign) {
  const auto stations = server.Stations(room);
  return std::find(stations.begin(), stations.end(), callsign) != stations.end();
}

class VyraServerAdminTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(kPassword); }
  void TearDown() override {
    if (server) server->Stop();
  }

  // Stops any running server first, so a test can start it again on the same state file, or with
  // another password. Port 0 lets the system choose, and Port() reads the choice back.
  // recordReceived is what makes ReceivedMessages, and so EndTxFrom, work. Restriction ends are
  // compared with `wall`, in seconds, which tests move directly.
  void Start(const std::string& adminPassword) {
    if (server) server->Stop();
    ServerOptions options;
    options.port = 0;
    options.pingIntervalMs = 0;
    options.courtesy = false;
    options.recordReceived = true;
    options.clock = &clock;
    options.wallClock = [this] { return wall.load(); };
    options.adminPassword = adminPassword;
    options.stateFile = stateFile;
    // The log vector is guarded because Logged reads it while the server may be appending.
    options.log = [this](const std::string& line) {
      std::lock_guard<std::mutex> guard(logLock);
      log.push_back(line);
    };
    server = std::make_unique<VyraServer>(options);
    ASSERT_TRUE(test::Succeeded(server->Start()));
  }

  // The first admin notification is the server's sign of acceptance. Count is cumulative, so this
  // suits only a station that has not been made administrator before.
  static void BecomeAdmin(TestStation& admin) {
    AdminRequestMessage request;
    request.text = kPassword;
    ASSERT_TRUE(test::Succeeded(admin.Write(request)));
    ASSERT_TRUE(Eventually([&] { return admin.Count(kCmdAdminNotify) >= 1; }));
  }
  // The whole list: the records, then the stations without one.
  static std::vector<RestrictedUserInfo> WholeList(TestStation& admin) {
    // Counting the lists first means the wait below ends on this request's answer, not an earlier
    // one. Restrictions() then holds that answer.
    const size_t lists = admin.Count(kCmdListRestrictions);
    EXPECT_TRUE(test::Succeeded(admin.Write(Msg(kCmdGetRestrict))));
    EXPECT_TRUE(Eventually([&] { return admin.Count(kCmdListRestrictions) == lists + 1; }));
    return admin.Restrictions();
  }
  // The records of the list.
  static std::vector<RestrictedUserInfo> List(TestStation& admin) {
    std::vector<RestrictedUserInfo> records;
    for (auto& record : WholeList(admin))
      if (record.restriction != kNotRestricted) records.push_back(std::move(record));
    return records;
  }
  // Sends `msg`, then asks for the list: its answer shows `msg` handled.
  static std::vector<RestrictedUserInfo> Apply(TestStation& admin, const Msg& msg) {
    EXPECT_TRUE(test::Succeeded(admin.Write(msg)));
    return List(admin);
  }
  static std::vector<RestrictedUserInfo> Add(TestStation& admin, const RestrictedUserInfo& record) {
    AddRestrictionMessage add;
    add.record = record;
    return Apply(admin, add);
  }
  static std::vector<RestrictedUserInfo> Remove(TestStation& admin, const std::string& callsign) {
    RemoveRestrictionMessage remove;
    remove.record.callsign = callsign;
    return Apply(admin, remove);
  }
  // A whole turn of `packets`, handled by the server when this returns.
  void Turn(TestStation& talker, const std::string& callsign, int packets) {
    const auto endsBefore = EndTxFrom(callsign);
    ASSERT_TRUE(test::Succeeded(talker.Talk(packets, clock)));
    ASSERT_TRUE(test::Succeeded(talker.EndTx()));
    ASSERT_TRUE(Eventually([&] { return EndTxFrom(callsign) == endsBefore + 1; }));
  }
  size_t EndTxFrom(const std::string& callsign) const {
    const auto received = server->ReceivedMessages();
    return static_cast<size_t>(std::count_if(received.begin(), received.end(), [&](const server::Received& r) {
      return r.callsign == callsign && r.command == kCmdEndTx;
    }));
  }

  // The log lines that contain `text`.
  size_t Logged(const std::string& text) {
    std::lock_guard<std::mutex> guard(logLock);
    return static_cast<size_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.find(text) != line.npos; }));
  }
  // Whether the server makes `station` administrator for `password`. It
  // answers a version message in turn, so once that answer is in, so is
  // any answer to the password.
  static bool AcceptedAsAdmin(TestStation& station, const std::string& password) {
    const size_t notices = station.Count(kCmdAdminNotify);
    const size_t versions = station.Count(kCmdVersion);
    AdminRequestMessage request;
    request.text = password;
    VersionMessage version;
    version.version = 250;
    EXPECT_TRUE(test::Succeeded(station.Write(request)));
    EXPECT_TRUE(test::Succeeded(station.Write(version)));
    EXPECT_TRUE(Eventually([&] { return station.Count(kCmdVersion) > versions; }));
    return station.Count(kCmdAdminNotify) > notices;
  }

  test::TempDir dir{"vyra-admin"};
  std::string stateFile = dir.File("restrictions");
  ManualClock clock;
  // Restriction ends are compared with this time, in seconds; tests move it with += to make ends
  // pass.
  std::atomic<int64_t> wall{1'700'000'000};
  std::unique_ptr<VyraServer> server;
  std::mutex logLock;
  std::vector<std::string> log;
};

TEST_F(VyraServerAdminTest, AMutedStationIsNotRelayedUntilRemovedOrExpired) {
  TestStation admin(server->Port(), "QA1AD", "ADMIN");
  TestStation talker(server->Port(), "QB2CD", "R1");
  TestStation listener(server->Port(), "QC3DE", "R1");
  // The administrator is in ADMIN, so two stations in R1 means talker and listener have both
  // joined.
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 2; }));
  BecomeAdmin(admin);
  ASSERT_TRUE(List(admin).empty());

  // Matched whatever the case of the callsign.
  const auto listed = Add(admin, Record(kMuted, "qb2cd", wall + 60));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].callsign, "qb2cd");
  EXPECT_EQ(listed[0].restriction, kMuted);
  EXPECT_EQ(listed[0].end, wall + 60);
  Turn(talker, "QB2CD", 3);
  EXPECT_TRUE(server->Talker("R1").empty());

  // Released: what the listener hears next is exactly the next turn, so the
  // muted packets were never queued ahead of it.
  ASSERT_TRUE(Remove(admin, "QB2CD").empty());
  Turn(talker, "QB2CD", 2);
  // Exactly two: none of the three muted packets reach the listener afterwards.
  ASSERT_TRUE(Eventually([&] { return listener.Count(kCmdSound) == 2; }));

  // A mute ends by itself when its end passes.
  ASSERT_EQ(Add(admin, Record(kMuted, "QB2CD", wall + 60)).size(), 1u);
  Turn(talker, "QB2CD", 1);
  // The mute ended 60 s from the old time, so now equals its end. RestrictionsTest shows a record
  // no longer holds at its end.
  wall += 60;
  Turn(talker, "QB2CD", 4);
  // 2 + 4 = 6; the single muted packet is not among them.
  ASSERT_TRUE(Eventually([&] { return listener.Count(kCmdSound) == 6; }));
  EXPECT_TRUE(List(admin).empty());  // the expired record is dropped
  EXPECT_EQ(listener.Count(kCmdSound), 6u);
}

TEST_F(VyraServerAdminTest, KickDisconnectsUntilItsEndAndBanHoldsWhateverItsEnd) {
  struct Case {
    int32_t kind;
    int64_t endFromNow;
    bool backAfterAYear;
  };
  // A kick ending in 60 s lapses within the year; a ban whose end is already 100 s past still
  // refuses.
  const Case cases[] = {{kKicked, 60, true}, {kBanned, -100, false}};
  TestStation admin(server->Port(), "QA1AD", "ADMIN");
  BecomeAdmin(admin);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TestStation victim(server->Port(), "QD4EF", "R1");
    ASSERT_TRUE(Eventually([&] { return Listed(*server, "R1", "QD4EF"); }));
    // The returned list is not needed; asking for it only makes sure the record is in place.
    Add(admin, Record(c.kind, "QD4EF", wall + c.endFromNow));
    // Told why, then gone from the room at once.
    ASSERT_TRUE(Eventually([&] { return victim.Count(kCmdText) == 1; }));
    EXPECT_FALSE(Listed(*server, "R1", "QD4EF"));
    {
      // A lower-case callsign is refused as well. The scope closes this connection before the
      // clock jumps a year.
      TestStation again(server->Port(), "qd4ef", "R1");
      ASSERT_TRUE(Eventually([&] { return again.Count(kCmdText) == 1; }));
      EXPECT_FALSE(Listed(*server, "R1", "qd4ef"));
    }
    wall += 365 * 24 * 3600;
    TestStation later(server->Port(), "QD4EF", "R1");
    if (c.backAfterAYear) {
      ASSERT_TRUE(Eventually([&] { return Listed(*server, "R1", "QD4EF"); }));
    } else {
      ASSERT_TRUE(Eventually([&] { return later.Count(kCmdText) == 1; }));
      EXPECT_FALSE(Listed(*server, "R1", "QD4EF"));
      // Once the ban is removed the list is empty, and a fresh connection joins the room.
      EXPECT_EQ(Remove(admin, "QD4EF").size(), 0u);
      TestStation lifted(server->Port(), "QD4EF", "R1");
      ASSERT_TRUE(Eventually([&] { return Listed(*server, "R1", "QD4EF"); }));
    }
  }
  EXPECT_TRUE(Listed(*server, "ADMIN", "QA1AD"));
}

TEST_F(VyraServerAdminTest, AStationWithoutRightsChangesNothingAndHearsNothing) {
  struct Case {
    const char* name;
    std::string serverPassword;
    std::optional<std::string> sent;
  };
  const Case cases[] = {
      {"never asked", kPassword, std::nullopt},
      {"wrong", kPassword, "s3creT"},
      {"longer", kPassword, "s3cret!"},
      {"shorter", kPassword, "s3cre"},
      {"empty on a server without one", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no state file and a fresh server, so no record carries over from one
    // case to the next.
    std::filesystem::remove(stateFile);
    Start(c.serverPassword);
    const std::vector<RestrictedUserInfo> before{Record(kBanned, "QZ9ZZ", 0)};
    // On a server without a password nobody can become administrator, so no record is added there;
    // hence the 0 expected at the end.
    if (!c.serverPassword.empty()) {
      TestStation admin(server->Port(), "QA1AD", "ADMIN");
      BecomeAdmin(admin);
      Add(admin, before[0]);
    }
    TestStation target(server->Port(), "QB2CD", "R1");
    TestStation intruder(server->Port(), "QE5FG", "R1");
    ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 2; }));
    if (c.sent) {
      AdminRequestMessage request;
      request.text = *c.sent;
      ASSERT_TRUE(test::Succeeded(intruder.Write(request)));
    }
    AddRestrictionMessage kick;
    kick.record = Record(kKicked, "QB2CD", wall + 60);
    RemoveRestrictionMessage unban;
    unban.record.callsign = "QZ9ZZ";
    // The three requests and the end of transmission travel on one connection. Once the server has
    // recorded that EndTx, it has handled the three before it.
    ASSERT_TRUE(test::Succeeded(intruder.Write(Msg(kCmdGetRestrict))));
    ASSERT_TRUE(test::Succeeded(intruder.Write(kick)));
    ASSERT_TRUE(test::Succeeded(intruder.Write(unban)));
    ASSERT_TRUE(test::Succeeded(intruder.EndTx()));
    ASSERT_TRUE(Eventually([&] { return EndTxFrom("QE5FG") == 1; }));
    // A station joining reaches the intruder after anything its requests
    // could have brought.
    const size_t updates = intruder.Count(kCmdOptUserList);
    TestStation joining(server->Port(), "QF6GH", "R1");
    ASSERT_TRUE(Eventually([&] { return intruder.Count(kCmdOptUserList) > updates; }));
    EXPECT_EQ(intruder.Count(kCmdAdminNotify), 0u);
    EXPECT_EQ(intruder.Count(kCmdListRestrictions), 0u);
    EXPECT_TRUE(Listed(*server, "R1", "QB2CD"));
    EXPECT_EQ(target.Count(kCmdText), 0u);
    // The records are exactly what the administrator left: one on a server with a password, none
    // otherwise.
    EXPECT_EQ(server->RestrictionRecords().size(), c.serverPassword.empty() ? 0u : 1u);
  }
}

TEST_F(VyraServerAdminTest, AdminNotifyNamesEachStationAndRoomAndFollowsChanges) {
  TestStation admin(server->Port(), "QA1AD", "ADMIN");
  TestStation talker(server->Port(), "QB2CD", "R1");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 1 && server->Stations("ADMIN").size() == 1; }));
  BecomeAdmin(admin);
  // Returns a pointer into `users`, so it is valid only while that vector lives. `first` and
  // `later` are kept as copies for this reason.
  auto find = [](const std::vector<AdminUserStuff>& users, const std::string& call) -> const AdminUserStuff* {
    for (const auto& u : users)
      if (u.callsign == call) return &u;
    return nullptr;
  };
  auto first = admin.Statistics();
  ASSERT_EQ(first.size(), 2u);
  ASSERT_NE(find(first, "QB2CD"), nullptr);
  EXPECT_EQ(find(first, "QB2CD")->room, "R1");
  // 250 is the version TestStation sends when it logs on.
  EXPECT_EQ(find(first, "QB2CD")->version, 250);
  EXPECT_EQ(find(first, "QA1AD")->room, "ADMIN");

  // A log-on and a talker: the next notice, once the throttle lets it go,
  // shows both.
  TestStation newcomer(server->Port(), "QC3DE", "R2");
  ASSERT_TRUE(Eventually([&] { return Listed(*server, "R2", "QC3DE"); }));
  ASSERT_TRUE(test::Succeeded(talker.Talk(1, clock)));
  ASSERT_TRUE(Eventually([&] { return server->Talker("R1") == "QB2CD"; }));
  // Moving the manual clock a second lets the throttled notice go out.
  clock.Advance(1000);
  ASSERT_TRUE(Eventually([&] { return admin.Statistics().size() == 3; }));
  const auto later = admin.Statistics();
  ASSERT_NE(find(later, "QC3DE"), nullptr);
  EXPECT_EQ(find(later, "QC3DE")->room, "R2");
  EXPECT_TRUE(find(later, "QB2CD")->transmitting);
  EXPECT_GT(find(later, "QB2CD")->received, 0u);
  EXPECT_GT(find(later, "QB2CD")->transmitted, 0u);
}

TEST_F(VyraServerAdminTest, RestrictionsSurviveARestartInAPrivateFile) {
  RestrictedUserInfo mute = Record(kMuted, "QB2CD", wall + 3600);
  mute.ip1 = 10;
  mute.ip4 = 7;
  mute.id = 0x1A2B;
  // A tab, a backslash and a line break: characters the tab-separated, line-based state file has
  // to escape and restore.
  mute.reason = "tab\there, back\\slash and\nline";
  mute.restrictedBy = "R1";
  std::vector<RestrictedUserInfo> before;
  {
    TestStation admin(server->Port(), "QA1AD", "ADMIN");
    BecomeAdmin(admin);
    Add(admin, mute);
    // `before` is the list after both Adds: the mute, then the ban.
    before = Add(admin, Record(kBanned, "QD4EF", 0));
  }
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0], mute);
  server->Stop();
  struct stat info {};
  ASSERT_EQ(::stat(stateFile.c_str(), &info), 0);
  // The state file is readable by its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing left over from the writes beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

  // The new server reads the records back unchanged and enforces the ban at once.
  Start(kPassword);
  EXPECT_EQ(server->RestrictionRecords(), before);
  TestStation banned(server->Port(), "QD4EF", "R1");
  ASSERT_TRUE(Eventually([&] { return banned.Count(kCmdText) == 1; }));
  EXPECT_FALSE(Listed(*server, "R1", "QD4EF"));
}

TEST_F(VyraServerAdminTest, AStateFileThatDoesNotReadStopsTheStartUntouched) {
  server->Stop();
  const std::string broken[] = {
      "# restrictions\n3\t0\t0.0.0.0\t00000000\tQB2CD\t\t\ngarbage\n",
      "1\t99\t0.0.0\t00000000\tQB2CD\t\t\n",      // three octets
      "1\tsoon\t0.0.0.0\t00000000\tQB2CD\t\t\n",  // no number
      "1\t99\t0.0.0.0\t00000000\tQB2CD\tbad \\q\t\n",
  };
  for (const auto& text : broken) {
    SCOPED_TRACE(text);
    { std::ofstream(stateFile, std::ios::binary) << text; }
    ServerOptions options;
    options.port = 0;
    options.stateFile = stateFile;
    VyraServer refused(options);
    // Every broken file stops the start, and the file is left byte for byte as written.
    EXPECT_FALSE(refused.Start().Ok());
    EXPECT_EQ(ReadAll(stateFile), text);
  }
  // Not regular files: refused at once, never waited on, and left there.
  const struct {
    const char* name;
    std::function<void()> make;
    std::filesystem::file_type type;
  } others[] = {
      {"a directory", [&] { std::filesystem::create_directory(stateFile); }, std::filesystem::file_type::directory},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(stateFile.c_str(), 0600), 0); }, std::filesystem::file_type::fifo},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.name);
    std::filesystem::remove(stateFile);
    other.make();
    ServerOptions options;
    options.port = 0;
    options.stateFile = stateFile;
    VyraServer refused(options);
    // Started on another thread. Opening a FIFO for reading blocks until a writer appears, and a
    // start caught that way must fail the test rather than hang it.
    auto started = std::async(std::launch::async, [&] { return refused.Start().Ok(); });
    if (!Eventually([&] { return started.wait_for(std::chrono::seconds(0)) == std::future_status::ready; })) {
      // Lets a start that waits for a writer go on, so that the test ends.
      ::close(::open(stateFile.c_str(), O_WRONLY | O_NONBLOCK));
      FAIL() << "the start waits on the state file";
    }
    EXPECT_FALSE(started.get());
    // The path still exists, with its type unchanged.
    EXPECT_EQ(std::filesystem::status(stateFile).type(), other.type);
  }
}

// The matching rules on their own, including addresses that no station
// could have reached end to end on loopback alone.
TEST(RestrictionsTest, ACallsignNamesItsStationAloneAndOnlyARecordWithoutOneNamesAnAddress) {
  RestrictedUserInfo withAddress = Record(kMuted, "QB2CD", 100);
  withAddress.ip1 = 192;
  withAddress.ip2 = 168;
  withAddress.ip3 = 1;
  withAddress.ip4 = 20;
  // The four octets of withAddress packed into one number, with ip1 as the top byte.
  const uint32_t itsAddress = 0xC0A80114;
  RestrictedUserInfo addressOnly = withAddress;
  addressOnly.callsign.clear();
  RestrictedUserInfo outOfRange = addressOnly;
  outOfRange.ip4 = 276;  // 20 + 256: must not wrap onto .20
  struct Case {
    const char* name;
    RestrictedUserInfo record;
    std::string callsign;
    uint32_t address;
    int64_t now;
    bool mutes;
    bool refuses;
  };
  // "at its end" expects false, so a record holds only while now is before its end. A kick refuses
  // until then; a ban refuses whatever its end. Kind 7 does nothing.
  const Case cases[] = {
      {"by callsign, any case, from anywhere", withAddress, "qb2cd", 0x0A000001, 99, true, false},
      {"a callsign's address names nobody else", withAddress, "QZ9ZZ", itsAddress, 99, false, false},
      {"no callsign: by address", addressOnly, "QZ9ZZ", itsAddress, 99, true, false},
      {"no callsign: another address", addressOnly, "QB2CD", itsAddress + 1, 99, false, false},
      {"at its end", withAddress, "QB2CD", itsAddress, 100, false, false},
      {"0.0.0.0 names no address", Record(kMuted, "", 100), "QZ9ZZ", 0, 99, false, false},
      {"octet out of range", outOfRange, "QZ9ZZ", itsAddress, 99, false, false},
      {"kick before its end", Record(kKicked, "QB2CD", 100), "QB2CD", 0, 99, false, true},
      {"kick at its end", Record(kKicked, "QB2CD", 100), "QB2CD", 0, 100, false, false},
      {"ban long after its end", Record(kBanned, "QB2CD", 100), "QB2CD", 0, 1'000'000, false, true},
      {"not restricted", Record(kNotRestricted, "QB2CD", 100), "QB2CD", 0, 99, false, false},
      {"unknown kind", Record(7, "QB2CD", 100), "QB2CD", 0, 99, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Restrictions list({c.record});
    EXPECT_EQ(list.Mutes(c.callsign, c.address, c.now), c.mutes);
    EXPECT_EQ(list.Refuses(c.callsign, c.address, c.now), c.refuses);
    // The session that set a record is never held by it.
    EXPECT_FALSE(list.Mutes(c.callsign, c.address, c.now, {Restrictions::KeyOf(c.record)}));
    EXPECT_FALSE(list.Refuses(c.callsign, c.address, c.now, {Restrictions::KeyOf(c.record)}));
  }
}

TEST(RestrictionsTest, AddReplacesTheSameStationAndExpiredOnesAreDropped) {
  RestrictedUserInfo firstAddress = Record(kBanned, "", 0);
  firstAddress.ip1 = 10;
  firstAddress.ip4 = 1;
  RestrictedUserInfo secondAddress = firstAddress;
  secondAddress.ip4 = 2;
  Restrictions list;
  list.Add(Record(kMuted, "QB2CD", 100));
  // Same callsign in another case: it replaces the mute, so four records remain. They are the ban
  // on QB2CD, the kick on QC3DE and the two address bans.
  list.Add(Record(kBanned, "qb2cd", 0));
  list.Add(Record(kKicked, "QC3DE", 50));
  list.Add(firstAddress);
  list.Add(secondAddress);  // another address: another record
  ASSERT_EQ(list.Records().size(), 4u);
  EXPECT_EQ(list.Records()[0].restriction, kBanned);
  // True because the kick ends at 50 and is dropped; with nothing left to drop, the next call
  // returns false.
  EXPECT_TRUE(list.DropExpired(50));
  ASSERT_EQ(list.Records().size(), 3u);  // the bans stay whatever their end
  EXPECT_FALSE(list.DropExpired(1'000'000));
  // Remove matches the station regardless of kind and callsign case. An unknown callsign removes
  // nothing, and an address-only record is matched by its address.
  EXPECT_FALSE(list.Remove(Record(kNotRestricted, "QZ9ZZ", 0)));
  EXPECT_TRUE(list.Remove(Record(kNotRestricted, "Qb2Cd", 0)));
  EXPECT_TRUE(list.Remove(firstAddress));
  ASSERT_EQ(list.Records().size(), 1u);
  EXPECT_EQ(list.Records()[0], secondAddress);
}

TEST_F(VyraServerAdminTest, TheListNamesTheStationsWithoutARecordByTheirRoom) {
  TestStation admin(server->Port(), "QA1AD", "ADMIN");
  TestStation other(server->Port(), "QB2CD", "R1");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 1; }));
  BecomeAdmin(admin);
  RestrictedUserInfo mute;
  mute.callsign = "qb2cd";
  mute.restriction = kMuted;
  mute.end = wall + 3600;
  std::vector<RestrictedUserInfo> whole = WholeList(admin);
  // Both logged-on stations, the administrator and QB2CD, appear without a record.
  ASSERT_EQ(whole.size(), 2u) << whole.at(0).callsign;
  const auto station = std::find_if(whole.begin(), whole.end(), [](const auto& r) { return r.callsign == "QB2CD"; });
  ASSERT_NE(station, whole.end());
  EXPECT_EQ(station->restriction, kNotRestricted);
  // For a station without a record, restrictedBy carries its room, and the address is the one it
  // connected from.
  EXPECT_EQ(station->restrictedBy, "R1");
  EXPECT_EQ(station->AddressText(), "127.0.0.1");
  // Once restricted, it is listed by its record alone.
  (void)Add(admin, mute);
  whole = WholeList(admin);
  EXPECT_EQ(std::count_if(whole.begin(), whole.end(), [](const auto& r) { return r.callsign == "QB2CD"; }), 0);
  EXPECT_EQ(std::count_if(whole.begin(), whole.end(), [](const auto& r) { return r.callsign == "qb2cd"; }), 1);
}

// Every station here connects from 127.0.0.1, as two behind one NAT would.
TEST_F(VyraServerAdminTest, AnAdministratorWhoRestrictsAStationOnItsOwnAddressStaysOnAndCanReconnect) {
  const struct {
    const char* name;
    int32_t kind;
    bool addressAlone;  // the record names no callsign
  } cases[] = {
      {"mute", kMuted, false},
      {"kick", kKicked, false},
      {"ban", kBanned, false},
      {"ban of the address", kBanned, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(stateFile);
    Start(kPassword);
    auto admin = std::make_unique<TestStation>(server->Port(), "QA1AD", "R1");
    TestStation other(server->Port(), "QB2CD", "R1");
    ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 2; }));
    BecomeAdmin(*admin);
    // The other station's entry as the list shows it, with the address
    // the two share.
    const auto whole = WholeList(*admin);
    const auto entry = std::find_if(whole.begin(), whole.end(), [](const auto& r) { return r.callsign == "QB2CD"; });
    ASSERT_NE(entry, whole.end());
    ASSERT_EQ(entry->AddressText(), "127.0.0.1");
    RestrictedUserInfo record = *entry;
    record.restriction = c.kind;
    record.end = wall + 3600;
    if (c.addressAlone) record.callsign.clear();
    Add(*admin, record);
    if (c.kind == kMuted) {
      Turn(other, "QB2CD", 2);
      EXPECT_TRUE(server->Talker("R1").empty());
    } else {
      ASSERT_TRUE(Eventually([&] { return other.Count(kCmdText) == 1; }));
      EXPECT_FALSE(Listed(*server, "R1", "QB2CD"));
    }
    // The administrator is neither removed nor muted.
    ASSERT_TRUE(test::Succeeded(admin->Talk(1, clock)));
    ASSERT_TRUE(Eventually([&] { return server->Talker("R1") == "QA1AD"; }));
    ASSERT_TRUE(test::Succeeded(admin->EndTx()));
    EXPECT_EQ(admin->Count(kCmdText), 0u);
    EXPECT_TRUE(Listed(*server, "R1", "QA1AD"));
    if (c.addressAlone) continue;  // that record names the administrator's next session too
    // The administrator disconnects and comes back. A record naming a callsign does not hold
    // another callsign from the same address, so it rejoins and is accepted again.
    admin.reset();
    ASSERT_TRUE(Eventually([&] { return !Listed(*server, "R1", "QA1AD"); }));
    TestStation again(server->Port(), "QA1AD", "R1");
    ASSERT_TRUE(Eventually([&] { return Listed(*server, "R1", "QA1AD"); }));
    EXPECT_TRUE(AcceptedAsAdmin(again, kPassword));
  }
}

TEST_F(VyraServerAdminTest, FiveWrongPasswordsLockTheirAddressOutForAMinuteTheRightOneToo) {
  TestStation guesser(server->Port(), "QE5FG", "R1");
  TestStation neighbour(server->Port(), "QF6GH", "R1");  // on the same address
  TestStation elsewhere(server->Port(), "QA1AD", "R1", "127.0.0.2");
  ASSERT_TRUE(Eventually([&] { return server->Stations("R1").size() == 3; }));
  // No guess is accepted, locked out or not.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(AcceptedAsAdmin(guesser, "guess" + std::to_string(i)));
  EXPECT_FALSE(AcceptedAsAdmin(guesser, kPassword));
  EXPECT_FALSE(AcceptedAsAdmin(neighbour, kPassword));
  // The lock-out belongs to 127.0.0.1. A correct password from there fails for both stations, but
  // succeeds from 127.0.0.2.
  EXPECT_TRUE(AcceptedAsAdmin(elsewhere, kPassword));
  // The guesses before the lock-out, then the lock-out once.
  EXPECT_EQ(Logged("wrong administrator password"), 4u);
  EXPECT_EQ(Logged("127.0.0.1 are ignored for a minute"), 1u);
  // The manual clock did not move during the guesses, so the lock began at the same moment. It
  // holds 59 999 ms later and is over at 60 000.
  clock.Advance(59'999);
  EXPECT_FALSE(AcceptedAsAdmin(guesser, kPassword));
  clock.Advance(1);
  EXPECT_TRUE(AcceptedAsAdmin(guesser, kPassword));
}

TEST(AdminLockoutTest, CountsTheWrongOnesOfTheLastMinuteAndLocksForAMinute) {
  AdminLockout lockout;
  const uint32_t one = 0x7F000001;
  const uint32_t other = 0x7F000002;
  for (uint32_t at : {0u, 1000u, 2000u, 3000u}) EXPECT_FALSE(lockout.Wrong(one, at));
  // A minute after the first, it no longer counts: four in the minute.
  EXPECT_FALSE(lockout.Wrong(one, 60'000));
  EXPECT_FALSE(lockout.LockedOut(one, 60'000));
  // Now 1000, 2000, 3000, 60 000 and 60 001 make five, and the address is locked.
  EXPECT_TRUE(lockout.Wrong(one, 60'001));
  EXPECT_TRUE(lockout.LockedOut(one, 60'001));
  EXPECT_FALSE(lockout.LockedOut(other, 60'001));
  EXPECT_FALSE(lockout.Wrong(one, 70'000));  // one lock-out, however many more
  // The lock runs from 60 001 while now is below 120 001, so other addresses stay untouched
  // throughout.
  EXPECT_TRUE(lockout.LockedOut(one, 120'000));
  EXPECT_FALSE(lockout.LockedOut(one, 120'001));
  // After it, counting starts afresh; a right password clears the count.
  for (uint32_t at : {120'001u, 120'002u, 120'003u, 120'004u}) EXPECT_FALSE(lockout.Wrong(one, at));
  // Right clears the four wrong ones just counted, so the next wrong one is the first of a new
  // count.
  lockout.Right(one);
  EXPECT_FALSE(lockout.Wrong(one, 120'005));
  EXPECT_FALSE(lockout.LockedOut(one, 120'005));
}

}  // namespace
}  // namespace olvek

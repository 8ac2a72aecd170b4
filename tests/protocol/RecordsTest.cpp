/*
 * Checks the text forms of `RestrictedUserInfo` and how its end time is read and written, and the
 * statistics line of `AdminUserStuff`. Id, address, kind and expiry texts are tested with the
 * fields set directly. The end time is read from a socket and written to a byte sink. Statistics
 * lines are checked in sequence, because each call compares against, and updates, the room it was
 * given.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "protocol/AdminMessages.h"
#include "protocol/RestrictedUserInfo.h"
#include "support/SocketPair.h"
#include "support/StatusAssert.h"

namespace olvek {
namespace {

using test::Hex;
using test::SocketPair;
using test::Succeeded;

// `IdText` pads to eight lowercase hex digits. `AddressText` prints the four address fields in
// decimal as they stand, so values such as 300 and -1 pass through unchanged.
TEST(RestrictedUserInfoTest, Texts) {
  RestrictedUserInfo r;
  EXPECT_EQ(r.IdText(), "00000000");
  EXPECT_EQ(r.AddressText(), "0.0.0.0");
  r.id = 0x1A2B;
  EXPECT_EQ(r.IdText(), "00001a2b");
  r.id = 0x80000001;
  EXPECT_EQ(r.IdText(), "80000001");
  r.ip1 = 10;
  r.ip2 = 300;
  r.ip3 = -1;
  r.ip4 = 7;
  EXPECT_EQ(r.AddressText(), "10.300.-1.7");

  struct KindCase {
    int32_t kind;
    const char* text;
    bool hasExpiry;
  };
  // A nonzero end makes `ExpiryText` depend only on the kind; only kinds 1 and 2 give a date.
  r.end = 1700000000;
  for (const auto& c : {KindCase{0, "Not Restricted", false}, KindCase{1, "Muted", true},
                        KindCase{2, "Kicked", true}, KindCase{3, "Banned", false},
                        KindCase{4, "??????????", false}, KindCase{-1, "??????????", false}}) {
    r.restriction = c.kind;
    EXPECT_EQ(r.KindText(), c.text);
    EXPECT_EQ(!r.ExpiryText().empty(), c.hasExpiry) << c.kind;
  }
}

TEST(RestrictedUserInfoTest, ExpiryIsTheLocalTimeOfEnd) {
  // The expected strings assume UTC. `setenv` changes the environment for the rest of the process,
  // and `tzset` makes the C library read it again.
  setenv("TZ", "UTC", 1);
  tzset();
  RestrictedUserInfo r;
  r.restriction = kMuted;
  r.end = 0;
  EXPECT_EQ(r.ExpiryText(), "Thu Jan  1 00:00:00 1970");  // the C locale's %c
  // An end of -86400 gives the day before the epoch, so `end` is treated as a signed time.
  r.end = -86400;
  EXPECT_EQ(r.ExpiryText(), "Wed Dec 31 00:00:00 1969");
}

TEST(RestrictedUserInfoTest, EndIsSignExtendedAndWrittenAsLow32Bits) {
  SocketPair pair;
  StopFlag stop;
  pair.Feed(Hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 FF FF FF FF 00 00 00"));
  RestrictedUserInfo r;
  SocketSource source(pair.Near(), &stop);
  ASSERT_TRUE(Succeeded(r.Read(source)));
  EXPECT_EQ(r.end, -1);  // one second before 1970, not a date in 2106

  // 0x123456789 needs 33 bits; only its low 32 bits, 0x23456789, are written, least significant
  // byte first.
  r.end = 0x1'2345'6789LL;
  ByteSink sink;
  ASSERT_TRUE(Succeeded(r.Write(sink)));
  EXPECT_EQ(sink.Bytes().substr(24, 4), Hex("89 67 45 23"));
}

// `StatisticsLine` takes the previous room by reference. It prints the room column only when the
// room differs, then stores the new room, so the order of these calls matters.
TEST(AdminUserStuffTest, StatisticsLines) {
  // Queue and counter values are fixed so that only room, callsign, version, ping and talking
  // vary. A transmitted count of 4000000000 checks that the count prints unsigned.
  auto stuff = [](const char* room, const char* call, int32_t version, int32_t ping, bool tx) {
    AdminUserStuff s;
    s.room = room;
    s.callsign = call;
    s.version = version;
    s.ping = ping;
    s.transmitting = tx;
    s.queueIn = 1;
    s.queueOut = 2;
    s.received = 3;
    s.transmitted = 4000000000u;
    return s;
  };
  std::string room;
  EXPECT_EQ(stuff("lobby", "AB1CD", 250, 35, true).StatisticsLine(room),
            "lobby      AB1CD      Tx Q(O=2/I=1) P=  35ms Tx=4000000000,Rx=3 V=2.50");
  EXPECT_EQ(room, "lobby");
  EXPECT_EQ(stuff("lobby", "EF2GH", 108, 0, false).StatisticsLine(room),
            "           EF2GH         Q(O=2/I=1) P=????ms Tx=4000000000,Rx=3 V=1.08");
  EXPECT_EQ(stuff("lobby", "X", 0, 12345, false).StatisticsLine(room),
            "           X             Q(O=2/I=1) P=12345ms Tx=4000000000,Rx=3 V=1.01");
  // Version 250 printed as 2.50 and 108 as 1.08, but version 0 prints as 1.01 and version 1 as
  // 1.02-1.05.
  EXPECT_EQ(stuff("other", "Y", 1, 1, false).StatisticsLine(room),
            "other      Y             Q(O=2/I=1) P=   1ms Tx=4000000000,Rx=3 V=1.02-1.05");
  EXPECT_EQ(room, "other");
}

}  // namespace
}  // namespace olvek

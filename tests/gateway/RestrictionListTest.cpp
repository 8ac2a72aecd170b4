/*
 * Checks the restriction list and its helpers. Rows built here are filled in, then clicked column
 * by column to sort them ascending and then descending. A new fill keeps the rows as given.
 * Restriction requests take their end from each kind's default hours. The administrator's own
 * address is found by callsign among the rows, and other callsigns on it are listed.
 */
#include <gtest/gtest.h>

#include "gateway/RestrictionList.h"

namespace olvek {
namespace {

// The four address octets go into ip1 to ip4 as given, so an octet outside 0 to 255, such as 300,
// reaches the list unchanged.
RestrictedUserInfo Row(const char* call, const char* by, int kind, int64_t end, std::array<int, 4> ip, uint32_t id,
                       const char* why) {
  RestrictedUserInfo row;
  row.callsign = call;
  row.restrictedBy = by;
  row.restriction = kind;
  row.end = end;
  row.ip1 = ip[0];
  row.ip2 = ip[1];
  row.ip3 = ip[2];
  row.ip4 = ip[3];
  row.id = id;
  row.reason = why;
  return row;
}

// Joins the callsigns with single spaces in the list's current row order, so a whole order reads
// as one string, for example "QA1 qb2 qc3".
std::string Calls(const RestrictionList& list) {
  std::string calls;
  for (const auto& row : list.Rows()) calls += (calls.empty() ? "" : " ") + row.callsign;
  return calls;
}

// Three rows whose order differs in every column.
RestrictionList Sample() {
  RestrictionList list;
  // qb2's id sets the top bit and its end is -1, and qc3's first octet is 300: these probe the
  // unsigned, date and address comparisons.
  list.Fill({Row("qb2", "ROOM", 3, -1, {192, 168, 0, 1}, 0x80000000u, "spam"),
             Row("QA1", "alice", 1, 100, {10, 0, 0, 2}, 2, "Noise"),
             Row("qc3", "Bob", 2, 50, {300, 0, 0, 0}, 1, "abuse")});
  return list;
}

TEST(RestrictionListTest, AClickSortsItsColumnAscendingThenDescending) {
  const struct {
    int column;
    const char* ascending;
  } cases[] = {
      {0, "QA1 qb2 qc3"},  // case does not count
      {1, "QA1 qc3 qb2"},  // alice, Bob, ROOM
      {2, "QA1 qc3 qb2"},  // muted, kicked, banned
      {3, "qb2 qc3 QA1"},  // before 1970 first
      {4, "QA1 qc3 qb2"},  // by number: 10.0.0.2, 300.0.0.0 (wraps to 44.0.0.0), 192.168.0.1
      {5, "qc3 QA1 qb2"},  // unsigned: the top bit set is the largest
      {6, "qc3 QA1 qb2"},  // abuse, Noise, spam
  };
  // Each case starts from a fresh Sample, so the first click sorts ascending. The second click on
  // the same column gives descending, and reading those rows backwards must give the ascending
  // order again.
  for (const auto& c : cases) {
    RestrictionList list = Sample();
    list.ClickColumn(c.column);
    EXPECT_EQ(Calls(list), c.ascending) << "column " << c.column;
    EXPECT_FALSE(list.Descending());
    list.ClickColumn(c.column);
    EXPECT_TRUE(list.Descending());
    std::string reversed;
    for (auto it = list.Rows().rbegin(); it != list.Rows().rend(); ++it)
      reversed += (reversed.empty() ? "" : " ") + it->callsign;
    EXPECT_EQ(reversed, c.ascending) << "column " << c.column;
  }
}

TEST(RestrictionListTest, AnotherColumnSortsAscendingAndANewListKeepsTheServersOrder) {
  RestrictionList list = Sample();
  list.ClickColumn(0);
  list.ClickColumn(0);
  list.ClickColumn(6);
  EXPECT_EQ(list.SortColumn(), 6);
  EXPECT_FALSE(list.Descending());
  // On column 6 the reasons "b" and "a" would put A first, so "Z A" shows that Fill does not sort
  // again.
  list.Fill({Row("Z", "", 1, 0, {}, 0, "b"), Row("A", "", 1, 0, {}, 0, "a")});
  EXPECT_EQ(Calls(list), "Z A");
  EXPECT_EQ(list.SortColumn(), 6);  // kept for the next click
}

TEST(RestrictionListTest, RequestsCarryTheCommentTheNameAndTheEnd) {
  const RestrictedUserInfo row = Row("QA1", "ROOM", 0, 12345, {1, 2, 3, 4}, 7, "old");
  const int64_t now = 1'800'000'000;
  // Muting adds one default hour to now, kicking adds 24, and a ban's -1 keeps the end the row
  // already had, 12345.
  const RestrictedUserInfo mute = RestrictionRequest(row, kMuted, "noise", "op", DefaultHours(kMuted), now);
  EXPECT_EQ(mute.restriction, kMuted);
  EXPECT_EQ(mute.end, now + 3600);
  EXPECT_EQ(mute.reason, "noise");
  EXPECT_EQ(mute.restrictedBy, "op");
  EXPECT_EQ(mute.AddressText(), "1.2.3.4");
  EXPECT_EQ(RestrictionRequest(row, kKicked, "", "", DefaultHours(kKicked), now).end, now + 24 * 3600);
  const RestrictedUserInfo ban = RestrictionRequest(row, kBanned, "", "", DefaultHours(kBanned), now);
  EXPECT_EQ(ban.end, 12345);  // as received
  EXPECT_EQ(DefaultHours(kBanned), -1);
  EXPECT_EQ(RestrictionList::Cells(mute)[2], "Muted");
  EXPECT_EQ(RestrictionList::Cells(ban)[3], "");  // a ban has no expiry
}

TEST(RestrictionListTest, TheAdministratorsOwnAddressIsWhereTheListPutsItsOwnCallsign) {
  const std::vector<RestrictedUserInfo> rows = {
      Row("qa1bc-l", "", 3, 0, {0, 0, 0, 0}, 0, ""),  // a record by callsign alone: no address to go by
      Row("QB2CD-L", "R1", 0, 0, {192, 168, 1, 9}, 2, ""),
      Row("QA1BC-L", "R1", 0, 0, {192, 168, 1, 9}, 1, ""),
      Row("QC3EF-L", "R1", 0, 0, {10, 0, 0, 1}, 3, ""),
  };
  // "QA1BC-l" still finds the QA1BC-L row, and the answer is that row's address, not the all-zero
  // one on the earlier callsign-only row.
  const std::string own = OwnAddress(rows, "QA1BC-l");
  EXPECT_EQ(own, "192.168.1.9");
  EXPECT_EQ(SharingOwnAddress(rows, own, "QA1BC-L"), std::vector<std::string>{"QB2CD-L"});
  EXPECT_TRUE(OnOwnAddress(rows[1], own));
  EXPECT_FALSE(OnOwnAddress(rows[3], own));
  // Not listed, or no callsign of its own: nothing is taken for its address.
  EXPECT_EQ(OwnAddress(rows, "QZ9ZZ-L"), "");
  EXPECT_EQ(OwnAddress(rows, ""), "");
  EXPECT_FALSE(OnOwnAddress(rows[0], ""));
  // The callsign and id are kept while the address becomes all zero.
  const RestrictedUserInfo alone = CallsignAlone(rows[1]);
  EXPECT_EQ(alone.AddressText(), "0.0.0.0");
  EXPECT_EQ(alone.callsign, "QB2CD-L");
  EXPECT_EQ(alone.id, 2u);
}

}  // namespace
}  // namespace olvek

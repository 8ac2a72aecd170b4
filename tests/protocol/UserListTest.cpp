#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "protocol/UserList.h"

namespace olvek {
namespace {

UserListChange Change(uint32_t kind, std::string call, std::string comment = "", uint8_t talking = 0) {
  return {kind, UserEntry{talking, std::move(comment), std::move(call)}};
}

UserListUpdate Update(std::vector<UserListChange> changes) { return UserListUpdate{std::move(changes)}; }

void Apply(UserList& list, const UserListUpdate& update) { list.Apply(&update); }

TEST(UserListTest, AppliesChangesInOrder) {
  UserList list;
  list.Apply(nullptr);  // a missing update does nothing
  Apply(list, Update({Change(0, "A1", "one"), Change(0, "B2", "two"), Change(0, "a1", "lower")}));
  ASSERT_EQ(list.Count(), 3u);  // letter case matters

  // Update in place keeps the position; unknown callsigns are ignored.
  Apply(list, Update({Change(0, "A1", "new", 1), Change(1, "nobody"), Change(2, "nobody"), Change(3, "x")}));
  auto display = list.Display();
  EXPECT_EQ(display.callsigns, (std::vector<std::string>{"A1", "B2", "a1"}));
  EXPECT_EQ(display.comments, (std::vector<std::string>{"new", "two", "lower"}));
  EXPECT_EQ(display.talker, "A1");

  // With two talkers the later one in list order is shown; stop clears it.
  Apply(list, Update({Change(2, "a1")}));
  EXPECT_EQ(list.Display().talker, "a1");
  Apply(list, Update({Change(3, "a1"), Change(3, "A1")}));
  EXPECT_EQ(list.Display().talker, "");

  Apply(list, Update({Change(1, "B2")}));
  EXPECT_FALSE(list.Find("B2").has_value());
  ASSERT_TRUE(list.Find("a1").has_value());
  EXPECT_EQ(list.Find("a1")->comment, "lower");
}

TEST(UserListTest, ClearThenAddReplacesTheWholeList) {
  UserList list;
  Apply(list, Update({Change(0, "OLD1"), Change(0, "OLD2", "", 1)}));
  Apply(list, Update({Change(4, ""), Change(0, "N2"), Change(0, "N1")}));
  auto display = list.Display();
  EXPECT_EQ(display.callsigns, (std::vector<std::string>{"N2", "N1"}));
  EXPECT_EQ(display.talker, "");

  Apply(list, Update({Change(1, "N2"), Change(1, "N1")}));
  display = list.Display();
  EXPECT_TRUE(display.callsigns.empty());
  EXPECT_TRUE(display.comments.empty());
  EXPECT_TRUE(display.talker.empty());
}

// A server that keeps adding, message after message, cannot make the
// gateway hold more than the bounds; removals make room again.
TEST(UserListTest, WhatAServerCanMakeItHoldIsBounded) {
  UserList list;
  UserListUpdate many;
  for (size_t i = 0; i < UserList::kMaxStations + 10; ++i) many.changes.push_back(Change(0, "S" + std::to_string(i)));
  Apply(list, many);
  EXPECT_EQ(list.Count(), UserList::kMaxStations);
  EXPECT_FALSE(list.Find("S" + std::to_string(UserList::kMaxStations)).has_value());
  Apply(list, Update({Change(1, "S0"), Change(0, "LATE")}));
  EXPECT_TRUE(list.Find("LATE").has_value());

  UserList texts;
  const std::string comment(1u << 20, 'c');
  for (int message = 0; message < 80; ++message)
    Apply(texts, Update({Change(0, "T" + std::to_string(message), comment)}));
  EXPECT_LE(texts.TextBytes(), UserList::kMaxTextBytes);
  EXPECT_LT(texts.Count(), 80u);
  // An update that would pass the bound leaves the station as it was.
  Apply(texts, Update({Change(0, "T0", comment + comment)}));
  EXPECT_EQ(texts.Find("T0")->comment.size(), comment.size());
  Apply(texts, Update({Change(1, "T0"), Change(0, "SMALL", "x")}));
  EXPECT_TRUE(texts.Find("SMALL").has_value());
}

// The list as the changes describe it, the plain way: one vector, searched
// from the front.
class PlainList {
 public:
  void Apply(const UserListUpdate& update) {
    for (const auto& change : update.changes) {
      auto found = std::find_if(m_Entries.begin(), m_Entries.end(),
                                [&](const UserEntry& e) { return e.callsign == change.entry.callsign; });
      const bool listed = found != m_Entries.end();
      if (change.kind == kUserAddOrUpdate && listed) *found = change.entry;
      if (change.kind == kUserAddOrUpdate && !listed) m_Entries.push_back(change.entry);
      if (change.kind == kUserRemove && listed) m_Entries.erase(found);
      if (change.kind == kUserStartsTalking && listed) found->talking = 1;
      if (change.kind == kUserStopsTalking && listed) found->talking = 0;
      if (change.kind == kUserClearAll) m_Entries.clear();
    }
  }
  const std::vector<UserEntry>& Entries() const { return m_Entries; }

 private:
  std::vector<UserEntry> m_Entries;
};

::testing::AssertionResult SameLists(const UserList& list, const PlainList& plain) {
  const auto& expected = plain.Entries();
  const auto display = list.Display();
  if (list.Count() != expected.size() || display.callsigns.size() != expected.size())
    return ::testing::AssertionFailure() << list.Count() << " stations where " << expected.size() << " are listed";
  std::string talker;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (display.callsigns[i] != expected[i].callsign || display.comments[i] != expected[i].comment)
      return ::testing::AssertionFailure() << "station " << i << " is " << display.callsigns[i] << " where "
                                           << expected[i].callsign << " is listed";
    const auto found = list.Find(expected[i].callsign);
    if (!found || found->talking != expected[i].talking || found->comment != expected[i].comment)
      return ::testing::AssertionFailure() << expected[i].callsign << " is not found as listed";
    if (expected[i].talking) talker = expected[i].callsign;
  }
  if (display.talker != talker) return ::testing::AssertionFailure() << "talker " << display.talker;
  return ::testing::AssertionSuccess();
}

// Changes applied in place, through the index and the gaps that removals
// leave, give the list the plain way gives: rooms that grow past every
// index size, empty out, fill again, and are cleared, with callsigns drawn
// from a small pool so that the same stations come and go.
TEST(UserListTest, ChangesAppliedInPlaceGiveTheListThePlainWayGives) {
  std::mt19937 random(33);
  UserList list;
  PlainList plain;
  auto callsign = [&](int pool) { return "QA" + std::to_string(random() % pool); };
  struct Phase {
    int updates;
    int pool;         // callsigns drawn from
    int addPercent;   // of the changes; the rest remove, key up, unkey or (rarely) clear
  };
  for (const Phase& phase : {Phase{300, 50, 50}, Phase{40, 3000, 95}, Phase{150, 3000, 5}, Phase{300, 400, 60}}) {
    for (int u = 0; u < phase.updates; ++u) {
      UserListUpdate update;
      const int changes = 1 + static_cast<int>(random() % 60);
      for (int c = 0; c < changes; ++c) {
        const int roll = static_cast<int>(random() % 100);
        uint32_t kind = kUserAddOrUpdate;
        if (roll >= phase.addPercent) kind = 1 + random() % 3;
        if (roll == 99 && random() % 20 == 0) kind = kUserClearAll;
        update.changes.push_back(
            Change(kind, callsign(phase.pool), "comment " + std::to_string(random() % 5), random() % 2));
      }
      list.Apply(&update);
      plain.Apply(update);
      ASSERT_TRUE(SameLists(list, plain)) << "update " << u << " of a phase with a pool of " << phase.pool;
    }
  }
}

TEST(UserListTest, UpdateSizeCountsEachKind) {
  EXPECT_EQ(Update({Change(0, "abc", "", 1)}).Size(), 7u);
  EXPECT_EQ(Update({Change(0, "ab", "cd"), Change(1, "abc"), Change(2, "a"), Change(3, ""), Change(4, "zz"),
                    Change(9, "zz")})
                .Size(),
            8u + 5u + 3u + 2u + 1u + 1u);
}

}  // namespace
}  // namespace olvek

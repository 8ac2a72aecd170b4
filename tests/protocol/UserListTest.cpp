#include <gtest/gtest.h>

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

TEST(UserListTest, UpdateSizeCountsEachKind) {
  EXPECT_EQ(Update({Change(0, "abc", "", 1)}).Size(), 7u);
  EXPECT_EQ(Update({Change(0, "ab", "cd"), Change(1, "abc"), Change(2, "a"), Change(3, ""), Change(4, "zz"),
                    Change(9, "zz")})
                .Size(),
            8u + 5u + 3u + 2u + 1u + 1u);
}

}  // namespace
}  // namespace olvek

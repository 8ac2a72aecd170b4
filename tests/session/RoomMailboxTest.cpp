// The room waiting for the main thread: the lists of the station list are
// made only when taken, and must still be what the messages left, in
// whatever order they came.
#include <gtest/gtest.h>

#include "session/RoomMailbox.h"

namespace olvek {
namespace {

using Calls = std::vector<std::string>;

UserListUpdate Stations(std::vector<UserListChange> changes) { return UserListUpdate{std::move(changes)}; }

TEST(RoomMailboxTest, WhatIsTakenIsTheNewestOfEachKindAsTheMessagesLeftIt) {
  RoomMailbox room;
  EXPECT_FALSE(room.Take().has_value());

  // Two updates and a full list before a take: one take is arranged, and
  // it has the full list with the talker of the station list.
  const auto first = Stations({{kUserAddOrUpdate, {0, "one", "QA1"}}, {kUserAddOrUpdate, {1, "two", "QA2"}}});
  EXPECT_TRUE(room.Apply(&first));
  const auto second = Stations({{kUserStopsTalking, {0, "", "QA2"}}, {kUserStartsTalking, {0, "", "QA1"}}});
  EXPECT_FALSE(room.Apply(&second));
  EXPECT_FALSE(room.PutLists({"QD0", "QD1"}, {"", ""}));
  auto taken = room.Take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->lists->callsigns, (Calls{"QD0", "QD1"}));
  EXPECT_EQ(taken->talker, "QA1");
  EXPECT_FALSE(room.Take().has_value());

  // A talker, then an update: both come from the station list, with every
  // change applied so far.
  EXPECT_TRUE(room.PutTalker("QX"));
  const auto third = Stations({{kUserRemove, {0, "", "QA1"}}, {kUserAddOrUpdate, {0, "three", "QA3"}}});
  EXPECT_FALSE(room.Apply(&third));
  taken = room.Take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->lists->callsigns, (Calls{"QA2", "QA3"}));
  EXPECT_EQ(taken->lists->comments, (Calls{"two", "three"}));
  EXPECT_EQ(taken->talker, "");

  // An update, then a talker: the talker given wins, the lists follow the
  // station list; a take with nothing new has no lists.
  EXPECT_TRUE(room.Apply(nullptr));
  EXPECT_FALSE(room.PutTalker("QY"));
  taken = room.Take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->lists->callsigns, (Calls{"QA2", "QA3"}));
  EXPECT_EQ(taken->talker, "QY");
  EXPECT_TRUE(room.PutTalker("QZ"));
  taken = room.Take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_FALSE(taken->lists.has_value());
  EXPECT_EQ(taken->talker, "QZ");
}

}  // namespace
}  // namespace olvek

#include <gtest/gtest.h>

#include "gateway/ListModels.h"

namespace olvek {
namespace {

PresetServer Named(const char* name) {
  PresetServer p;
  p.name = name;
  return p;
}

std::vector<std::string> Names(const PresetListModel& model) {
  std::vector<std::string> names;
  for (const auto& p : model.Presets()) names.push_back(p.name);
  return names;
}

TEST(PresetListModelTest, OperationsKeepTheSelectionRules) {
  PresetListModel model({Named("A"), Named("B"), Named("C")});
  EXPECT_EQ(model.Lines(), (std::vector<std::string>{"0 : A", "1 : B", "2 : C"}));
  // Nothing selected: the operations that need a line do nothing.
  model.Remove();
  model.MoveUp();
  model.MoveDown();
  model.Edit(Named("X"));
  EXPECT_EQ(Names(model), (std::vector<std::string>{"A", "B", "C"}));

  model.Select(0);
  model.MoveUp();  // the first line cannot go up
  model.MoveDown();
  EXPECT_EQ(Names(model), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(model.Selection(), 1u);
  model.Select(2);
  model.MoveDown();  // nor the last down
  EXPECT_EQ(model.Selection(), 2u);

  model.Remove();  // the last line: the new last line is selected
  EXPECT_EQ(Names(model), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(model.Selection(), 1u);
  model.Select(0);
  model.Remove();  // the same line number stays selected
  EXPECT_EQ(model.Selection(), 0u);
  model.Remove();  // the only line: nothing selected
  EXPECT_TRUE(model.Presets().empty());
  EXPECT_FALSE(model.Selection().has_value());

  model.Add(Named("D"));
  EXPECT_EQ(model.Selection(), 0u);
  model.Edit(Named("E"));
  EXPECT_EQ(model.Lines(), std::vector<std::string>{"0 : E"});
}

TEST(AnnouncementListModelTest, SortedByTickThenFileIgnoringCaseAndTheSelectionStaysOnItsLine) {
  AnnouncementListModel model({{"b.wav", 5, false}, {"CQ", 1, true}, {"A.wav", 5, false}, {"z", 0, true}});
  EXPECT_EQ(model.Lines(), (std::vector<std::string>{"0\tz", "1\tCQ", "5\tA.wav", "5\tb.wav"}));
  model.Delete();  // nothing selected
  EXPECT_EQ(model.Announcements().size(), 4u);
  model.Select(1);
  model.Edit({"CQ DE QA1BC", 9, true});  // moves to the end; the selection stays on line 1
  EXPECT_EQ(model.Lines()[3], "9\tCQ DE QA1BC");
  EXPECT_EQ(model.Selection(), 1u);
  model.Select(3);
  model.Delete();  // past the end now: no selection
  EXPECT_FALSE(model.Selection().has_value());
  model.Add(AnnouncementListModel::Blank());
  EXPECT_EQ(model.Lines()[1], "1\t");
}

}  // namespace
}  // namespace olvek

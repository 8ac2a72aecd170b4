#include <gtest/gtest.h>

#include <string>

#include "platform/IniFile.h"

namespace olvek {
namespace {

// A hand-edited file: comments, a stray key before any section, a line that
// means nothing, a duplicate key, a section named twice.
constexpr const char* kHandEdited =
    "; my gateway\n"
    "stray=1\n"
    "[OLVEK_CLIENT]\n"
    "HOST=first\n"
    "# the one below wins\n"
    "HOST=second\n"
    "not a setting\n"
    "[TX_CTRL] ; rig\n"
    "TYPE=2\n"
    "[OLVEK_CLIENT] # again\n"
    "CALL=QA1BC-L\n"
    "HOST=third\n";

TEST(IniFileTest, ReadsAHandEditedFile) {
  IniFile file;
  file.Parse(kHandEdited);
  EXPECT_EQ(file.Value("", "stray"), "1");
  EXPECT_EQ(file.Value("OLVEK_CLIENT", "HOST"), "third");  // the last one counts
  EXPECT_EQ(file.Value("OLVEK_CLIENT", "CALL"), "QA1BC-L");
  EXPECT_EQ(file.Value("TX_CTRL", "TYPE"), "2");
  EXPECT_EQ(file.Value("TX_CTRL", "HOST"), std::nullopt);
  EXPECT_EQ(file.Value("Admin", "TYPE"), std::nullopt);
}

// Set replaces the first of a key and drops the later ones, which would
// shadow it; everything it does not know stays where it was.
TEST(IniFileTest, WritesBackWhatItDoesNotKnowInPlace) {
  IniFile file;
  file.Parse(kHandEdited);
  file.Set("OLVEK_CLIENT", "HOST", "new");
  file.Set("TX_CTRL", "LINE", "1");
  file.Set("Admin", "LIST", "1");
  file.RemoveKeys("OLVEK_CLIENT", [](const std::string& key) { return key == "CALL"; });
  const std::string expected =
      "; my gateway\n"
      "stray=1\n"
      "\n"
      "[OLVEK_CLIENT]\n"
      "HOST=new\n"
      "# the one below wins\n"
      "not a setting\n"
      "# again\n"
      "\n"
      "[TX_CTRL] ; rig\n"
      "TYPE=2\n"
      "LINE=1\n"
      "\n"
      "[Admin]\n"
      "LIST=1\n";
  EXPECT_EQ(file.Text(), expected);
  EXPECT_EQ(file.Value("OLVEK_CLIENT", "HOST"), "new");
  EXPECT_EQ(file.Value("OLVEK_CLIENT", "CALL"), std::nullopt);

  // Read again, it is the same file.
  IniFile again;
  again.Parse(file.Text());
  EXPECT_EQ(again.Text(), expected);

  // A key taken away and set again comes back at the end of its section.
  file.RemoveKeys("OLVEK_CLIENT", [](const std::string& key) { return key == "HOST"; });
  EXPECT_EQ(file.Value("OLVEK_CLIENT", "HOST"), std::nullopt);
  file.Set("OLVEK_CLIENT", "HOST", "back");
  file.Set("OLVEK_CLIENT", "HOST", "back again");
  EXPECT_EQ(file.Value("OLVEK_CLIENT", "HOST"), "back again");
  EXPECT_NE(file.Text().find("# again\nHOST=back again\n\n[TX_CTRL]"), std::string::npos) << file.Text();
}

TEST(IniFileTest, ASectionHeaderMayCarryAComment) {
  struct Case {
    const char* header;
    bool isHeader;
  };
  const Case cases[] = {
      {"[TX_CTRL]", true},          {"[TX_CTRL] ; rig", true}, {"[TX_CTRL] # rig", true},
      {"[TX_CTRL];rig", true},      {"  [ TX_CTRL ]  ", true}, {"[TX_CTRL] rig", false},
      {"[TX_CTRL] ; [rig]", true},
  };
  for (const auto& c : cases) {
    IniFile file;
    file.Parse(std::string("[OLVEK_CLIENT]\n") + c.header + "\nTYPE=2\n");
    EXPECT_EQ(file.Value("TX_CTRL", "TYPE").has_value(), c.isHeader) << c.header;
    EXPECT_EQ(file.Value("OLVEK_CLIENT", "TYPE").has_value(), !c.isHeader) << c.header;
    // Written back as it was typed.
    EXPECT_NE(file.Text().find(std::string(c.header) + "\nTYPE=2\n"), std::string::npos) << file.Text();
  }
}

}  // namespace
}  // namespace olvek

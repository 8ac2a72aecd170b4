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

// Whatever a person typed comes back byte for byte, and setting a key to
// the value its line reads as already changes nothing.
TEST(IniFileTest, AFileComesBackAsItWasTyped) {
  const char* const texts[] = {
      kHandEdited,
      "",
      "\n\n",
      "[OLVEK_CLIENT]\r\nHOST = 127.0.0.1 \r\n\r\n; dos\r\n[TX_CTRL]\r\nTYPE=3",
      "  [ OLVEK_CLIENT ]  ; spaced\n\tHOST\t=\tx\t\nCOMM=\"quoted, as an earlier writer did\"\nPSWD=\n",
      "[OLVEK_CLIENT]\nHOST=no line end at the end",
      "no section\n=no key\n[broken\n[OLVEK_CLIENT] trailing words\nHOST=x\n",
  };
  for (const char* text : texts) {
    IniFile file;
    file.Parse(text);
    EXPECT_EQ(file.Text(), text);
    for (const char* key : {"HOST", "COMM", "PSWD"}) {
      if (const auto value = file.Value("OLVEK_CLIENT", key)) {
        EXPECT_FALSE(file.Set("OLVEK_CLIENT", key, *value));
      }
    }
    EXPECT_EQ(file.Text(), text);
  }
}

// Only the lines set or removed change: a value is replaced after what
// stands before it, a new key follows the last key of its section, a new
// section goes at the end, and the file's line ends stay its own.
TEST(IniFileTest, SettingAKeyChangesOnlyItsLine) {
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    const char* value;  // none: removed
    const char* after;
  };
  const Case cases[] = {
      {"[A]\n  HOST = old  ; not a comment\nX=1\n", "A", "HOST", "new", "[A]\n  HOST = new\nX=1\n"},
      {"[A]\r\nHOST=old\r\n", "A", "HOST", "new", "[A]\r\nHOST=new\r\n"},
      {"[A]\nHOST=\n", "A", "HOST", " padded", "[A]\nHOST=\" padded\"\n"},
      // The line that counts is the last; the ones it shadows stay.
      {"[A]\nK=1\n[B]\nK=2\n[A]\nK=3\n", "A", "K", "4", "[A]\nK=1\n[B]\nK=2\n[A]\nK=4\n"},
      // New keys: after the last key of the section's last block, before
      // the comments and blanks that lead to the next section.
      {"[A]\nX=1\n; about B\n\n[B]\nY=2\n", "A", "Z", "3", "[A]\nX=1\nZ=3\n; about B\n\n[B]\nY=2\n"},
      {"[A]\n; nothing yet\n[B]\n", "A", "Z", "3", "[A]\nZ=3\n; nothing yet\n[B]\n"},
      {"[A]\nX=1\n[B]\n[A]\n", "A", "Z", "3", "[A]\nX=1\n[B]\n[A]\nZ=3\n"},
      {"[A]\r\nX=1\r\n", "A", "Z", "3", "[A]\r\nX=1\r\nZ=3\r\n"},
      {"[A]\nX=1", "A", "Z", "3", "[A]\nX=1\nZ=3\n"},
      // New sections.
      {"[A]\nX=1", "B", "Y", "2", "[A]\nX=1\n\n[B]\nY=2\n"},
      {"[A]\nX=1\n\n", "B", "Y", "2", "[A]\nX=1\n\n[B]\nY=2\n"},
      {"", "B", "Y", "2", "[B]\nY=2\n"},
      {"; only a comment\n", "", "K", "1", "K=1\n; only a comment\n"},
      // Removed: every line of the key, and nothing else.
      {"[A]\nK=1\n; keep\nK=2\nX=1\n", "A", "K", nullptr, "[A]\n; keep\nX=1\n"},
      {"[A]\nX=1\nK=2", "A", "K", nullptr, "[A]\nX=1\n"},
  };
  for (const auto& c : cases) {
    IniFile file;
    file.Parse(c.before);
    const bool changed = c.value ? file.Set(c.section, c.key, c.value) : file.Remove(c.section, c.key);
    EXPECT_TRUE(changed) << c.before;
    EXPECT_EQ(file.Text(), c.after) << c.before;
    if (c.value) {
      EXPECT_EQ(file.Value(c.section, c.key), Unquote(QuoteIfNeeded(c.value)));
    }
    // Read again, it is the same file.
    IniFile again;
    again.Parse(file.Text());
    EXPECT_EQ(again.Text(), c.after);
  }

  // Keys added one after another keep their order; one removed and set
  // again comes back after them.
  IniFile file;
  file.Parse("[A]\nX=1\n; end of A\n[B]\n");
  file.Set("A", "Y", "2");
  file.Set("A", "Z", "3");
  file.Remove("A", "X");
  file.Set("A", "X", "4");
  EXPECT_EQ(file.Text(), "[A]\nY=2\nZ=3\nX=4\n; end of A\n[B]\n");
  EXPECT_FALSE(file.Remove("A", "gone"));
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
  }
}

}  // namespace
}  // namespace olvek

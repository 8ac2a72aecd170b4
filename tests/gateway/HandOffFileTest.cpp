// The hand-off file: what is read from it, and that it is gone afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>

#include "gateway/HandOffFile.h"
#include "support/StatusAssert.h"
#include "support/TempDir.h"

namespace olvek {
namespace {

// content is written to the file as is, lines is the count of lines expected to be read, and
// target is empty when fewer than three lines are read.
struct HandOffCase {
  const char* name;
  std::string content;
  int lines;
  std::optional<HandOffTarget> target;
};

class HandOffFileTest : public ::testing::TestWithParam<HandOffCase> {};

TEST_P(HandOffFileTest, ReadsUpToThreeLinesAndDeletesTheFile) {
  const HandOffCase& c = GetParam();
  test::TempDir temp("olvek-handoff");
  // The hand-off path sits next to the settings file with a .txt ending, so olvek.ini gives
  // olvek.txt.
  const std::string path = HandOffFilePath(temp.File("olvek.ini"));
  EXPECT_EQ(path, temp.File("olvek.txt"));
  // Binary mode writes \r\n and missing final breaks exactly as given.
  std::ofstream(path, std::ios::binary) << c.content;

  // TakeHandOffFile both reads and deletes the file, and removal carries the outcome of the
  // delete.
  const HandOffFile file = TakeHandOffFile(path);
  EXPECT_TRUE(file.found);
  EXPECT_EQ(file.lines, c.lines);
  EXPECT_EQ(file.target, c.target);
  EXPECT_TRUE(test::Succeeded(file.removal));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// With k499 the leftover break reads as an empty second line, so "ROOM" becomes the third line and
// is read as port 0.
const std::string k498(498, 's');
const std::string k499(499, 's');

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOffFileTest,
    ::testing::Values(
        HandOffCase{"ThreeLines", "pmr.example.org\nDEMO\n5200\n", 3, HandOffTarget{"pmr.example.org", "DEMO", 5200}},
        HandOffCase{"NoBreakAtTheEnd", "a\nb\n42", 3, HandOffTarget{"a", "b", 42}},
        HandOffCase{"BlanksTrimmedButNotInside", "  \t127.0.0.1 \n  MY ROOM\t\n 10024 \n", 3,
                    HandOffTarget{"127.0.0.1", "MY ROOM", 10024}},
        HandOffCase{"CarriageReturnsAndLineFeeds", "host\r\nROOM\r\n500\r\n", 3, HandOffTarget{"host", "ROOM", 500}},
        HandOffCase{"TwoLines", "host\nROOM\n", 2, std::nullopt},
        HandOffCase{"Empty", "", 0, std::nullopt},
        HandOffCase{"AnEmptyThirdLineIsPortZero", "host\nROOM\n\n", 3, HandOffTarget{"host", "ROOM", 0}},
        HandOffCase{"ANumberThatDoesNotReadIsZero", "host\nROOM\nten\n", 3, HandOffTarget{"host", "ROOM", 0}},
        HandOffCase{"OnlyTheFirstThreeLinesCount", "a\nb\n1\nc\nd\n", 3, HandOffTarget{"a", "b", 1}},
        // 498 characters and the break fit the 499; 499 characters leave
        // the break as an empty line of its own.
        HandOffCase{"A498CharacterLineFits", k498 + "\nROOM\n7\n", 3, HandOffTarget{k498, "ROOM", 7}},
        HandOffCase{"A499CharacterLineLeavesItsBreak", k499 + "\nROOM\n7\n", 3, HandOffTarget{k499, "", 0}},
        HandOffCase{"TheRestOfALongLineIsTheNextLine", std::string(600, 'x') + "\n9\n", 3,
                    HandOffTarget{std::string(499, 'x'), std::string(101, 'x'), 9}}),
    [](const ::testing::TestParamInfo<HandOffCase>& info) { return std::string(info.param.name); });

// A missing file gives found false, zero lines and no target.
TEST(HandOffFileMissingTest, AMissingFileIsNotFoundAndNothingIsRead) {
  test::TempDir temp("olvek-handoff");
  const HandOffFile file = TakeHandOffFile(temp.File("olvek.txt"));
  EXPECT_FALSE(file.found);
  EXPECT_EQ(file.lines, 0);
  EXPECT_FALSE(file.target.has_value());
}

// Only a regular file is taken: a FIFO (which would hold an open without
// O_NONBLOCK), a symbolic link (the first lines of another file would go to
// the log) or a directory is neither waited for, followed nor deleted.
TEST(HandOffFileKindTest, WhatIsNoRegularFileIsLeftAsItIs) {
  test::TempDir temp("olvek-handoff");
  const std::string path = temp.File("olvek.txt");
  const std::string other = temp.File("other.txt");
  // The other file holds a valid target, so any target read through the link would show up in the
  // checks below.
  std::ofstream(other) << "127.0.0.1\nSECRET\n10024\n";
  const struct {
    const char* name;
    std::function<int()> make;
    const char* refusal;
  } cases[] = {
      {"Fifo", [&] { return ::mkfifo(path.c_str(), 0600); }, "is not a regular file"},
      {"SymbolicLink", [&] { return ::symlink(other.c_str(), path.c_str()); }, "is a symbolic link"},
      {"Directory", [&] { return ::mkdir(path.c_str(), 0700); }, "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // If the entry cannot be created, the case stops and errno's message is shown.
    ASSERT_EQ(c.make(), 0) << std::strerror(errno);
    const HandOffFile file = TakeHandOffFile(path);
    EXPECT_TRUE(file.found);
    EXPECT_EQ(file.refusal, c.refusal);
    EXPECT_FALSE(file.target.has_value());
    // symlink_status checks the entry itself, so a symbolic link counts as present whatever it
    // points to.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    // Removed so the next case can create its own kind of entry at the same path.
    std::filesystem::remove(path);
  }
  // The link's target survives, so the link was not followed for the delete.
  EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace olvek

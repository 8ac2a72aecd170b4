/*
 * Tests that WriteFileAtomically replaces a file's whole content and permission bits and leaves
 * only that file in its folder. It also tests that a failed write keeps what was there.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/AtomicFile.h"
#include "support/FileText.h"
#include "support/TempDir.h"

namespace olvek {
namespace {

namespace fs = std::filesystem;

// Counts a folder's entries; a count of 1 shows no temporary file was left beside the target.
size_t Entries(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFileTest, ReplacesAFileWholeWithItsModeAndLeavesNothingElse) {
  test::TempDir temp("olvek-atomic");
  const fs::path path = temp.Path() / "olvek.ini";
  // Longer than the new text, so any leftover tail would show in the result.
  std::ofstream(path) << "old text that is longer than the new one\n";
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(WriteFileAtomically(path.string(), "new\n", 0600).Ok());
  EXPECT_EQ(test::FileText(path), "new\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Empty content still replaces the file and sets the new mode.
  ASSERT_TRUE(WriteFileAtomically(path.string(), "", 0640).Ok());
  EXPECT_EQ(test::FileText(path), "");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(temp.Path()), 1u);  // no temporary file left beside it
}

TEST(AtomicFileTest, AFailureKeepsWhatWasThereAndLeavesNoTemporaryFile) {
  test::TempDir temp("olvek-atomic");
  // A folder where the file should be: the rename fails at the very end.
  const fs::path folderInTheWay = temp.Path() / "olvek.ini";
  // A non-empty folder holds the name, so the final rename cannot replace it.
  fs::create_directories(folderInTheWay / "inside");
  const Status inTheWay = WriteFileAtomically(folderInTheWay.string(), "text", 0600);
  ASSERT_FALSE(inTheWay.Ok());
  EXPECT_NE(inTheWay.Reason().find("cannot rename"), std::string::npos) << inTheWay.Reason();
  EXPECT_TRUE(fs::is_directory(folderInTheWay / "inside"));
  EXPECT_EQ(Entries(temp.Path()), 1u);

  const Status noFolder = WriteFileAtomically((temp.Path() / "missing" / "olvek.ini").string(), "text", 0600);
  ASSERT_FALSE(noFolder.Ok());
  // A missing parent folder fails with the ENOENT code in the failure.
  EXPECT_EQ(noFolder.Failure().code, ENOENT) << noFolder.Reason();
}

}  // namespace
}  // namespace olvek

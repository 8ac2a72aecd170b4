// The log stays bounded whatever floods it, and says what it left out; it
// gives the journal each line's priority, and tells of lines it could not
// write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "support/TempDir.h"

namespace olvek {
namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ', 11) + 1));
  return lines;
}

class LogTest : public ::testing::Test {
 protected:
  // Writes through a log on the test's clock, then reads back what it wrote.
  std::vector<std::string> Logged(const std::function<void(Log&)>& write) {
    {
      Log log(clock);
      EXPECT_TRUE(log.OpenFile(path));
      write(log);
    }
    return Lines(path);
  }
  test::TempDir temp{"olvek-log"};
  const std::string path = temp.File("olvek.log");
  ManualClock clock;
};

TEST_F(LogTest, AFloodOfOneKindIsCutBackOthersPassAndWhatWasLeftOutIsCounted) {
  const auto lines = Logged([&](Log& log) {
    // Two station lists in turn, as fast as a server can send them.
    for (int i = 0; i < 1000; ++i) log.Line(i % 2 ? "stations: QB1, QB2" : "stations: QC1");
    log.Line("transmitter keyed: room audio on the air");
    clock.Advance(10000);
    log.Line("stations: QD1");
    log.Line(std::string(100000, 'x'));
  });
  ASSERT_EQ(lines.size(), static_cast<size_t>(Log::kBurst) + 3);
  EXPECT_EQ(lines[Log::kBurst], "transmitter keyed: room audio on the air");
  EXPECT_EQ(lines[Log::kBurst + 1], "stations: QD1 (" + std::to_string(1000 - Log::kBurst) + " lines like it left out)");
  EXPECT_EQ(lines.back().size(), Log::kMaxLineBytes + std::string("... (98000 more bytes)").size());
}

TEST_F(LogTest, ASteadyPaceIsNeverCut) {
  const auto lines = Logged([&](Log& log) {
    for (int i = 0; i < 500; ++i) {
      log.Line(i % 2 ? "squelch open" : "squelch closed");
      clock.Advance(1000 / Log::kLinesPerSecond);
    }
  });
  EXPECT_EQ(lines.size(), 500u);
}

// The lines of `path` without their time stamps, each behind the priority
// the journal reads, where there is one.
std::vector<std::string> Unstamped(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t stamp = line.rfind('<', 0) == 0 ? line.find('>') + 1 : 0;
    lines.push_back(line.substr(0, stamp) + line.substr(line.find(' ', stamp + 11) + 1));
  }
  return lines;
}

// JOURNAL_STREAM for the time of one test.
class JournalStream {
 public:
  explicit JournalStream(FILE* stream) {
    struct stat st {};
    ::fstat(::fileno(stream), &st);
    ::setenv("JOURNAL_STREAM", (std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)).c_str(), 1);
  }
  ~JournalStream() { ::unsetenv("JOURNAL_STREAM"); }
};

TEST_F(LogTest, TheJournalGetsEachLinesPriorityAndNothingElseDoes) {
  const std::string journal = temp.File("journal"), other = temp.File("other");
  FILE* journalStream = std::fopen(journal.c_str(), "w");
  FILE* otherStream = std::fopen(other.c_str(), "w");
  ASSERT_TRUE(journalStream && otherStream);
  {
    const JournalStream named(journalStream);
    // A child's output elsewhere, with the variable inherited, is no journal.
    for (FILE* out : {journalStream, otherStream}) {
      Log log(clock, out);
      if (out == journalStream) {
        ASSERT_TRUE(log.OpenFile(path));
      }
      log.Line("sound device lost: hw:1: No such device", Severity::Warning);
      log.Line("cannot save the settings to /etc/olvek/olvek.ini: Read-only file system", Severity::Error);
      log.Line("connected to 127.0.0.1:10024");
    }
  }
  std::fclose(journalStream);
  std::fclose(otherStream);
  EXPECT_EQ(Unstamped(journal), (std::vector<std::string>{
                                    "<4>sound device lost: hw:1: No such device",
                                    "<3>cannot save the settings to /etc/olvek/olvek.ini: Read-only file system",
                                    "<6>connected to 127.0.0.1:10024"}));
  const std::vector<std::string> plain{"sound device lost: hw:1: No such device",
                                       "cannot save the settings to /etc/olvek/olvek.ini: Read-only file system",
                                       "connected to 127.0.0.1:10024"};
  EXPECT_EQ(Unstamped(other), plain);
  EXPECT_EQ(Unstamped(path), plain);  // the --log file is for people
}

// A log file on a full disk: standard output says so once, and at the end
// how many lines the file missed.
TEST_F(LogTest, LinesThatCannotBeWrittenAreToldOnceAndCounted) {
  const std::string out = temp.File("out");
  FILE* stream = std::fopen(out.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  {
    Log log(clock, stream);
    ASSERT_TRUE(log.OpenFile("/dev/full"));
    for (int i = 0; i < 3; ++i) log.Line("squelch open " + std::to_string(i));
  }
  std::fclose(stream);
  EXPECT_EQ(Unstamped(out),
            (std::vector<std::string>{
                "squelch open 0",
                "log: cannot write to /dev/full (No space left on device); the lines it misses are counted",
                "squelch open 1", "squelch open 2", "3 log lines could not be written to /dev/full"}));
}

}  // namespace
}  // namespace olvek

// The log stays bounded whatever floods it, and says what it left out.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace olvek

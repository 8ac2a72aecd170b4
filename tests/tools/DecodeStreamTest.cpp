/*
 * Feeds bytes through a pipe to DecodeStream and compares what it prints, one line per message
 * followed by "end" or an "error" line, and its return value. A writer thread writes the whole
 * input and then closes its end, so the decoder meets end of stream. Being on its own thread, it
 * cannot block on a full pipe before the reader has begun.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <unistd.h>

#include "olvek-tool/DecodeStream.h"
#include "support/SocketPair.h"

namespace olvek::tool {
namespace {

using test::Hex;

struct DecodeCase {
  const char* name;
  std::string input;
  std::string output;
  int status;
};

// Lets gtest name a failing case by its name instead of printing its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeStreamTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeStreamTest, PrintsOneLinePerMessage) {
  const auto& c = GetParam();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    (void)!::write(fds[1], c.input.data(), c.input.size());
    ::close(fds[1]);
  });
  std::ostringstream out;
  const int status = DecodeStream(fds[0], out);
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(out.str(), c.output);
  EXPECT_EQ(status, c.status);
}

// Each instance is named after its case's name.
INSTANTIATE_TEST_SUITE_P(
    Streams, DecodeStreamTest,
    ::testing::Values(
        DecodeCase{"Empty", "", "end\n", 0},
        DecodeCase{"Session", Hex("0A 70 00 00 00 06 02 61 62 02 0C 0B 02 68 69"),
                   "Version 112 - HD = 0\nTalking : \"ab\" \nSilence\nPing\nText : \"hi\" \nend\n", 0},
        DecodeCase{"Truncated", Hex("0C 01 02 03"), "Ping\nerror 1\n", 1},
        DecodeCase{"Unknown", Hex("0D 1B 0C"), "End TX\nerror 0\n", 1},
        DecodeCase{"Refused", Hex("16 01 00 00 00 07 00 00 00"), "error refused\n", 1},
        DecodeCase{"TooLong", Hex("0B FF FF FF FF FF FF FF"), "error -2\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace olvek::tool

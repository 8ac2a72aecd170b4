#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "protocol/Transport.h"
#include "support/SocketPair.h"

namespace olvek {
namespace {

using test::Hex;
using test::SocketPair;
using test::ToHex;

struct PrefixCase {
  uint32_t length;
  const char* prefix;
};

void PrintTo(const PrefixCase& c, std::ostream* os) { *os << "length " << c.length; }

class StringPrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(StringPrefixTest, WritesPrefixAndReadsBack) {
  const auto& c = GetParam();
  SocketPair pair;
  StopFlag stop{0};
  std::string text(c.length, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);

  ASSERT_TRUE(SendString(pair.Near(), stop, text));
  const std::string wire = pair.Drain();
  const std::string prefix = Hex(c.prefix);
  ASSERT_EQ(wire.size(), prefix.size() + c.length);
  EXPECT_EQ(ToHex(wire.substr(0, prefix.size())), ToHex(prefix));
  EXPECT_EQ(ToHex(StringPrefix(c.length)), ToHex(prefix));

  pair.Feed(wire);
  std::string back = "stale";
  int error = -1;
  ASSERT_TRUE(ReceiveString(pair.Near(), stop, back, error));
  EXPECT_EQ(back, text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, StringPrefixTest,
                         ::testing::Values(PrefixCase{0, "00"}, PrefixCase{3, "03"}, PrefixCase{254, "FE"},
                                           PrefixCase{255, "FF FF 00"}, PrefixCase{300, "FF 2C 01"},
                                           PrefixCase{65533, "FF FD FF"},
                                           PrefixCase{65534, "FF FF FF FE FF 00 00"},
                                           PrefixCase{70000, "FF FF FF 70 11 01 00"}));

TEST(ReceiveStringTest, AcceptsShortFormOf65534AndRefusesHugeLengths) {
  StopFlag stop{0};
  {
    SocketPair pair;
    pair.Feed(Hex("FF FE FF") + std::string(65534, 'q'));
    std::string text;
    int error = -1;
    ASSERT_TRUE(ReceiveString(pair.Near(), stop, text, error));
    EXPECT_EQ(text.size(), 65534u);
  }
  // Just above the cap, and the largest 32-bit length: refused at once with
  // their own code, without waiting for (or allocating) the body.
  for (const char* prefix : {"FF FF FF 01 00 10 00", "FF FF FF FF FF FF FF"}) {
    SocketPair pair;
    pair.Feed(Hex(prefix) + "abc");
    std::string text = "stale";
    int error = -1;
    EXPECT_FALSE(ReceiveString(pair.Near(), stop, text, error)) << prefix;
    EXPECT_EQ(error, kErrTextTooLong) << prefix;
    EXPECT_TRUE(text.empty());
  }
  {
    // Exactly the cap is still a text.
    SocketPair pair;
    std::thread feeder([&] { pair.Feed(Hex("FF FF FF 00 00 10 00") + std::string(kMaxTextLength, 'z')); });
    std::string text;
    int error = -1;
    EXPECT_TRUE(ReceiveString(pair.Near(), stop, text, error));
    feeder.join();
    EXPECT_EQ(text.size(), kMaxTextLength);
  }
}

TEST(ReceiveExactTest, ReportsPeerCloseStopAndErrno) {
  char buffer[8];
  {
    SocketPair pair;
    pair.Feed("abc");
    pair.CloseFar();
    StopFlag stop{0};
    int error = -1;
    EXPECT_FALSE(ReceiveExact(pair.Near(), stop, buffer, 8, error));
    EXPECT_EQ(error, kErrPeerClosed);
  }
  {
    // Stop flag set on entry: false, error code untouched.
    SocketPair pair;
    pair.Feed("12345678");
    StopFlag stop{1};
    int error = -1;
    EXPECT_FALSE(ReceiveExact(pair.Near(), stop, buffer, 8, error));
    EXPECT_EQ(error, -1);
  }
  {
    // A read waiting for bytes ends with code 3 soon after the flag is set.
    SocketPair pair;
    pair.Feed("ab");
    StopFlag stop{0};
    int error = -1;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stop = 1;
    });
    EXPECT_FALSE(ReceiveExact(pair.Near(), stop, buffer, 8, error));
    stopper.join();
    EXPECT_EQ(error, kErrStopped);
  }
  {
    StopFlag stop{0};
    int error = -1;
    EXPECT_FALSE(ReceiveExact(-1, stop, buffer, 1, error));
    EXPECT_EQ(error, EBADF);
  }
}

TEST(ReceiveExactTest, AssemblesBytesArrivingOnePerSegment) {
  SocketPair pair(/*tcp=*/true);
  const std::string body = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a";
  std::thread sender([&] {
    for (char c : body) {
      pair.Feed(std::string(1, c));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  StopFlag stop{0};
  char buffer[10];
  int error = -1;
  EXPECT_TRUE(ReceiveExact(pair.Near(), stop, buffer, sizeof buffer, error));
  sender.join();
  EXPECT_EQ(std::string(buffer, sizeof buffer), body);
}

TEST(SendAllTest, FailsOnClosedPeerAndKeepsOrderOfIntegers) {
  StopFlag stop{0};
  {
    SocketPair pair;
    ASSERT_TRUE(SendU8(pair.Near(), stop, 0x0A));
    ASSERT_TRUE(SendU16(pair.Near(), stop, 0x1234));
    ASSERT_TRUE(SendU32(pair.Near(), stop, 0xA1B2C3D4));
    ASSERT_TRUE(SendI32(pair.Near(), stop, -2));
    EXPECT_EQ(ToHex(pair.Drain()), "0A 34 12 D4 C3 B2 A1 FE FF FF FF");
  }
  {
    SocketPair pair;
    pair.CloseFar();
    EXPECT_FALSE(SendU8(pair.Near(), stop, 1));
  }
}

}  // namespace
}  // namespace olvek

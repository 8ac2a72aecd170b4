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
  std::string text(c.length, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);

  ByteSink sink;
  ASSERT_TRUE(SendString(sink, text));
  const std::string& wire = sink.Bytes();
  const std::string prefix = Hex(c.prefix);
  ASSERT_EQ(wire.size(), prefix.size() + c.length);
  EXPECT_EQ(ToHex(wire.substr(0, prefix.size())), ToHex(prefix));
  EXPECT_EQ(ToHex(StringPrefix(c.length)), ToHex(prefix));

  MemorySource source(wire);
  std::string back = "stale";
  int error = -1;
  ASSERT_TRUE(ReceiveString(source, back, error));
  EXPECT_EQ(back, text);
  EXPECT_EQ(source.Remaining(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, StringPrefixTest,
                         ::testing::Values(PrefixCase{0, "00"}, PrefixCase{3, "03"}, PrefixCase{254, "FE"},
                                           PrefixCase{255, "FF FF 00"}, PrefixCase{300, "FF 2C 01"},
                                           PrefixCase{65533, "FF FD FF"},
                                           PrefixCase{65534, "FF FF FF FE FF 00 00"},
                                           PrefixCase{70000, "FF FF FF 70 11 01 00"}));

TEST(ReceiveStringTest, AcceptsShortFormOf65534AndRefusesHugeLengths) {
  {
    const std::string wire = Hex("FF FE FF") + std::string(65534, 'q');
    MemorySource source(wire);
    std::string text;
    int error = -1;
    ASSERT_TRUE(ReceiveString(source, text, error));
    EXPECT_EQ(text.size(), 65534u);
  }
  // Just above the cap, and the largest 32-bit length: refused at once with
  // their own code, without waiting for (or allocating) the body.
  for (const char* prefix : {"FF FF FF 01 00 10 00", "FF FF FF FF FF FF FF"}) {
    const std::string wire = Hex(prefix) + "abc";
    MemorySource source(wire);
    std::string text = "stale";
    int error = -1;
    EXPECT_FALSE(ReceiveString(source, text, error)) << prefix;
    EXPECT_EQ(error, kErrTextTooLong) << prefix;
    EXPECT_TRUE(text.empty());
  }
  {
    // Exactly the cap is still a text, arriving through a socket in pieces.
    SocketPair pair;
    std::thread feeder([&] { pair.Feed(Hex("FF FF FF 00 00 10 00") + std::string(kMaxTextLength, 'z')); });
    StopFlag stop;
    SocketSource source(pair.Near(), &stop);
    std::string text;
    int error = -1;
    EXPECT_TRUE(ReceiveString(source, text, error));
    feeder.join();
    EXPECT_EQ(text.size(), kMaxTextLength);
  }
  // The writer refuses what no reader would take.
  ByteSink sink;
  EXPECT_FALSE(SendString(sink, std::string(kMaxTextLength + 1, 'z')));
}

TEST(SocketSourceTest, ReportsPeerCloseStopAndErrno) {
  char buffer[8];
  {
    SocketPair pair;
    pair.Feed("abc");
    pair.CloseFar();
    StopFlag stop;
    SocketSource source(pair.Near(), &stop);
    int error = -1;
    EXPECT_FALSE(source.Read(buffer, 8, error));
    EXPECT_EQ(error, kErrPeerClosed);
  }
  {
    // A read waiting for bytes ends with code 3 as soon as the flag is raised.
    SocketPair pair;
    pair.Feed("ab");
    StopFlag stop;
    SocketSource source(pair.Near(), &stop);
    int error = -1;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stop.Raise();
    });
    EXPECT_FALSE(source.Read(buffer, 8, error));
    stopper.join();
    EXPECT_EQ(error, kErrStopped);
  }
  {
    StopFlag stop;
    SocketSource source(-1, &stop);
    int error = -1;
    EXPECT_FALSE(source.Read(buffer, 1, error));
    EXPECT_EQ(error, EBADF);
  }
}

TEST(SocketSourceTest, AssemblesBytesArrivingOnePerSegmentAndKeepsTheRest) {
  SocketPair pair(/*tcp=*/true);
  const std::string body = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a";
  std::thread sender([&] {
    for (char c : body) {
      pair.Feed(std::string(1, c));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pair.Feed("tail");
  });
  StopFlag stop;
  SocketSource source(pair.Near(), &stop);
  char buffer[10];
  char tail[4];
  int error = -1;
  EXPECT_TRUE(source.Read(buffer, sizeof buffer, error));
  EXPECT_TRUE(source.Read(tail, sizeof tail, error));
  sender.join();
  EXPECT_EQ(std::string(buffer, sizeof buffer), body);
  EXPECT_EQ(std::string(tail, sizeof tail), "tail");
}

TEST(WriterTest, IntegersAreLittleEndianAndAMessageLeavesInOneSend) {
  ByteSink sink;
  SendU8(sink, 0x0A);
  SendU16(sink, 0x1234);
  SendU32(sink, 0xA1B2C3D4);
  SendI32(sink, -2);
  EXPECT_EQ(ToHex(sink.Bytes()), "0A 34 12 D4 C3 B2 A1 FE FF FF FF");

  SocketPair pair;
  StopFlag stop;
  ASSERT_TRUE(SendMessage(pair.Near(), Msg(kCmdPing), &stop));
  EXPECT_EQ(ToHex(pair.Drain()), "0C");
  pair.CloseFar();
  EXPECT_FALSE(SendMessage(pair.Near(), Msg(kCmdPing), &stop));
  // A raised flag ends a send that waits for room in the socket.
  SocketPair full;
  const std::string big(4 << 20, 'x');
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.Raise();
  });
  EXPECT_FALSE(SendAll(full.Near(), big.data(), big.size(), &stop));
  stopper.join();
}

}  // namespace
}  // namespace olvek

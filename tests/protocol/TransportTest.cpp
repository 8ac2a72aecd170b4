/*
 * Tests the transport layer: length prefixes written and read for texts, the cap on text length in
 * both directions, and how a `SocketSource` read ends on close, stop, a bad descriptor or silence.
 * It also checks that bytes split across segments are assembled, that integers are written
 * little-endian, and that sends fail with the right code.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "protocol/Transport.h"
#include "support/SocketPair.h"
#include "support/StatusAssert.h"

namespace olvek {
namespace {

using test::FailedWith;
using test::Hex;
using test::SocketPair;
using test::Succeeded;
using test::ToHex;

// One text length and the exact prefix bytes it must get.
struct PrefixCase {
  uint32_t length;
  const char* prefix;
};

void PrintTo(const PrefixCase& c, std::ostream* os) { *os << "length " << c.length; }

class StringPrefixTest : public ::testing::TestWithParam<PrefixCase> {};

// Writes a text of this length and checks that the wire holds the prefix and then the body. It
// also checks that `StringPrefix` alone gives the same bytes, and that `ReceiveString` reads the
// text back, replacing the old content and consuming every byte.
TEST_P(StringPrefixTest, WritesPrefixAndReadsBack) {
  const auto& c = GetParam();
  std::string text(c.length, 'x');
  // The letters cycle, so a misplaced byte shows up in the comparison.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);

  ByteSink sink;
  ASSERT_TRUE(Succeeded(SendString(sink, text)));
  const std::string& wire = sink.Bytes();
  const std::string prefix = Hex(c.prefix);
  ASSERT_EQ(wire.size(), prefix.size() + c.length);
  EXPECT_EQ(ToHex(wire.substr(0, prefix.size())), ToHex(prefix));
  EXPECT_EQ(ToHex(StringPrefix(c.length)), ToHex(prefix));

  MemorySource source(wire);
  std::string back = "stale";
  ASSERT_TRUE(Succeeded(ReceiveString(source, back)));
  EXPECT_EQ(back, text);
  EXPECT_EQ(source.Remaining(), 0u);
}

// Three forms appear here. Below 255, the prefix is one byte. From 255 to 65533, it is FF and a
// 16-bit little-endian length; for example 300 is 0x012C, giving FF 2C 01. From 65534 up, it is FF
// FF FF and a 32-bit length.
INSTANTIATE_TEST_SUITE_P(Lengths, StringPrefixTest,
                         ::testing::Values(PrefixCase{0, "00"}, PrefixCase{3, "03"}, PrefixCase{254, "FE"},
                                           PrefixCase{255, "FF FF 00"}, PrefixCase{300, "FF 2C 01"},
                                           PrefixCase{65533, "FF FD FF"},
                                           PrefixCase{65534, "FF FF FF FE FF 00 00"},
                                           PrefixCase{70000, "FF FF FF 70 11 01 00"}));

TEST(ReceiveStringTest, AcceptsShortFormOf65534AndRefusesHugeLengths) {
  {
    // The three-byte form of 65534 is accepted on read, though the writer uses the long form for
    // that length.
    const std::string wire = Hex("FF FE FF") + std::string(65534, 'q');
    MemorySource source(wire);
    std::string text;
    ASSERT_TRUE(Succeeded(ReceiveString(source, text)));
    EXPECT_EQ(text.size(), 65534u);
  }
  // Just above the cap, and the largest 32-bit length: refused at once with
  // their own code, without waiting for (or allocating) the body.
  for (const char* prefix : {"FF FF FF 01 00 10 00", "FF FF FF FF FF FF FF"}) {
    const std::string wire = Hex(prefix) + "abc";
    MemorySource source(wire);
    std::string text = "stale";
    EXPECT_TRUE(FailedWith(ReceiveString(source, text), kErrTextTooLong)) << prefix;
    // A refused length also leaves the output string empty, not stale.
    EXPECT_TRUE(text.empty());
  }
  {
    // Exactly the cap is still a text, arriving through a socket in pieces.
    SocketPair pair;
    // Feeding runs on another thread because a body this size can exceed the socket buffer.
    std::thread feeder([&] { pair.Feed(Hex("FF FF FF 00 00 10 00") + std::string(kMaxTextLength, 'z')); });
    StopFlag stop;
    SocketSource source(pair.Near(), &stop);
    std::string text;
    EXPECT_TRUE(Succeeded(ReceiveString(source, text)));
    feeder.join();
    EXPECT_EQ(text.size(), kMaxTextLength);
  }
  // The writer refuses what no reader would take.
  ByteSink sink;
  EXPECT_TRUE(FailedWith(SendString(sink, std::string(kMaxTextLength + 1, 'z')), kErrTextTooLong));
  // Nothing reaches the sink, not even the prefix.
  EXPECT_EQ(sink.Bytes(), "");
}

TEST(SocketSourceTest, ReportsPeerCloseStopAndErrno) {
  char buffer[8];
  {
    SocketPair pair;
    pair.Feed("abc");
    pair.CloseFar();
    StopFlag stop;
    SocketSource source(pair.Near(), &stop);
    // Three bytes arrive and then the close, so an 8-byte read meets the close before it can fill.
    EXPECT_TRUE(FailedWith(source.Read(buffer, 8), kErrPeerClosed));
  }
  {
    // A read waiting for bytes ends with code 3 as soon as the flag is raised.
    SocketPair pair;
    pair.Feed("ab");
    StopFlag stop;
    SocketSource source(pair.Near(), &stop);
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stop.Raise();
    });
    EXPECT_TRUE(FailedWith(source.Read(buffer, 8), kErrStopped));
    stopper.join();
  }
  {
    StopFlag stop;
    SocketSource source(-1, &stop);
    // -1 is no open descriptor; the failure code is the errno value `EBADF` itself.
    EXPECT_TRUE(FailedWith(source.Read(buffer, 1), EBADF));
  }
  {
    // A peer that stays silent beyond the quiet limit is taken as gone.
    SocketPair pair;
    StopFlag stop;
    // With nothing ever sent, the read waits past the 50 ms limit and fails with `ETIMEDOUT`.
    SocketSource source(pair.Near(), &stop, /*quietLimitMs=*/50);
    EXPECT_TRUE(FailedWith(source.Read(buffer, 1), ETIMEDOUT));
  }
}

// Ten bytes sent one per segment must fill a single read, and the bytes after them stay for the
// next read.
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
  EXPECT_TRUE(Succeeded(source.Read(buffer, sizeof buffer)));
  EXPECT_TRUE(Succeeded(source.Read(tail, sizeof tail)));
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
  // -2 written as I32 is FE FF FF FF: two's complement, least significant byte first.
  EXPECT_EQ(ToHex(sink.Bytes()), "0A 34 12 D4 C3 B2 A1 FE FF FF FF");

  SocketPair pair;
  StopFlag stop;
  ASSERT_TRUE(Succeeded(SendMessage(pair.Near(), Msg(kCmdPing), &stop)));
  EXPECT_EQ(ToHex(pair.Drain()), "0C");
  pair.CloseFar();
  // Once the far end is closed, sending fails with `EPIPE`.
  EXPECT_TRUE(FailedWith(SendMessage(pair.Near(), Msg(kCmdPing), &stop), EPIPE));
  // A raised flag ends a send that waits for room in the socket.
  SocketPair full;
  // Nobody drains this pair, so 4 MiB cannot all fit in the socket and `SendAll` waits until the
  // flag ends it.
  const std::string big(4 << 20, 'x');
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.Raise();
  });
  EXPECT_TRUE(FailedWith(SendAll(full.Near(), big.data(), big.size(), &stop), kErrStopped));
  stopper.join();
}

}  // namespace
}  // namespace olvek

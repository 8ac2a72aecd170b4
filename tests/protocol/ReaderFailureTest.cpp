// What the reader does with streams a broken or hostile server may send.
#include <gtest/gtest.h>

#include <thread>

#include "protocol/Msg.h"
#include "support/SocketPair.h"

namespace olvek {
namespace {

using test::Hex;
using test::SocketPair;

constexpr int kUntouched = -1;

struct FailureCase {
  const char* name;
  std::string bytes;
  bool closeAfter;  // the server closes the connection after these bytes
  int expectedError;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ReaderFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReaderFailureTest, EndsTheStreamWithTheRightCode) {
  const auto& c = GetParam();
  SocketPair pair;
  std::thread feeder([&] {
    pair.Feed(c.bytes);
    if (c.closeAfter) pair.CloseFar();
  });
  StopFlag stop;
  SocketSource source(pair.Near(), &stop);
  int error = kUntouched;
  std::unique_ptr<Msg> msg;
  // Earlier complete messages in the stream are fine; the last read fails.
  while ((msg = ReadMessage(source, error)) != nullptr) {
  }
  feeder.join();
  EXPECT_EQ(error, c.expectedError);
}

std::string ManyEmptyTexts(size_t n) { return std::string(n, '\0'); }

INSTANTIATE_TEST_SUITE_P(
    Streams, ReaderFailureTest,
    ::testing::Values(
        FailureCase{"Command27", Hex("1B"), false, kErrUnknownCommand},
        FailureCase{"Command255AfterPing", Hex("0C FF"), false, kErrUnknownCommand},
        FailureCase{"CloseAtBoundary", Hex("0C 00"), true, kErrPeerClosed},
        FailureCase{"CloseInsideSound", Hex("01") + std::string(100, 'x'), true, kErrPeerClosed},
        FailureCase{"CloseInsideText", Hex("0B 05 61 62"), true, kErrPeerClosed},
        FailureCase{"CloseInsideVersionHd", Hex("15 6C 00 00 00 01 02"), true, kErrPeerClosed},
        // A station kind above 4 is refused without an error code, even after
        // valid changes in the same message.
        FailureCase{"StationKind5", Hex("16 02 00 00 00 04 00 00 00 05 00 00 00 01 61"), false, kUntouched},
        FailureCase{"RoomKind3", Hex("17 01 00 00 00 03 00 00 00"), false, kUntouched},
        FailureCase{"ServerKind3", Hex("19 01 00 00 00 03 00 00 00"), false, kUntouched},
        FailureCase{"StationKind9InRoom",
                    Hex("17 01 00 00 00 00 00 00 00 01 72 01 00 00 00 09 00 00 00"), false, kUntouched},
        // Huge counts read what arrives and fail cleanly when the stream ends.
        FailureCase{"HugeRoomListCount", Hex("05 FF FF FF 7F") + ManyEmptyTexts(5000), true, kErrPeerClosed},
        FailureCase{"HugeUserListCount", Hex("16 FF FF FF 7F") + Hex("04 00 00 00 04 00 00 00"), true,
                    kErrPeerClosed},
        FailureCase{"HugeRestrictionCount", Hex("10 FF FF FF 7F"), true, kErrPeerClosed},
        FailureCase{"HugeServerCount", Hex("19 FF FF FF 7F 02 00 00 00"), true, kErrPeerClosed},
        FailureCase{"TextOverCap", Hex("06 FF FF FF 01 00 10 00 61"), false, kErrTextTooLong},
        FailureCase{"TextLength4G", Hex("0B FF FF FF FF FF FF FF"), false, kErrTextTooLong}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReaderLimitsTest, AMessageMayHoldSoManyEntriesAndBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    int expectedError;
  };
  auto count = [](uint32_t n) {
    return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                       static_cast<char>(n >> 24)};
  };
  const std::string megabyteText = Hex("FF FF FF 00 00 10 00") + std::string(kMaxTextLength, 'x');
  std::string nineMegabytes;
  for (int i = 0; i < 9; ++i) nineMegabytes += megabyteText;
  const Case cases[] = {
      // Active rooms: one entry per room name.
      {"RoomsAtTheLimit", Hex("14") + count(kMaxListEntries) + std::string(kMaxListEntries, '\0'), kUntouched},
      {"RoomsOverTheLimit", Hex("14") + count(kMaxListEntries + 1) + std::string(kMaxListEntries + 1, '\0'),
       kErrListTooLong},
      // A room list counts its callsigns and comments together.
      {"StationsOverTheLimit", Hex("05") + count(kMaxListEntries / 2 + 1) + std::string(kMaxListEntries + 2, '\0'),
       kErrListTooLong},
      {"NineMegabytes", Hex("14") + count(9) + nineMegabytes, kErrMessageTooLong},
  };
  for (const auto& c : cases) {
    // A Ping follows: the limits count per message.
    const std::string stream = c.bytes + Hex("0C");
    MemorySource source(stream);
    int error = kUntouched;
    auto msg = ReadMessage(source, error);
    EXPECT_EQ(error, c.expectedError) << c.name;
    if (c.expectedError == kUntouched) {
      ASSERT_NE(msg, nullptr) << c.name;
      auto ping = ReadMessage(source, error);
      ASSERT_NE(ping, nullptr) << c.name;
      EXPECT_EQ(ping->Command(), kCmdPing);
    } else {
      EXPECT_EQ(msg, nullptr) << c.name;
    }
  }
}

TEST(ReaderStopTest, StopFlagEndsAWaitingReadWithCode3) {
  SocketPair pair;
  pair.Feed(Hex("01 00 01 02"));  // a sound message that never completes
  StopFlag stop;
  SocketSource source(pair.Near(), &stop);
  int error = kUntouched;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.Raise();
  });
  EXPECT_EQ(ReadMessage(source, error), nullptr);
  stopper.join();
  EXPECT_EQ(error, kErrStopped);
}

TEST(ReaderSegmentsTest, MessagesArrivingOneBytePerSegment) {
  SocketPair pair(/*tcp=*/true);
  const std::string stream = Hex("16 01 00 00 00 00 00 00 00 03 61 62 63 00 01") + Hex("01") +
                             std::string(198, '\x11') + Hex("0D");
  std::thread sender([&] {
    for (char c : stream) {
      pair.Feed(std::string(1, c));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  StopFlag stop;
  SocketSource source(pair.Near(), &stop);
  int error = kUntouched;
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    auto msg = ReadMessage(source, error);
    ASSERT_NE(msg, nullptr) << "error " << error;
    seen.push_back(msg->Describe());
  }
  sender.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"Opt User List Message 7 bytes", "Sound", "End TX"}));
}

}  // namespace
}  // namespace olvek

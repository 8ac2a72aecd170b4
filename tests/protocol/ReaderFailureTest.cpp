// What the reader does with streams a broken or hostile server may send.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "protocol/Msg.h"
#include "support/SocketPair.h"
#include "support/StatusAssert.h"

namespace olvek {
namespace {

using test::FailedWith;
using test::Hex;
using test::SocketPair;
using test::Succeeded;

// One stream a server might send, and the failure that the last read of it must end with; the
// suite names each instance after `name`.
struct FailureCase {
  const char* name;
  std::string bytes;
  bool closeAfter;  // the server closes the connection after these bytes
  int expectedCode;
  const char* textPart;  // what the failure's text says, in part
};

// Lets gtest print a failing parameter by its name rather than as a raw dump of the struct's
// bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ReaderFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Reads messages until one fails, then checks that failure's code and that its reason contains
// `textPart`.
TEST_P(ReaderFailureTest, EndsTheStreamWithTheRightCode) {
  const auto& c = GetParam();
  SocketPair pair;
  // Feeding runs on its own thread so that a stream larger than the socket buffer cannot block the
  // test before the reader starts draining it. The close comes only after every byte has been
  // written.
  std::thread feeder([&] {
    pair.Feed(c.bytes);
    if (c.closeAfter) pair.CloseFar();
  });
  // The flag is never raised here, so a read can only end with data, a close or a protocol
  // failure.
  StopFlag stop;
  SocketSource source(pair.Near(), &stop);
  // Earlier complete messages in the stream are fine; the last read fails.
  auto read = ReadMessage(source);
  while (read) read = ReadMessage(source);
  // The feeder is joined before the checks, so it has finished even when an expectation fails.
  feeder.join();
  EXPECT_TRUE(FailedWith(read, c.expectedCode));
  // The full reason is streamed into the failure message, so a wrong text can be seen.
  EXPECT_NE(read.Reason().find(c.textPart), std::string::npos) << read.Reason();
}

// Returns n zero bytes. A zero prefix is a text of length 0, so each byte reads as one empty text,
// and a huge count can be backed by little data.
std::string ManyEmptyTexts(size_t n) { return std::string(n, '\0'); }

// Cases without `closeAfter` leave the connection open, so their failure must come from the bytes
// alone; a reader that waited for more data would hang the test. The last argument gives each
// instance its case name.
INSTANTIATE_TEST_SUITE_P(
    Streams, ReaderFailureTest,
    ::testing::Values(
        FailureCase{"Command27", Hex("1B"), false, kErrUnknownCommand, "unknown command 27"},
        FailureCase{"Command255AfterPing", Hex("0C FF"), false, kErrUnknownCommand, "unknown command 255"},
        FailureCase{"CloseAtBoundary", Hex("0C 00"), true, kErrPeerClosed, "closed"},
        FailureCase{"CloseInsideSound", Hex("01") + std::string(100, 'x'), true, kErrPeerClosed, "closed"},
        FailureCase{"CloseInsideText", Hex("0B 05 61 62"), true, kErrPeerClosed, "closed"},
        FailureCase{"CloseInsideVersionHd", Hex("15 6C 00 00 00 01 02"), true, kErrPeerClosed, "closed"},
        // A station kind above 4 is refused, even after valid changes in the
        // same message; the text names the list and the kind.
        FailureCase{"StationKind5", Hex("16 02 00 00 00 04 00 00 00 05 00 00 00 01 61"), false, kErrRefusedKind,
                    "station change of kind 5"},
        FailureCase{"RoomKind3", Hex("17 01 00 00 00 03 00 00 00"), false, kErrRefusedKind, "room change of kind 3"},
        FailureCase{"ServerKind3", Hex("19 01 00 00 00 03 00 00 00"), false, kErrRefusedKind,
                    "server change of kind 3"},
        FailureCase{"StationKind9InRoom", Hex("17 01 00 00 00 00 00 00 00 01 72 01 00 00 00 09 00 00 00"), false,
                    kErrRefusedKind, "station change of kind 9"},
        // Huge counts read what arrives and fail cleanly when the stream ends.
        FailureCase{"HugeRoomListCount", Hex("05 FF FF FF 7F") + ManyEmptyTexts(5000), true, kErrPeerClosed,
                    "closed"},
        FailureCase{"HugeUserListCount", Hex("16 FF FF FF 7F") + Hex("04 00 00 00 04 00 00 00"), true,
                    kErrPeerClosed, "closed"},
        FailureCase{"HugeRestrictionCount", Hex("10 FF FF FF 7F"), true, kErrPeerClosed, "closed"},
        FailureCase{"HugeServerCount", Hex("19 FF FF FF 7F 02 00 00 00"), true, kErrPeerClosed, "closed"},
        FailureCase{"TextOverCap", Hex("06 FF FF FF 01 00 10 00 61"), false, kErrTextTooLong, "1048577 bytes"},
        FailureCase{"TextLength4G", Hex("0B FF FF FF FF FF FF FF"), false, kErrTextTooLong, "4294967295 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs each case through an in-memory source and checks the per-message caps on the number of list
// entries and on total size.
TEST(ReaderLimitsTest, AMessageMayHoldSoManyEntriesAndBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<int> expectedCode;  // none: the message reads
  };
  // Encodes n as four little-endian bytes, the form counts take in these streams; for example
  // 0x01020304 becomes 04 03 02 01.
  auto count = [](uint32_t n) {
    return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                       static_cast<char>(n >> 24)};
  };
  // One text of exactly `kMaxTextLength` bytes behind the long prefix form. Each such text is
  // allowed alone, but nine in one message pass the message size cap.
  const std::string megabyteText = Hex("FF FF FF 00 00 10 00") + std::string(kMaxTextLength, 'x');
  std::string nineMegabytes;
  for (int i = 0; i < 9; ++i) nineMegabytes += megabyteText;
  // For StationsOverTheLimit, the count is `kMaxListEntries / 2 + 1` stations. Each station has
  // two texts, so together they make `kMaxListEntries + 2` entries, two over the limit.
  const Case cases[] = {
      // Active rooms: one entry per room name.
      {"RoomsAtTheLimit", Hex("14") + count(kMaxListEntries) + std::string(kMaxListEntries, '\0'), std::nullopt},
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
    // The source ends where the stream ends, so a message that read past its own bytes would eat
    // the Ping.
    MemorySource source(stream);
    auto read = ReadMessage(source);
    // On success, the Ping must then read intact, which shows the message consumed exactly its own
    // bytes.
    if (c.expectedCode) {
      EXPECT_TRUE(FailedWith(read, *c.expectedCode)) << c.name;
    } else {
      ASSERT_TRUE(Succeeded(read)) << c.name;
      auto ping = ReadMessage(source);
      ASSERT_TRUE(Succeeded(ping)) << c.name;
      EXPECT_EQ(ping.Value()->Command(), kCmdPing);
    }
  }
}

// A read blocked on an incomplete message must return `kErrStopped` once another thread raises the
// flag.
TEST(ReaderStopTest, StopFlagEndsAWaitingReadWithCode3) {
  SocketPair pair;
  // These bytes start a message but do not complete it, and the far end stays open, so only the
  // flag can end the read.
  pair.Feed(Hex("01 00 01 02"));  // a sound message that never completes
  StopFlag stop;
  SocketSource source(pair.Near(), &stop);
  std::thread stopper([&] {
    // The delay lets the read start waiting before the flag is raised.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.Raise();
  });
  EXPECT_TRUE(FailedWith(ReadMessage(source), kErrStopped));
  stopper.join();
}

// Over TCP, with a pause after each byte, every message arrives split across many segments. Three
// reads must still yield the three messages in order.
TEST(ReaderSegmentsTest, MessagesArrivingOneBytePerSegment) {
  SocketPair pair(/*tcp=*/true);
  // The messages run back to back with nothing between them, so each read must stop exactly at the
  // end of its own message.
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
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    auto read = ReadMessage(source);
    ASSERT_TRUE(Succeeded(read));
    seen.push_back(read.Value()->Describe());
  }
  // The sender is joined only after all three reads, since it keeps writing while the reader
  // assembles the messages.
  sender.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"Opt User List Message 7 bytes", "Sound", "End TX"}));
}

}  // namespace
}  // namespace olvek

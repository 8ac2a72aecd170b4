// Keying and squelch logic with fake lines: the levels at open, while keyed,
// at rest and after close; unkeys that fail and are tried again; the
// squelch line's ten checks.
#include <gtest/gtest.h>

#include <mutex>

#include "rig/FakeSerialLines.h"
#include "rig/HarkelBoard.h"
#include "rig/LineSquelch.h"
#include "rig/RecordedRigEvents.h"
#include "rig/Rig.h"
#include "support/EventLoop.h"
#include "support/Eventually.h"

namespace olvek {
namespace {

using Change = LineSquelch::Change;

TEST(LineSquelchTest, OpensAtOnceAndClosesAfterTenChecksIgnoringBounces) {
  // Not inverted: the squelch is open while the line is inactive.
  LineSquelch squelch(/*openLevel=*/false, /*level=*/true);
  EXPECT_EQ(squelch.Check(true), Change::None);
  EXPECT_EQ(squelch.Check(false), Change::Opened);
  EXPECT_EQ(squelch.Check(false), Change::None);
  // A drop of the carrier shorter than ten checks is ignored...
  for (int i = 0; i < 9; ++i) EXPECT_EQ(squelch.Check(true), Change::None) << i;
  EXPECT_EQ(squelch.Check(false), Change::None);
  // ...a longer one closes on the tenth check after it was seen.
  EXPECT_EQ(squelch.Check(true), Change::None);
  for (int i = 1; i < LineSquelch::kClosingChecks; ++i) EXPECT_EQ(squelch.Check(true), Change::None) << i;
  EXPECT_EQ(squelch.Check(true), Change::Closed);
  EXPECT_EQ(squelch.Check(true), Change::None);

  // Inverted: open while the line is active.
  LineSquelch inverted(/*openLevel=*/true, /*level=*/false);
  EXPECT_EQ(inverted.Check(true), Change::Opened);
}

struct KeyingCase {
  const char* name;
  KeyingLine line;
  bool reversed;
  bool restingLevel;
  bool keyedLevel;
};

TEST(LineKeyerTest, LevelsByLineAndInversion) {
  const KeyingCase cases[] = {
      {"RtsReversed", KeyingLine::Rts, true, true, false},
      {"RtsStraight", KeyingLine::Rts, false, false, true},
      {"DtrReversed", KeyingLine::Dtr, true, true, false},
      {"DtrStraight", KeyingLine::Dtr, false, false, true},
  };
  for (const auto& c : cases) {
    test::FakeLineState state;
    test::FakeSerialLines lines(state);
    LineKeyer keyer(lines, c.line, c.reversed);
    auto level = [&] { return c.line == KeyingLine::Rts ? state.rts : state.dtr; };
    EXPECT_TRUE(keyer.Unkey().Ok());
    EXPECT_EQ(level(), c.restingLevel) << c.name;
    EXPECT_TRUE(keyer.Key().Ok());
    EXPECT_EQ(level(), c.keyedLevel) << c.name;
    EXPECT_TRUE(keyer.Unkey().Ok());
    EXPECT_EQ(level(), c.restingLevel) << c.name;
    EXPECT_EQ(LineKeyer::RestingLevel(c.reversed), c.restingLevel) << c.name;
  }
}

class RigTest : public ::testing::Test {
 protected:
  std::unique_ptr<Rig> Make() {
    return std::make_unique<Rig>(recorded.Events(), clock, [this](const std::string& device, int baud, bool rts, bool dtr) {
      opens.push_back({device, baud, rts, dtr});
      SerialOpen result;
      if (failOpen) {
        result.error = "Cannot Open Comm Port";
        return result;
      }
      state.rts = rts;
      state.dtr = dtr;
      result.lines = std::make_unique<test::FakeSerialLines>(state);
      return result;
    });
  }
  struct Open {
    std::string device;
    int baud;
    bool rts, dtr;
  };
  ManualClock clock;
  test::FakeLineState state;
  std::vector<Open> opens;
  test::RecordedRigEvents recorded;
  bool failOpen = false;
};

TEST_F(RigTest, LineKeyingOpensAtTheUnkeyedLevelAndLeavesItAfterClose) {
  for (bool reversed : {true, false}) {
    state = {};
    opens.clear();
    auto rig = Make();
    RigConfig config;
    config.method = static_cast<int>(KeyingMethod::SerialLine);
    config.keyingDevice = "/dev/ttyUSB0";
    config.reversed = reversed;
    rig->Configure(config);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].baud, 2400);
    // Both lines rest at the unkeyed level from the open on.
    EXPECT_EQ(opens[0].rts, reversed);
    EXPECT_EQ(opens[0].dtr, reversed);
    // Inverted, a dropped line would key the radio: the lines stay as set
    // when the port closes. Straight, the kernel's drop unkeys it.
    EXPECT_EQ(state.keepOnClose, reversed);
    rig->Key();
    EXPECT_EQ(state.rts, !reversed);
    rig->Close();
    EXPECT_TRUE(state.closed);
    EXPECT_EQ(state.rts, reversed);  // unkeyed before the port closed
  }
}

// An unkey that fails stays wanted: logged once with the device and the
// reason, tried again every half second (on the main thread's timer) until
// it holds, then logged as done.
TEST_F(RigTest, AFailedUnkeyIsTriedAgainUntilItHolds) {
  const struct {
    const char* name;
    KeyingMethod method;
  } cases[] = {{"line", KeyingMethod::SerialLine}, {"iLink", KeyingMethod::Ilink}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state = {};
    recorded = {};
    auto rig = Make();
    RigConfig config;
    config.method = static_cast<int>(c.method);
    config.keyingDevice = "/dev/ttyUSB0";
    rig->Configure(config);
    auto unkeyed = [&] {
      return c.method == KeyingMethod::SerialLine ? state.rts : !state.written.empty() && state.written.back() == 'R';
    };
    rig->Key();
    ASSERT_FALSE(unkeyed());
    state.failingWrites = 3;
    rig->Unkey();
    EXPECT_FALSE(unkeyed());
    EXPECT_TRUE(rig->UnkeyFailed());
    ASSERT_TRUE(test::RunUntil(unkeyed));
    EXPECT_EQ(state.failedWrites, 3);
    EXPECT_FALSE(rig->UnkeyFailed());
    EXPECT_EQ(recorded.LogWith("unkey"),
              (std::vector<std::string>{
                  "rig keying: cannot unkey /dev/ttyUSB0 (Input/output error); trying again every 500 ms",
                  "rig keying: /dev/ttyUSB0 unkeyed after 4 tries"}));
  }
}

TEST_F(RigTest, AKeyEndsTheRetriesAndTheCloseMakesTheLastAttempt) {
  auto rig = Make();
  RigConfig config;
  config.method = static_cast<int>(KeyingMethod::SerialLine);
  config.keyingDevice = "/dev/ttyUSB0";
  rig->Configure(config);
  rig->Key();
  state.failingWrites = 1;
  rig->Unkey();  // fails
  rig->Key();    // keyed again, on purpose: no retry may unkey it now
  const size_t changes = state.lineChanges.size();
  test::RunFor(1500);
  EXPECT_EQ(state.lineChanges.size(), changes);
  EXPECT_FALSE(state.rts);  // keyed (inverted wiring)
  EXPECT_FALSE(rig->UnkeyFailed());

  state.failingWrites = 1000;
  rig->Unkey();
  rig->Close();
  EXPECT_TRUE(rig->UnkeyFailed());
  EXPECT_EQ(recorded.LogWith("before closing it"),
            std::vector<std::string>{"rig keying: cannot unkey /dev/ttyUSB0 before closing it (Input/output error)"});
  EXPECT_TRUE(recorded.LogWith("unkeyed after").empty());
}

// Harkel board lines on which the transmit command fails while told to;
// locked, since the board's thread writes and the test reads.
class BoardLines : public SerialLines {
 public:
  struct State {
    std::mutex lock;
    int failingTransmits = 0;
    int transmitsTried = 0;
    int transmitsSent = 0;
  };
  explicit BoardLines(State& state) : m_State(state) {}
  WriteResult SetRts(bool) override { return WriteResult::Done(); }
  WriteResult SetDtr(bool) override { return WriteResult::Done(); }
  bool Cts() override { return false; }
  bool Dsr() override { return false; }
  WriteResult WriteByte(uint8_t byte) override {
    std::lock_guard<std::mutex> guard(m_State.lock);
    if (byte != HarkelBoard::kTransmit) return WriteResult::Done();
    ++m_State.transmitsTried;
    if (m_State.failingTransmits > 0) {
      --m_State.failingTransmits;
      return WriteResult::Failed("Input/output error");
    }
    ++m_State.transmitsSent;
    return WriteResult::Done();
  }
  std::optional<uint8_t> ReadByte(int) override { return uint8_t{9}; }
  WriteResult KeepLinesOnClose(bool) override { return WriteResult::Done(); }
  std::string Device() const override { return "/dev/ttyUSB1"; }

 private:
  State& m_State;
};

// A transmit command that does not go out is tried again after half a
// second, not after the five seconds of the keep-alive.
TEST(HarkelKeyingTest, AFailedTransmitCommandIsTriedAgainEveryHalfSecond) {
  BoardLines::State state;
  ManualClock clock;
  std::mutex logLock;
  std::vector<std::string> log;
  HarkelBoard::Settings settings;
  settings.settlingMs = 0;
  HarkelBoard board(std::make_unique<BoardLines>(state), settings, clock, [](bool) {},
                    [&](const std::string& line) {
                      std::lock_guard<std::mutex> guard(logLock);
                      log.push_back(line);
                    });
  auto tried = [&] {
    std::lock_guard<std::mutex> guard(state.lock);
    return state.transmitsTried;
  };
  state.failingTransmits = 2;
  board.Start();
  board.SetKeyed(true);
  ASSERT_TRUE(test::Eventually([&] { return tried() == 1; }));
  clock.Advance(501);
  ASSERT_TRUE(test::Eventually([&] { return tried() == 2; }));
  clock.Advance(501);
  ASSERT_TRUE(test::Eventually([&] { return tried() == 3; }));
  EXPECT_TRUE(board.Stop().Ok());
  EXPECT_EQ(state.transmitsSent, 1);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "rig keying: cannot key the Harkel board on /dev/ttyUSB1 (Input/output error); trying again every "
                     "500 ms",
                     "rig keying: the Harkel board on /dev/ttyUSB1 keyed after 3 tries"}));
}

TEST_F(RigTest, IlinkBytesAndBaudRates) {
  auto rig = Make();
  RigConfig config;
  config.method = static_cast<int>(KeyingMethod::Ilink);
  rig->Configure(config);
  rig->Key();
  rig->Unkey();
  EXPECT_EQ(state.written, (std::vector<uint8_t>{'R', 'T', 'R'}));  // configuring unkeys first
  EXPECT_EQ(opens.at(0).baud, 2400);
  EXPECT_EQ(BaudRateFor(static_cast<int>(KeyingMethod::Harkel)), 300);
}

TEST_F(RigTest, VoxAndToneOpenNoPortAndAFailedOpenLeavesTheGatewayRunning) {
  auto rig = Make();
  for (auto method : {KeyingMethod::Vox, KeyingMethod::ContinuousTone}) {
    RigConfig config;
    config.method = static_cast<int>(method);
    rig->Configure(config);
    rig->Key();
    rig->Unkey();
  }
  EXPECT_TRUE(opens.empty());
  EXPECT_FALSE(rig->PortOpen());

  failOpen = true;
  RigConfig config;
  config.method = static_cast<int>(KeyingMethod::SerialLine);
  rig->Configure(config);
  EXPECT_EQ(recorded.errors, std::vector<std::string>{"Cannot Open Comm Port"});
  rig->Key();  // does nothing, and does not crash
  EXPECT_FALSE(rig->PortOpen());
}

TEST_F(RigTest, CtsAndDsrSquelchThroughTheRig) {
  for (auto line : {SquelchLine::Cts, SquelchLine::Dsr}) {
    state = {};
    recorded.squelch.clear();
    auto rig = Make();
    RigConfig config;
    config.method = static_cast<int>(KeyingMethod::SerialLine);
    config.squelchLine = line;
    config.squelchReversed = false;
    state.cts = state.dsr = true;  // carrier absent
    rig->Configure(config);
    bool& level = line == SquelchLine::Cts ? state.cts : state.dsr;
    bool& other = line == SquelchLine::Cts ? state.dsr : state.cts;
    other = false;  // the other line is not looked at
    rig->CheckSquelchLine();
    EXPECT_TRUE(recorded.squelch.empty());
    level = false;
    rig->CheckSquelchLine();
    EXPECT_EQ(recorded.squelch, std::vector<bool>{true});
    level = true;
    for (int i = 0; i <= LineSquelch::kClosingChecks; ++i) rig->CheckSquelchLine();
    EXPECT_EQ(recorded.squelch, (std::vector<bool>{true, false}));
  }
}

}  // namespace
}  // namespace olvek

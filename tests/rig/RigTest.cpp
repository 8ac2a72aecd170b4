// Keying and squelch logic with fake lines, through the registry as the
// gateway builds the rig: the levels at open, while keyed, at rest and after
// close; unkeys that fail and are tried again; what the squelch line
// reports; the port the line keyer and the squelch share; the Harkel board
// as a keyer; what the registry lists and refuses.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "rig/FakeSerialLines.h"
#include "rig/HarkelBoard.h"
#include "rig/LineKeyer.h"
#include "rig/RecordedRigEvents.h"
#include "rig/RigDevices.h"
#include "rig/RigRegistry.h"
#include "support/EventLoop.h"
#include "support/Eventually.h"

namespace olvek {
namespace {

using TxCtrl = std::map<std::string, std::string>;

TEST(SquelchStateTest, OnlyChangesAreReportedFromWhatIsKnownAtTheStart) {
  std::vector<bool> reported;
  SquelchState closed([&](bool open) { reported.push_back(open); });
  closed.Set(false);  // closed already
  closed.Set(true);
  closed.Set(true);
  closed.Set(false);
  EXPECT_EQ(reported, (std::vector<bool>{true, false}));

  reported.clear();
  SquelchState open([&](bool isOpen) { reported.push_back(isOpen); }, /*open=*/true);
  open.Set(true);
  open.Set(false);
  EXPECT_EQ(reported, std::vector<bool>{false});
}

TEST(LineKeyerTest, LevelsByLineAndInversion) {
  const struct {
    const char* name;
    KeyingLine line;
    bool reversed;
    bool restingLevel;
    bool keyedLevel;
  } cases[] = {
      {"RtsReversed", KeyingLine::Rts, true, true, false},
      {"RtsStraight", KeyingLine::Rts, false, false, true},
      {"DtrReversed", KeyingLine::Dtr, true, true, false},
      {"DtrStraight", KeyingLine::Dtr, false, false, true},
  };
  for (const auto& c : cases) {
    test::FakeLineState state;
    LineKeyer keyer(std::make_shared<test::FakeSerialLines>(state), c.line, c.reversed);
    auto level = [&] { return c.line == KeyingLine::Rts ? state.rts : state.dtr; };
    EXPECT_TRUE(keyer.Unkey().Ok());
    EXPECT_EQ(level(), c.restingLevel) << c.name;
    EXPECT_TRUE(keyer.Key().Ok());
    EXPECT_EQ(level(), c.keyedLevel) << c.name;
    EXPECT_TRUE(keyer.Unkey().Ok());
    EXPECT_EQ(level(), c.restingLevel) << c.name;
  }
}

class RigTest : public ::testing::Test {
 protected:
  // The rig with fake ports, one state for each device.
  std::unique_ptr<Rig> Build(const TxCtrl& txCtrl) {
    return recorded.Build(txCtrl, clock, [this](const std::string& device, int baud, bool rts, bool dtr) {
      opens.push_back({device, baud, rts, dtr});
      SerialOpen result;
      if (failOpen) {
        result.error = "Cannot Open Comm Port";
        result.detail = device + ": No such file or directory";
        return result;
      }
      test::FakeLineState& state = ports[device];
      state.rts = rts;
      state.dtr = dtr;
      result.lines = std::make_unique<test::FakeSerialLines>(state, device);
      return result;
    });
  }
  struct Open {
    std::string device;
    int baud;
    bool rts, dtr;
  };
  ManualClock clock;
  std::map<std::string, test::FakeLineState> ports;
  std::vector<Open> opens;
  test::RecordedRigEvents recorded;
  bool failOpen = false;
};

const TxCtrl kLineKeying = {{"TYPE", "2"}, {"COMPORT", "1"}, {"COM1", "/dev/ttyUSB0"}};

TxCtrl With(TxCtrl txCtrl, const TxCtrl& more) {
  for (const auto& [key, value] : more) txCtrl[key] = value;
  return txCtrl;
}

TEST_F(RigTest, LineKeyingOpensAtTheUnkeyedLevelAndLeavesItAfterClose) {
  for (bool reversed : {true, false}) {
    SCOPED_TRACE(reversed ? "inverted" : "straight");
    auto rig = Build(With(kLineKeying, {{"REV", reversed ? "1" : "0"}}));
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].device, "/dev/ttyUSB0");
    EXPECT_EQ(opens[0].baud, 2400);
    // Both lines rest at the unkeyed level from the open on.
    EXPECT_EQ(opens[0].rts, reversed);
    EXPECT_EQ(opens[0].dtr, reversed);
    test::FakeLineState& state = ports["/dev/ttyUSB0"];
    // Inverted, a dropped line would key the radio: the lines stay as set
    // when the port closes. Straight, the kernel's drop unkeys it.
    EXPECT_EQ(state.keepOnClose, reversed);
    rig->Key();
    EXPECT_EQ(state.rts, !reversed);
    rig->Close();
    EXPECT_TRUE(state.closed);
    EXPECT_EQ(state.rts, reversed);  // unkeyed before the port closed
    rig.reset();
    opens.clear();
    ports.clear();
  }
}

// An unkey that fails stays wanted: logged once with the device and the
// reason, tried again every half second (on the main thread's timer) until
// it holds, then logged as done.
TEST_F(RigTest, AFailedUnkeyIsTriedAgainUntilItHolds) {
  const struct {
    const char* name;
    TxCtrl txCtrl;
  } cases[] = {{"line", kLineKeying}, {"iLink", {{"TYPE", "1"}, {"ILINK", "1"}, {"COM1", "/dev/ttyUSB0"}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorded = {};
    auto rig = Build(c.txCtrl);
    test::FakeLineState& state = ports["/dev/ttyUSB0"];
    auto unkeyed = [&] {
      return c.txCtrl.at("TYPE") == "2" ? state.rts : !state.written.empty() && state.written.back() == 'R';
    };
    // The iLink board's bytes go out on the port's own thread: each outcome
    // is waited for, never the write.
    const auto told = [&](const std::string& fault) {
      return test::RunUntil([&] { return recorded.fault == fault; });
    };
    ASSERT_TRUE(test::RunUntil([&] { return recorded.faultsTold == 1; }));  // the unkey of the start
    // A key that fails is a fault the faces show, until a key holds.
    state.failingWrites = 1;
    rig->Key();
    ASSERT_TRUE(told("cannot key /dev/ttyUSB0 (Input/output error)"));
    rig->Key();
    ASSERT_TRUE(told(""));
    ASSERT_FALSE(unkeyed());
    state.failingWrites = 3;
    rig->Unkey();
    ASSERT_TRUE(told("cannot unkey /dev/ttyUSB0 (Input/output error)"));
    EXPECT_FALSE(unkeyed());
    EXPECT_TRUE(rig->UnkeyFailed());
    ASSERT_TRUE(test::RunUntil([&] { return !recorded.LogWith("unkeyed after").empty(); }));
    EXPECT_TRUE(unkeyed());
    EXPECT_EQ(state.failedWrites, 4);
    EXPECT_FALSE(rig->UnkeyFailed());
    EXPECT_EQ(recorded.fault, "");
    EXPECT_EQ(recorded.LogWith("unkey"),
              (std::vector<std::string>{
                  "rig keying: cannot unkey /dev/ttyUSB0 (Input/output error); trying again every 500 ms",
                  "rig keying: /dev/ttyUSB0 unkeyed after 4 tries"}));
    rig.reset();
    ports.clear();
  }
}

TEST_F(RigTest, AKeyEndsTheRetriesAndTheCloseMakesTheLastAttempt) {
  auto rig = Build(kLineKeying);
  test::FakeLineState& state = ports["/dev/ttyUSB0"];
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

TEST_F(RigTest, EachBoardOnItsPortAtItsSpeed) {
  const struct {
    const char* name;
    TxCtrl txCtrl;
    const char* device;
    int baud;
  } cases[] = {
      {"iLink on a named port", {{"TYPE", "1"}, {"ILINK", "3"}, {"COM3", "/dev/ttyUSB3"}}, "/dev/ttyUSB3", 2400},
      {"line on an unnamed port", {{"TYPE", "2"}, {"COMPORT", "4"}, {"ILINK", "3"}, {"COM3", "x"}}, "/dev/ttyS3", 2400},
      {"Harkel board", {{"TYPE", "4"}, {"HRKCOMPORT", "2"}, {"COM2", "/dev/ttyUSB2"}}, "/dev/ttyUSB2", 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rig = Build(c.txCtrl);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].device, c.device);
    EXPECT_EQ(opens[0].baud, c.baud);
    rig.reset();
    opens.clear();
    ports.clear();
  }
}

TEST_F(RigTest, IlinkBytes) {
  auto rig = Build({{"TYPE", "1"}});
  rig->Key();
  rig->Unkey();
  // Written on the port's thread; each outcome then reaches the main thread.
  ASSERT_TRUE(test::RunUntil([&] { return recorded.faultsTold == 3; }));
  EXPECT_EQ(ports["/dev/ttyS0"].written, (std::vector<uint8_t>{'R', 'T', 'R'}));  // building unkeys first
  EXPECT_EQ(rig->KeyingDevice(), "/dev/ttyS0");
}

TEST_F(RigTest, ToneAndVoxOpenNothingAndAFailedOpenLeavesTheGatewayRunning) {
  const struct {
    const char* name;
    TxCtrl txCtrl;
    std::optional<std::pair<int, int>> tone;
  } cases[] = {
      {"tone", {{"TYPE", "0"}}, std::pair{80, 200}},
      {"tone as set", {{"TYPE", "0"}, {"FREQ", "1750"}, {"LEVEL", "5000"}}, std::pair{1750, 5000}},
      {"VOX", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rig = Build(c.txCtrl);
    rig->Key();
    rig->Unkey();
    const auto tone = rig->KeyingTone();
    ASSERT_EQ(tone.has_value(), c.tone.has_value());
    if (tone) {
      EXPECT_EQ(std::pair(tone->frequencyHz, tone->amplitude), *c.tone);
    }
    EXPECT_EQ(rig->KeyingDevice(), "");
  }
  EXPECT_TRUE(opens.empty());
  EXPECT_TRUE(recorded.errors.empty());

  failOpen = true;
  auto rig = Build(kLineKeying);
  EXPECT_EQ(recorded.errors, std::vector<std::string>{"Cannot Open Comm Port"});
  rig->Key();  // does nothing, and does not crash
  rig->Unkey();
  EXPECT_EQ(rig->KeyingDevice(), "");
  EXPECT_FALSE(rig->UnkeyFailed());
}

// CTS or DSR of the line keyer's own port, opened once for both.
TEST_F(RigTest, CtsAndDsrSquelchOnTheComPort) {
  const struct {
    const char* name;
    TxCtrl txCtrl;
    bool dsr;
  } cases[] = {
      {"CTS", With(kLineKeying, {{"SQLLINE", "1"}}), false},
      {"DSR", With(kLineKeying, {{"SQLLINE", "2"}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeLineState& state = ports["/dev/ttyUSB0"];
    state.cts = state.dsr = true;  // carrier absent
    auto rig = Build(c.txCtrl);
    ASSERT_EQ(opens.size(), 1u);  // shared with the keyer
    EXPECT_EQ(opens[0].rts, c.txCtrl.count("REV") == 0);
    EXPECT_TRUE(rig->SquelchLineInUse());
    bool& level = c.dsr ? state.dsr : state.cts;
    bool& other = c.dsr ? state.cts : state.dsr;
    other = false;  // the other line is not looked at
    rig->CheckSquelchLine();
    EXPECT_TRUE(recorded.squelch.empty());
    level = false;
    rig->CheckSquelchLine();
    EXPECT_EQ(recorded.squelch, std::vector<bool>{true});
    // What the line shows is reported as it is: when a drop is a close is
    // for the gateway's squelch stage to say.
    level = true;
    rig->CheckSquelchLine();
    EXPECT_EQ(recorded.squelch, (std::vector<bool>{true, false}));
    rig->Close();
    EXPECT_TRUE(state.closed);
    rig.reset();
    recorded = {};
    opens.clear();
    ports.clear();
  }
}

// A CTS or DSR squelch left in the file from line keying, or a DCD squelch
// from CAT keying, opens nothing under another method (the default port is
// the console's); the squelch still counts as a line, as the file says.
TEST_F(RigTest, ASquelchSourceTiedToAnotherKeyingMethodOpensNothing) {
  const struct {
    const char* name;
    TxCtrl txCtrl;
  } cases[] = {
      {"CTS with VOX keying", {{"TYPE", "3"}, {"SQLLINE", "1"}}},
      {"DSR with the tone", {{"TYPE", "0"}, {"SQLLINE", "2"}}},
      {"DCD with VOX keying", {{"TYPE", "3"}, {"SQLLINE", "5"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rig = Build(c.txCtrl);
    EXPECT_TRUE(opens.empty());
    EXPECT_TRUE(recorded.errors.empty());
    EXPECT_EQ(recorded.LogWith("only; no squelch line is read").size(), 1u);
    EXPECT_TRUE(rig->SquelchLineInUse());
    rig->CheckSquelchLine();
    EXPECT_TRUE(recorded.squelch.empty());
    rig.reset();
    recorded = {};
  }
}

// A carrier already there at the start is not reported; its end is.
TEST_F(RigTest, ASquelchLineFoundOpenIsTakenAsItIs) {
  ports["/dev/ttyUSB0"].cts = false;  // carrier present
  auto rig = Build(With(kLineKeying, {{"SQLLINE", "1"}}));
  for (int i = 0; i < 3; ++i) rig->CheckSquelchLine();
  EXPECT_TRUE(recorded.squelch.empty());
  ports["/dev/ttyUSB0"].cts = true;
  rig->CheckSquelchLine();
  EXPECT_EQ(recorded.squelch, std::vector<bool>{false});
}

// Harkel board lines that answer with a signal level and remember every
// byte; locked, since the board's thread writes and the test reads.
class BoardLines : public SerialLines {
 public:
  struct State {
    std::mutex lock;
    std::vector<uint8_t> written;
    int failingTransmits = 0;
    int transmitsTried = 0;
    std::atomic<uint8_t> answer{9};  // level 6
    std::vector<uint8_t> Written() {
      std::lock_guard<std::mutex> guard(lock);
      return written;
    }
    size_t Count(uint8_t command) {
      const auto all = Written();
      return static_cast<size_t>(std::count(all.begin(), all.end(), command));
    }
  };
  explicit BoardLines(State& state) : m_State(state) {}
  Status SetRts(bool) override { return Status::Done(); }
  Status SetDtr(bool) override { return Status::Done(); }
  bool Cts() override { return false; }
  bool Dsr() override { return false; }
  Status WriteByte(uint8_t byte) override {
    std::lock_guard<std::mutex> guard(m_State.lock);
    if (byte == HarkelBoard::kTransmit) {
      ++m_State.transmitsTried;
      if (m_State.failingTransmits > 0) {
        --m_State.failingTransmits;
        return Status::Failed("Input/output error");
      }
    }
    m_State.written.push_back(byte);
    return Status::Done();
  }
  std::optional<uint8_t> ReadByte(int) override { return m_State.answer.load(); }
  Status KeepLinesOnClose(bool) override { return Status::Done(); }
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
  EXPECT_EQ(state.Count(HarkelBoard::kTransmit), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "rig keying: cannot key the Harkel board on /dev/ttyUSB1 (Input/output error); trying again every "
                     "500 ms",
                     "rig keying: the Harkel board on /dev/ttyUSB1 keyed after 3 tries"}));
}

// TYPE 4 through the rig: the board's settings from TX_CTRL, keying by its
// thread, the squelch level from the main slider, the release at close.
TEST(HarkelKeyingTest, TheRigKeysTheBoardAndTakesTheSlidersLevel) {
  BoardLines::State state;
  ManualClock clock;
  test::RecordedRigEvents recorded;
  int baud = 0;
  auto rig = recorded.Build({{"TYPE", "4"}, {"HRKDIGSQL", "0"}, {"HRKSQLLEVEL", "6"}, {"COM1", "/dev/ttyUSB1"}}, clock,
                            [&](const std::string&, int openedAt, bool, bool) {
                              baud = openedAt;
                              return SerialOpen{std::make_unique<BoardLines>(state), "", "", ""};
                            });
  EXPECT_EQ(baud, 300);
  ASSERT_TRUE(test::Eventually([&] { return state.Written().size() >= 2; }));
  EXPECT_EQ(state.Written()[0], HarkelBoard::kReset);
  EXPECT_EQ(state.Written()[1], 0xAB);  // analog squelch, active high
  EXPECT_EQ(rig->KeyingDevice(), "the Harkel board on /dev/ttyUSB1");

  // Level 6 is not above 6; it is above 5.
  test::RunFor(200);
  EXPECT_TRUE(recorded.squelch.empty());
  rig->SetHarkelSquelchLevel(5);
  ASSERT_TRUE(test::RunUntil([&] { return recorded.squelch == std::vector<bool>{true}; }));
  rig->SetHarkelSquelchLevel(7);
  ASSERT_TRUE(test::RunUntil([&] { return recorded.squelch == (std::vector<bool>{true, false}); }));

  // Keyed with the squelch open, and the carrier gone meanwhile: once
  // unkeyed the board says it has closed, so that nothing stays open.
  rig->SetHarkelSquelchLevel(5);
  ASSERT_TRUE(test::RunUntil([&] { return recorded.squelch.size() == 3; }));
  rig->Key();
  ASSERT_TRUE(test::Eventually([&] { return state.Count(HarkelBoard::kTransmit) == 1; }));
  rig->SetHarkelSquelchLevel(7);
  rig->Unkey();
  ASSERT_TRUE(test::RunUntil([&] { return recorded.squelch == (std::vector<bool>{true, false, true, false}); }));

  rig->Key();
  ASSERT_TRUE(test::Eventually([&] { return state.Count(HarkelBoard::kTransmit) == 2; }));
  rig->Close();
  EXPECT_FALSE(rig->UnkeyFailed());
  const auto all = state.Written();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2], 0xAB);  // unkeyed...
  EXPECT_EQ(all.back(), HarkelBoard::kRelease);  // ...then released
}

TEST(RigRegistryTest, AnUnknownValueIsAnErrorThatListsEveryLegalValue) {
  const RigRegistry registry;
  const auto method = registry.MethodFor(99);
  ASSERT_FALSE(method);
  EXPECT_EQ(method.Reason(),
            "TYPE=99 is not a keying method; TYPE is one of 0 (continuous tone), 1 (iLink board), 2 (RTS or DTR of a "
            "COM port), 3 (VOX), 4 (Harkel board), 5 (CM108 GPIO pin), 6 (GPIO line), 7 (CAT (Hamlib))");
  const auto source = registry.SourceFor(-1);
  ASSERT_FALSE(source);
  EXPECT_EQ(source.Reason(),
            "SQLLINE=-1 is not a squelch source; SQLLINE is one of 0 (VOX), 1 (CTS), 2 (DSR), 3 (CM108 COS input), 4 "
            "(GPIO line), 5 (the rig's DCD over CAT), 6 (CTCSS tone)");
  for (const auto& entry : registry.KeyingMethods()) EXPECT_EQ(registry.MethodFor(entry.type).Value(), &entry);

  // The rig runs on, keying nothing, and the log says why.
  ManualClock clock;
  test::RecordedRigEvents recorded;
  auto rig = recorded.Build({{"TYPE", "99"}, {"SQLLINE", "-1"}}, clock);
  rig->Key();
  EXPECT_EQ(rig->KeyingDevice(), "");
  EXPECT_EQ(recorded.LogWith("is not a"), (std::vector<std::string>{"rig keying: " + method.Reason() +
                                                                        "; nothing is keyed",
                                                                    "rig keying: " + source.Reason() +
                                                                        "; no squelch line is read"}));
  EXPECT_TRUE(recorded.errors.empty());
}

// What the window's input slider sets comes from the settings alone, held
// to the Harkel board's range, whether or not the hardware could be had.
TEST(RigRegistryTest, ThePanelFollowsTheSettings) {
  struct Case {
    TxCtrl settings;
    RigPanel panel;
  };
  const Case cases[] = {
      {{}, {false, 6, false}},
      {{{"TYPE", "4"}}, {true, 6, false}},
      {{{"TYPE", "4"}, {"HRKSQLLEVEL", "9"}}, {true, 9, false}},
      {{{"TYPE", "4"}, {"HRKSQLLEVEL", "40"}}, {true, 15, false}},
      {{{"TYPE", "4"}, {"HRKSQLLEVEL", "-3"}}, {true, 0, false}},
      {{{"TYPE", "2"}, {"HRKSQLLEVEL", "9"}, {"SQLLINE", "6"}}, {false, 9, true}},
  };
  for (const auto& c : cases) {
    const RigPanel panel = RigRegistry::PanelFor(test::TestSection(c.settings));
    EXPECT_EQ(panel, c.panel) << testing::PrintToString(c.settings);
  }
  const HarkelLevelSetting stored = RigRegistry::HarkelLevel(16);
  EXPECT_EQ(stored.key, "HRKSQLLEVEL");
  EXPECT_EQ(stored.level, 15);
}

// What the rig keying dialog will show: every key that a keying method or a
// squelch source reads, with a default that reads and a label.
TEST(RigRegistryTest, EveryKeyAPartReadsIsListed) {
  const RigRegistry registry;
  ManualClock clock;
  test::FakeLineState lines;
  // Nothing real is opened: fake ports, /dev/null as the HID node, no GPIO
  // chip, and a CAT link that is never started.
  const TxCtrl harmless = {{"HIDDEVICE", "/dev/null"}, {"GPIOCHIP", "olvek-no-such-chip"}};
  auto check = [&](const char* name, const RigKeys& keys, auto make) {
    SCOPED_TRACE(name);
    test::TestSection section(harmless);
    test::RecordedRigEvents recorded;
    const RigEnvironment environment =
        recorded.Environment(clock, [&](const std::string& device, int, bool, bool) {
          return SerialOpen{std::make_unique<test::FakeSerialLines>(lines, device), "", "", ""};
        });
    RigDevices devices;
    RigContext context{section, environment, devices};
    (void)make(context);
    std::set<std::string> listed;
    for (const RigKey& key : keys) {
      listed.insert(key.key);
      EXPECT_NE(std::string(key.label), "") << key.key;
      int number = 0;
      if (key.kind == RigKey::Kind::Number) {
        EXPECT_EQ(ReadSettingNumber(key.fallback, number), NumberReading::Number) << key.key;
      }
    }
    for (const auto& key : section.Asked()) EXPECT_TRUE(listed.count(key)) << "reads " << key << " unlisted";
  };
  for (const auto& entry : registry.KeyingMethods()) check(entry.name, entry.keys, entry.make);
  for (const auto& entry : registry.SquelchSources()) check(entry.name, entry.keys, entry.make);
}

}  // namespace
}  // namespace olvek

// A keying port that goes away and comes back: the rig unkeys what it
// can, reports the loss and a closed squelch once, retries quietly, and on
// the return sets the unkeyed level before the state wanted by then.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <deque>
#include <map>

#include "core/Clock.h"
#include "rig/DeviceLoss.h"
#include "rig/FakeSerialLines.h"
#include "rig/RecordedRigEvents.h"

namespace olvek {
namespace {

using TxCtrl = std::map<std::string, std::string>;

class RigLossTest : public ::testing::Test {
 protected:
  // A port that opens while `present`, each time with fresh lines.
  std::unique_ptr<Rig> Build(const TxCtrl& txCtrl) {
    return recorded.Build(txCtrl, clock, [this](const std::string& device, int, bool rts, bool dtr) {
      ++opens;
      openedAsserted.push_back(rts && dtr);
      SerialOpen result;
      if (!present) {
        result.error = "Cannot Open Comm Port";
        result.detail = device + ": No such file or directory";
        return result;
      }
      ports.emplace_back();
      test::FakeLineState& state = ports.back();
      state.rts = rts;
      state.dtr = dtr;
      result.lines = std::make_unique<test::FakeSerialLines>(state, device);
      return result;
    });
  }
  // Whatever a part posted to the rig.
  static void Deliver() { QCoreApplication::processEvents(); }

  ManualClock clock;
  std::deque<test::FakeLineState> ports;  // one per open, in order
  int opens = 0;
  std::vector<bool> openedAsserted;  // RTS and DTR at the open, per attempt
  bool present = true;
  test::RecordedRigEvents recorded;
};

// COM1 inverted (the usual wiring): RTS asserted is unkeyed.
const TxCtrl kLineKeyingWithCts = {
    {"TYPE", "2"}, {"COMPORT", "1"}, {"COM1", "/dev/ttyUSB0"}, {"REV", "1"}, {"SQLLINE", "1"}, {"SQLREV", "1"}};

TEST_F(RigLossTest, ALostPortUnkeysReportsOnceAndComesBackInTheWantedState) {
  const struct {
    const char* name;
    bool keyedAtReturn;
    std::vector<std::pair<char, bool>> linesAtReturn;
  } cases[] = {
      {"unkeyed wanted", false, {{'R', true}}},
      {"keyed wanted", true, {{'R', true}, {'R', false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ports.clear();
    recorded = {};
    present = true;
    auto rig = Build(kLineKeyingWithCts);
    ASSERT_EQ(ports.size(), 1u);
    test::FakeLineState& first = ports.front();
    first.cts = true;  // the open level
    rig->CheckSquelchLine();
    ASSERT_EQ(recorded.squelch, (std::vector<bool>{true}));

    // Unplugged while keyed: the unkey attempt fails too, and the rig
    // lets the port go.
    rig->Key();
    ASSERT_FALSE(first.rts);
    first.gone = true;
    present = false;
    rig->Unkey();
    Deliver();
    EXPECT_EQ(recorded.lost, (std::vector<std::string>{"keying port: /dev/ttyUSB0: Input/output error"}));
    EXPECT_EQ(rig->LostDevice(), std::optional<std::string>(device_kind::kKeyingPort));
    EXPECT_TRUE(first.closed);
    EXPECT_EQ(recorded.squelch, (std::vector<bool>{true, false}));  // closed once
    rig->CheckSquelchLine();  // nothing left to read

    // Away: retries open nothing and say nothing to the operator; keying
    // requests only change what is wanted.
    const int opensBefore = opens;
    rig->Key();
    for (int i = 0; i < 3; ++i) rig->ReopenLost();
    if (!c.keyedAtReturn) rig->Unkey();
    Deliver();
    EXPECT_EQ(opens, opensBefore + 3);
    EXPECT_TRUE(recorded.errors.empty());
    EXPECT_EQ(recorded.lost.size(), 1u);
    EXPECT_TRUE(recorded.back.empty());
    EXPECT_EQ(recorded.squelch.size(), 2u);

    present = true;
    rig->ReopenLost();
    ASSERT_EQ(ports.size(), 2u);
    const test::FakeLineState& second = ports.back();
    EXPECT_EQ(openedAsserted.back(), true);  // opened at the unkeyed level
    EXPECT_EQ(second.lineChanges, c.linesAtReturn);
    EXPECT_EQ(recorded.back, (std::vector<std::string>{"keying port"}));
    EXPECT_FALSE(rig->LostDevice());
    rig->ReopenLost();  // nothing is away: no second open
    EXPECT_EQ(ports.size(), 2u);
    // It keys and releases as before.
    rig->Key();
    EXPECT_FALSE(ports.back().rts);
    rig->Unkey();
    EXPECT_TRUE(ports.back().rts);
    rig.reset();
  }
}

// The iLink board and the Harkel board lose their port the same way; the
// Harkel board's thread finds it gone by itself.
TEST_F(RigLossTest, BoardsOnALostPortAreReopened) {
  const struct {
    const char* name;
    TxCtrl txCtrl;
  } cases[] = {
      {"iLink", {{"TYPE", "1"}, {"ILINK", "2"}, {"COM2", "/dev/ttyUSB1"}}},
      {"Harkel", {{"TYPE", "4"}, {"HRKCOMPORT", "2"}, {"COM2", "/dev/ttyUSB1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ports.clear();
    recorded = {};
    present = true;
    auto rig = Build(c.txCtrl);
    ASSERT_EQ(ports.size(), 1u);
    present = false;
    ports.front().gone = true;
    rig->Key();
    // The Harkel board reports from its thread: wait for the post.
    for (int i = 0; i < 500 && recorded.lost.empty(); ++i) {
      Deliver();
      QThread::msleep(10);
    }
    ASSERT_EQ(recorded.lost.size(), 1u);
    EXPECT_NE(recorded.lost[0].find("keying port: /dev/ttyUSB1: "), std::string::npos);
    rig->ReopenLost();
    EXPECT_TRUE(recorded.back.empty());
    present = true;
    rig->ReopenLost();
    EXPECT_EQ(recorded.back, (std::vector<std::string>{"keying port"}));
    EXPECT_EQ(ports.size(), 2u);
    rig.reset();
  }
}

}  // namespace
}  // namespace olvek

// The keying and squelch lines through the real QtSerialPort class and the
// Rig as the gateway drives it, on a pseudo-terminal with modem lines: CTest
// preloads the modemlines shim into this program (see support/ModemPty.h),
// which also drops RTS and DTR at a close with HUPCL set, as a UART does.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "rig/RecordedRigEvents.h"
#include "rig/Rig.h"
#include "support/EventLoop.h"
#include "support/ModemPty.h"
#include "support/TempDir.h"

namespace olvek {
namespace {

class ModemLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* preload = std::getenv("LD_PRELOAD");
    ASSERT_TRUE(preload && std::strstr(preload, "modemlines")) << "run this program through ctest, which preloads the shim";
  }
  void TearDown() override {
    // A later pty may get the same name.
    ::unsetenv("MODEMLINES_DEV");
    ::unsetenv("MODEMLINES_STATE");
  }
  // A fresh pty, as a UART fresh from boot: lines low, HUPCL set.
  std::unique_ptr<test::ModemPty> NewPty(const std::string& name) {
    const auto folder = temp.Path() / name;
    std::filesystem::create_directories(folder);
    auto pty = std::make_unique<test::ModemPty>(folder);
    pty->ActivateInProcess();
    return pty;
  }
  static RigConfig PortConfig(KeyingMethod method, const std::string& device, bool reversed) {
    RigConfig config;
    config.method = static_cast<int>(method);
    config.keyingDevice = device;
    config.reversed = reversed;
    config.harkel.settlingMs = 0;
    return config;
  }

  test::TempDir temp{"olvek-modemlines"};
  ManualClock clock;
};

TEST_F(ModemLinesTest, LineKeyingLevelsAndWhatTheCloseLeavesBehind) {
  const struct {
    const char* name;
    KeyingLine line;
    bool reversed;
  } cases[] = {
      {"rts-inverted", KeyingLine::Rts, true},
      {"rts-straight", KeyingLine::Rts, false},
      {"dtr-inverted", KeyingLine::Dtr, true},
      {"dtr-straight", KeyingLine::Dtr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pty = NewPty(c.name);
    const int keying = c.line == KeyingLine::Rts ? TIOCM_RTS : TIOCM_DTR;
    const int other = c.line == KeyingLine::Rts ? TIOCM_DTR : TIOCM_RTS;
    auto level = [&](int bit) { return (pty->Bits() & bit) != 0; };
    test::RecordedRigEvents recorded;
    Rig rig(recorded.Events(), clock);
    RigConfig config = PortConfig(KeyingMethod::SerialLine, pty->SlavePath(), c.reversed);
    config.line = c.line;
    rig.Configure(config);
    ASSERT_TRUE(recorded.errors.empty()) << ::testing::PrintToString(recorded.details);
    // Unkeyed from the open on: both lines at the resting level.
    EXPECT_EQ(level(keying), c.reversed);
    EXPECT_EQ(level(other), c.reversed);
    rig.Key();
    EXPECT_EQ(level(keying), !c.reversed);
    EXPECT_EQ(level(other), c.reversed);
    rig.Unkey();
    EXPECT_EQ(level(keying), c.reversed);
    rig.Key();
    rig.Close();  // closed while keyed, as at a stop in mid-transmission
    // Unkeyed after the close: inverted, the lines are still asserted and
    // HUPCL stays clear; straight, the close's drop is the unkeyed level.
    EXPECT_EQ(level(keying), c.reversed);
    EXPECT_EQ(level(other), c.reversed);
    EXPECT_EQ(pty->HangUpOnClose(), !c.reversed);
    EXPECT_FALSE(rig.UnkeyFailed()) << ::testing::PrintToString(recorded.log);
  }
}

// The boards' ports open with RTS and DTR asserted, or with both inactive
// where the wiring is not inverted.
TEST_F(ModemLinesTest, BoardsOpenWithTheLinesAsTheWiringAsks) {
  const struct {
    const char* name;
    KeyingMethod method;
    bool reversed;
  } cases[] = {
      {"ilink-inverted", KeyingMethod::Ilink, true},
      {"ilink-straight", KeyingMethod::Ilink, false},
      {"harkel-inverted", KeyingMethod::Harkel, true},
      {"harkel-straight", KeyingMethod::Harkel, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pty = NewPty(c.name);
    test::RecordedRigEvents recorded;
    Rig rig(recorded.Events(), clock);
    rig.Configure(PortConfig(c.method, pty->SlavePath(), c.reversed));
    ASSERT_TRUE(recorded.errors.empty()) << ::testing::PrintToString(recorded.details);
    EXPECT_EQ(pty->Rts(), c.reversed);
    EXPECT_EQ(pty->Dtr(), c.reversed);
    rig.Close();
  }
}

// CTS or DSR from the radio's squelch, read through QSerialPort every 50 ms.
TEST_F(ModemLinesTest, TheSquelchFollowsCtsOrDsr) {
  const struct {
    const char* name;
    SquelchLine line;
    bool reversed;  // inverted: open while the line is active
  } cases[] = {
      {"cts", SquelchLine::Cts, false},
      {"dsr", SquelchLine::Dsr, false},
      {"cts-inverted", SquelchLine::Cts, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pty = NewPty(c.name);
    const int input = c.line == SquelchLine::Cts ? TIOCM_CTS : TIOCM_DSR;
    const int other = c.line == SquelchLine::Cts ? TIOCM_DSR : TIOCM_CTS;
    const bool openLevel = c.reversed;
    pty->SetInput(input, !openLevel);  // no carrier
    pty->SetInput(other, openLevel);   // the other line is not looked at
    test::RecordedRigEvents recorded;
    Rig rig(recorded.Events(), clock);
    RigConfig config = PortConfig(KeyingMethod::SerialLine, pty->SlavePath(), true);
    config.squelchLine = c.line;
    config.squelchReversed = c.reversed;
    rig.Configure(config);
    ASSERT_TRUE(recorded.errors.empty()) << ::testing::PrintToString(recorded.details);
    test::RunFor(300);
    EXPECT_TRUE(recorded.squelch.empty());
    pty->SetInput(input, openLevel);
    ASSERT_TRUE(test::RunUntil([&] { return recorded.squelch == std::vector<bool>{true}; }));
    pty->SetInput(input, !openLevel);
    ASSERT_TRUE(test::RunUntil([&] { return recorded.squelch == (std::vector<bool>{true, false}); }));
    rig.Close();
  }
}

}  // namespace
}  // namespace olvek

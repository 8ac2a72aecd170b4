// The keying and squelch lines through the real QtSerialPort class and the
// Rig as the gateway drives it, on a pseudo-terminal with modem lines: CTest
// preloads the modemlines shim into this program (see support/ModemPty.h),
// which also drops RTS and DTR at a close with HUPCL set, as a UART does.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "rig/RecordedRigEvents.h"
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
  // TX_CTRL for keying method `type` on port 1, which is `device`.
  static std::map<std::string, std::string> PortSettings(const char* type, const std::string& device, bool reversed) {
    return {{"TYPE", type}, {"COMPORT", "1"}, {"ILINK", "1"}, {"HRKCOMPORT", "1"},
            {"COM1", device}, {"REV", reversed ? "1" : "0"}};
  }

  test::TempDir temp{"olvek-modemlines"};
  ManualClock clock;
};

TEST_F(ModemLinesTest, LineKeyingLevelsAndWhatTheCloseLeavesBehind) {
  const struct {
    const char* name;
    bool dtr;
    bool reversed;
  } cases[] = {
      {"rts-inverted", false, true},
      {"rts-straight", false, false},
      {"dtr-inverted", true, true},
      {"dtr-straight", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pty = NewPty(c.name);
    const int keying = c.dtr ? TIOCM_DTR : TIOCM_RTS;
    const int other = c.dtr ? TIOCM_RTS : TIOCM_DTR;
    auto level = [&](int bit) { return (pty->Bits() & bit) != 0; };
    test::RecordedRigEvents recorded;
    auto settings = PortSettings("2", pty->SlavePath(), c.reversed);
    settings["LINE"] = c.dtr ? "1" : "0";
    auto rig = recorded.Build(settings, clock);
    ASSERT_TRUE(recorded.errors.empty()) << ::testing::PrintToString(recorded.details);
    // Unkeyed from the open on: both lines at the resting level.
    EXPECT_EQ(level(keying), c.reversed);
    EXPECT_EQ(level(other), c.reversed);
    rig->Key();
    EXPECT_EQ(level(keying), !c.reversed);
    EXPECT_EQ(level(other), c.reversed);
    rig->Unkey();
    EXPECT_EQ(level(keying), c.reversed);
    rig->Key();
    rig->Close();  // closed while keyed, as at a stop in mid-transmission
    // Unkeyed after the close: inverted, the lines are still asserted and
    // HUPCL stays clear; straight, the close's drop is the unkeyed level.
    EXPECT_EQ(level(keying), c.reversed);
    EXPECT_EQ(level(other), c.reversed);
    EXPECT_EQ(pty->HangUpOnClose(), !c.reversed);
    EXPECT_FALSE(rig->UnkeyFailed()) << ::testing::PrintToString(recorded.log);
  }
}

// The boards' ports open with RTS and DTR asserted, or with both inactive
// where the wiring is not inverted.
TEST_F(ModemLinesTest, BoardsOpenWithTheLinesAsTheWiringAsks) {
  const struct {
    const char* name;
    const char* type;
    bool reversed;
  } cases[] = {
      {"ilink-inverted", "1", true},
      {"ilink-straight", "1", false},
      {"harkel-inverted", "4", true},
      {"harkel-straight", "4", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pty = NewPty(c.name);
    test::RecordedRigEvents recorded;
    auto rig = recorded.Build(PortSettings(c.type, pty->SlavePath(), c.reversed), clock);
    ASSERT_TRUE(recorded.errors.empty()) << ::testing::PrintToString(recorded.details);
    EXPECT_EQ(pty->Rts(), c.reversed);
    EXPECT_EQ(pty->Dtr(), c.reversed);
    rig->Close();
  }
}

// CTS or DSR from the radio's squelch, read through QSerialPort every 50 ms.
TEST_F(ModemLinesTest, TheSquelchFollowsCtsOrDsr) {
  const struct {
    const char* name;
    bool dsr;
    bool reversed;  // inverted: open while the line is active
  } cases[] = {
      {"cts", false, false},
      {"dsr", true, false},
      {"cts-inverted", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pty = NewPty(c.name);
    const int input = c.dsr ? TIOCM_DSR : TIOCM_CTS;
    const int other = c.dsr ? TIOCM_CTS : TIOCM_DSR;
    const bool openLevel = c.reversed;
    pty->SetInput(input, !openLevel);  // no carrier
    pty->SetInput(other, openLevel);   // the other line is not looked at
    test::RecordedRigEvents recorded;
    auto settings = PortSettings("2", pty->SlavePath(), true);
    settings["SQLLINE"] = c.dsr ? "2" : "1";
    settings["SQLREV"] = c.reversed ? "1" : "0";
    auto rig = recorded.Build(settings, clock);
    ASSERT_TRUE(recorded.errors.empty()) << ::testing::PrintToString(recorded.details);
    test::RunFor(300);
    EXPECT_TRUE(recorded.squelch.empty());
    pty->SetInput(input, openLevel);
    ASSERT_TRUE(test::RunUntil([&] { return recorded.squelch == std::vector<bool>{true}; }));
    pty->SetInput(input, !openLevel);
    ASSERT_TRUE(test::RunUntil([&] { return recorded.squelch == (std::vector<bool>{true, false}); }));
    rig->Close();
  }
}

}  // namespace
}  // namespace olvek

// CM108-family HID keying and squelch through a socket pair standing in for
// the hidraw node they share, the report layout as a table, the GPIO rules
// on fake lines (this machine has no GPIO chip), finding the HID node in
// sysfs, and what the rig does when the devices fail.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "rig/Cm108.h"
#include "rig/EdgeLines.h"
#include "rig/RecordedRigEvents.h"
#include "support/EventLoop.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace olvek {
namespace {

TEST(Cm108ReportTest, BitLayout) {
  struct Case {
    int pin;
    bool high;
    std::array<uint8_t, 5> report;
  };
  const Case cases[] = {
      {3, true, {0, 0, 0x04, 0x04, 0}},
      {3, false, {0, 0, 0x00, 0x04, 0}},
      {1, true, {0, 0, 0x01, 0x01, 0}},
      {8, true, {0, 0, 0x80, 0x80, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(Cm108OutputReport(c.pin, c.high), c.report) << c.pin << c.high;
  const uint8_t volumeDown[4] = {0x02, 0, 0, 0};
  EXPECT_TRUE(Cm108InputBit(volumeDown, 4, 1));
  EXPECT_FALSE(Cm108InputBit(volumeDown, 4, 0));
  EXPECT_FALSE(Cm108InputBit(volumeDown, 0, 1));  // an empty report
}

class Recorder {
 public:
  void Add(bool open) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Events.push_back(open);
  }
  std::vector<bool> Events() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Events;
  }

 private:
  std::mutex m_Lock;
  std::vector<bool> m_Events;
};

std::vector<uint8_t> ReadReport(int fd) {
  pollfd pfd{fd, POLLIN, 0};
  if (::poll(&pfd, 1, 5000) <= 0) return {};
  uint8_t b[16];
  const ssize_t n = ::read(fd, b, sizeof b);
  return n > 0 ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>{};
}

TEST(Cm108Test, KeysThePinAndReadsTheCosThroughTheHidNodeTheyShare) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
  FdOwner device(fds[1]);  // the test's end plays the sound card
  auto node = std::make_shared<HidNode>(HidNode{FdOwner(fds[0]), "hidraw", nullptr});
  Recorder squelch;
  Cm108Keyer keyer(MakeCm108Output(node, 3), false, node->path);
  Cm108Squelch cos(MakeCm108Input(node, 1), /*activeLow=*/false, [&](bool open) { squelch.Add(open); });
  cos.Start();
  EXPECT_TRUE(keyer.Unkey().Ok());
  EXPECT_EQ(ReadReport(device.Get()), (std::vector<uint8_t>{0, 0, 0x00, 0x04, 0}));
  EXPECT_TRUE(keyer.Key().Ok());
  EXPECT_EQ(ReadReport(device.Get()), (std::vector<uint8_t>{0, 0, 0x04, 0x04, 0}));
  EXPECT_TRUE(keyer.Close().Ok());
  EXPECT_EQ(ReadReport(device.Get()), (std::vector<uint8_t>{0, 0, 0x00, 0x04, 0}));  // unkeyed at the end

  const uint8_t cosOn[4] = {0x02, 0, 0, 0};
  const uint8_t cosOff[4] = {0x00, 0, 0, 0};
  ASSERT_EQ(::write(device.Get(), cosOff, 4), 4);  // closed already: no event
  ASSERT_EQ(::write(device.Get(), cosOn, 4), 4);
  ASSERT_TRUE(test::Eventually([&] { return squelch.Events() == std::vector<bool>{true}; }));
  ASSERT_EQ(::write(device.Get(), cosOn, 4), 4);  // no change, no event
  ASSERT_EQ(::write(device.Get(), cosOff, 4), 4);
  ASSERT_TRUE(test::Eventually([&] { return squelch.Events() == (std::vector<bool>{true, false}); }));
}

// Lines as the libgpiod classes would drive them.
struct FakeEdges {
  std::mutex lock;
  std::vector<bool> ptt;
  std::deque<bool> edges;
  std::optional<bool> level;
};

class FakeOutput : public EdgeOutput {
 public:
  explicit FakeOutput(FakeEdges& state) : m_State(state) {}
  Status Set(bool high) override {
    std::lock_guard<std::mutex> guard(m_State.lock);
    m_State.ptt.push_back(high);
    return Status::Done();
  }

 private:
  FakeEdges& m_State;
};

class FakeInput : public EdgeInput {
 public:
  explicit FakeInput(FakeEdges& state) : m_State(state) {}
  std::optional<bool> WaitLevel(int timeoutMs) override {
    {
      std::lock_guard<std::mutex> guard(m_State.lock);
      if (!m_State.edges.empty()) {
        const bool level = m_State.edges.front();
        m_State.edges.pop_front();
        return level;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
    return std::nullopt;
  }
  std::optional<bool> Level() override {
    std::lock_guard<std::mutex> guard(m_State.lock);
    return m_State.level;
  }

 private:
  FakeEdges& m_State;
};

TEST(GpioRulesTest, ActiveLowLinesAndEdges) {
  FakeEdges state;
  state.level = false;  // active low: the carrier is present at start
  Recorder squelch;
  {
    EdgeKeyer keyer(std::make_unique<FakeOutput>(state), /*activeLow=*/true, "gpiochip0 line 17");
    EdgeSquelch cos(std::make_unique<FakeInput>(state), /*activeLow=*/true, [&](bool open) { squelch.Add(open); });
    cos.Start();
    ASSERT_TRUE(test::Eventually([&] { return squelch.Events() == std::vector<bool>{true}; }));
    EXPECT_TRUE(keyer.Key().Ok());
    EXPECT_TRUE(keyer.Unkey().Ok());
    {
      std::lock_guard<std::mutex> guard(state.lock);
      state.edges = {true, true, false};  // released, (repeated), present again
    }
    ASSERT_TRUE(test::Eventually([&] { return squelch.Events() == (std::vector<bool>{true, false, true}); }));
    EXPECT_TRUE(keyer.Close().Ok());
  }
  // Active low: low while keyed, high at rest and at the end.
  std::lock_guard<std::mutex> guard(state.lock);
  EXPECT_EQ(state.ptt, (std::vector<bool>{false, true, true}));
}

TEST(Cm108DiscoveryTest, TheHidNodeOfTheSoundCardsUsbDevice) {
  test::TempDir temp{"olvek-sysfs"};
  namespace fs = std::filesystem;
  const fs::path sys = temp.Path();
  // Two USB sound cards; card 1 ("Device") has its HID node as hidraw2.
  const fs::path usb1 = sys / "devices/usb1/1-1", usb2 = sys / "devices/usb1/1-2";
  fs::create_directories(usb1 / "1-1:1.0");
  fs::create_directories(usb2 / "1-2:1.0");
  fs::create_directories(usb1 / "1-1:1.3/0003:0D8C:013C.0001");
  fs::create_directories(usb2 / "1-2:1.3/0003:0D8C:0012.0002");
  fs::create_directories(sys / "class/sound/card0");
  fs::create_directories(sys / "class/sound/card1");
  fs::create_directories(sys / "class/hidraw/hidraw0");
  fs::create_directories(sys / "class/hidraw/hidraw2");
  fs::create_directory_symlink(usb2 / "1-2:1.0", sys / "class/sound/card0/device");
  fs::create_directory_symlink(usb1 / "1-1:1.0", sys / "class/sound/card1/device");
  std::ofstream(sys / "class/sound/card0/id") << "Other\n";
  std::ofstream(sys / "class/sound/card1/id") << "Device\n";
  fs::create_directory_symlink(usb2 / "1-2:1.3/0003:0D8C:0012.0002", sys / "class/hidraw/hidraw0/device");
  fs::create_directory_symlink(usb1 / "1-1:1.3/0003:0D8C:013C.0001", sys / "class/hidraw/hidraw2/device");
  std::ofstream(usb2 / "1-2:1.3/0003:0D8C:0012.0002/uevent") << "HID_ID=0003:00000D8C:00000012\n";
  std::ofstream(usb1 / "1-1:1.3/0003:0D8C:013C.0001/uevent") << "HID_ID=0003:00000D8C:0000013C\n";

  EXPECT_EQ(FindCm108Hidraw("plughw:CARD=Device,DEV=0", sys.string()), "/dev/hidraw2");
  EXPECT_EQ(FindCm108Hidraw("plughw:1,0", sys.string()), "/dev/hidraw2");
  EXPECT_EQ(FindCm108Hidraw("hw:0", sys.string()), "/dev/hidraw0");
  // The default PCM names no card: the first C-Media node found serves.
  EXPECT_FALSE(FindCm108Hidraw("default", sys.string()).empty());
  EXPECT_EQ(FindCm108Hidraw("default", (sys / "nothing").string()), "");
}

// /dev/full takes the HID reports and fails every write, as a sound card
// pulled out would.
TEST(RigEdgeTest, AHidWriteThatFailsIsLoggedWithTheDeviceAndTheReason) {
  ManualClock clock;
  test::RecordedRigEvents recorded;
  auto rig = recorded.Build({{"TYPE", "5"}, {"SQLLINE", "3"}, {"HIDDEVICE", "/dev/full"}}, clock);  // unkeys at once, which fails
  ASSERT_TRUE(recorded.errors.empty()) << ::testing::PrintToString(recorded.details);
  // Opened once for keying and squelch.
  EXPECT_EQ(recorded.LogWith("HID device"), std::vector<std::string>{"rig keying and squelch on HID device /dev/full"});
  EXPECT_TRUE(rig->UnkeyFailed());
  rig->Key();
  rig->Unkey();
  test::RunFor(1200);  // retries, not logged
  const std::string reason = std::strerror(ENOSPC);
  EXPECT_EQ(recorded.LogWith("cannot"),
            (std::vector<std::string>{
                "rig keying: cannot unkey /dev/full (" + reason + "); trying again every 500 ms",
                "rig keying: cannot key /dev/full (" + reason + ")",
                "rig keying: cannot unkey /dev/full (" + reason + "); trying again every 500 ms"}));
}

// Reported once, though keyer and squelch both wanted the device.
TEST(RigEdgeTest, MissingDevicesAreReportedAndTheGatewayRunsOn) {
  const struct {
    const char* name;
    std::map<std::string, std::string> txCtrl;
    const char* error;
  } cases[] = {
      {"CM108", {{"TYPE", "5"}, {"SQLLINE", "3"}, {"HIDDEVICE", "/dev/olvek-no-such-hidraw"}}, "Cannot Open HID Device"},
      {"GPIO", {{"TYPE", "6"}, {"SQLLINE", "4"}, {"GPIOCHIP", "olvek-no-such-chip"}}, "Cannot Open GPIO Lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    test::RecordedRigEvents recorded;
    auto rig = recorded.Build(c.txCtrl, clock);
    EXPECT_EQ(recorded.errors, std::vector<std::string>{c.error});
    rig->Key();
    rig->Unkey();
    EXPECT_EQ(rig->KeyingDevice(), "");
    EXPECT_TRUE(rig->SquelchLineInUse());
  }
}

}  // namespace
}  // namespace olvek

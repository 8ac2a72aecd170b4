// CM108-family HID keying and squelch through a socket pair standing in for
// the hidraw node, the report layout as a table, the GPIO rules on fake
// lines (this machine has no GPIO chip), and finding the HID node in sysfs.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "rig/EdgeSquelch.h"
#include "rig/RecordedRigEvents.h"
#include "rig/Rig.h"
#include "support/EventLoop.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace olvek {
namespace {

// Each output report is five bytes: byte 2 carries the pin's level and byte 3 its direction mask,
// with pin n at bit n-1, so pin 3 gives 0x04 and pin 8 gives 0x80. Cm108InputBit reads a bit from
// the first byte, and a report of length 0 yields false.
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

// Squelch callbacks arrive on the squelch's own thread, so every access takes the lock, and Events
// hands the test thread a copy.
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

// Waits at most 5 s and returns an empty vector on timeout or a failed read, so a missing report
// fails the comparison instead of hanging the test.
std::vector<uint8_t> ReadReport(int fd) {
  pollfd pfd{fd, POLLIN, 0};
  if (::poll(&pfd, 1, 5000) <= 0) return {};
  uint8_t b[16];
  const ssize_t n = ::read(fd, b, sizeof b);
  return n > 0 ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>{};
}

TEST(Cm108Test, KeysThePinAndReadsTheCosThroughTheHidNode) {
  int fds[2];
  // SOCK_SEQPACKET keeps message boundaries, so each read on the device end returns exactly one
  // report as the rig wrote it.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
  FdOwner device(fds[1]);  // the test's end plays the sound card
  Recorder squelch;
  // Pin 3 keys, input bit 1 is the squelch. The rig writes an unkey report while it is being
  // built, which the next check reads.
  EdgeRig rig(MakeCm108Lines(FdOwner(fds[0]), 3, 1), false, /*squelchActiveLow=*/false, true,
              [&](bool open) { squelch.Add(open); });
  EXPECT_EQ(ReadReport(device.Get()), (std::vector<uint8_t>{0, 0, 0x00, 0x04, 0}));  // unkeyed from the start
  EXPECT_TRUE(rig.Key().Ok());
  EXPECT_EQ(ReadReport(device.Get()), (std::vector<uint8_t>{0, 0, 0x04, 0x04, 0}));
  EXPECT_TRUE(rig.Unkey().Ok());
  EXPECT_EQ(ReadReport(device.Get()), (std::vector<uint8_t>{0, 0, 0x00, 0x04, 0}));

  const uint8_t cosOn[4] = {0x02, 0, 0, 0};
  const uint8_t cosOff[4] = {0x00, 0, 0, 0};
  // The first open report gives one event. A repeated level gives none, so only the change to
  // closed adds false.
  ASSERT_EQ(::write(device.Get(), cosOn, 4), 4);
  ASSERT_TRUE(test::Eventually([&] { return squelch.Events() == std::vector<bool>{true}; }));
  ASSERT_EQ(::write(device.Get(), cosOn, 4), 4);  // no change, no event
  ASSERT_EQ(::write(device.Get(), cosOff, 4), 4);
  ASSERT_TRUE(test::Eventually([&] { return squelch.Events() == (std::vector<bool>{true, false}); }));
  // Stopping writes one last unkey report, even though the rig is already unkeyed.
  EXPECT_TRUE(rig.Stop().Ok());
  EXPECT_EQ(ReadReport(device.Get()), (std::vector<uint8_t>{0, 0, 0x00, 0x04, 0}));  // unkeyed at the end
}

// GPIO lines as the libgpiod class would drive them.
class FakeEdgeLines : public EdgeLines {
 public:
  // Shared by the test thread and the rig's squelch thread, and always read or changed under lock.
  // ptt records every level set, edges queues the levels WaitSquelch hands out, and level is what
  // SquelchLevel reports.
  struct State {
    std::mutex lock;
    std::vector<bool> ptt;
    std::deque<bool> edges;
    std::optional<bool> level;
  };
  explicit FakeEdgeLines(State& state) : m_State(state) {}
  WriteResult SetPtt(bool high) override {
    std::lock_guard<std::mutex> guard(m_State.lock);
    m_State.ptt.push_back(high);
    return WriteResult::Done();
  }
  // Pops one queued level if there is one. Otherwise it sleeps at most 5 ms and returns nullopt as
  // a timeout, so the squelch thread polls without spinning.
  std::optional<bool> WaitSquelch(int timeoutMs) override {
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
  std::optional<bool> SquelchLevel() override {
    std::lock_guard<std::mutex> guard(m_State.lock);
    return m_State.level;
  }

 private:
  State& m_State;
};

TEST(GpioRulesTest, ActiveLowLinesAndEdges) {
  FakeEdgeLines::State state;
  // With an active-low squelch a low line means open, so the first event expected is true.
  state.level = false;  // active low: the carrier is present at start
  Recorder squelch;
  {
    EdgeRig rig(std::make_unique<FakeEdgeLines>(state), /*pttActiveLow=*/true, /*squelchActiveLow=*/true, true,
                [&](bool open) { squelch.Add(open); });
    ASSERT_TRUE(test::Eventually([&] { return squelch.Events() == std::vector<bool>{true}; }));
    EXPECT_TRUE(rig.Key().Ok());
    EXPECT_TRUE(rig.Unkey().Ok());
    {
      std::lock_guard<std::mutex> guard(state.lock);
      // Active low: true closes, the repeated true changes nothing, and false opens again, giving
      // the events true, false, true.
      state.edges = {true, true, false};  // released, (repeated), present again
    }
    ASSERT_TRUE(test::Eventually([&] { return squelch.Events() == (std::vector<bool>{true, false, true}); }));
  }
  // Active low: high at rest, low while keyed, high again at the end.
  std::lock_guard<std::mutex> guard(state.lock);
  // The levels come from the unkey at construction (high), the key (low), the unkey (high), and
  // the unkey when the rig is destroyed (high).
  EXPECT_EQ(state.ptt, (std::vector<bool>{true, false, true, true}));
}

// Each sound card's device link points at interface x:1.0 of a USB device. Its HID node sits under
// interface x:1.3 of the same device, so the lookup climbs from the card to the USB device and
// finds the hidraw node whose device link lies beneath it.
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

  // CARD=Device matches card1's id, "plughw:1,0" picks card1 by index, and "hw:0" picks card0,
  // whose USB device 1-2 holds hidraw0.
  EXPECT_EQ(FindCm108Hidraw("plughw:CARD=Device,DEV=0", sys.string()), "/dev/hidraw2");
  EXPECT_EQ(FindCm108Hidraw("plughw:1,0", sys.string()), "/dev/hidraw2");
  EXPECT_EQ(FindCm108Hidraw("hw:0", sys.string()), "/dev/hidraw0");
  // The default PCM names no card: the first C-Media node found serves.
  EXPECT_FALSE(FindCm108Hidraw("default", sys.string()).empty());
  // A sysfs root that does not exist yields an empty string rather than an error.
  EXPECT_EQ(FindCm108Hidraw("default", (sys / "nothing").string()), "");
}

// /dev/full takes the HID reports and fails every write, as a sound card
// pulled out would.
TEST(RigEdgeTest, AHidWriteThatFailsIsLoggedWithTheDeviceAndTheReason) {
  ManualClock clock;
  test::RecordedRigEvents recorded;
  // Writes to /dev/full fail with ENOSPC, so the reason in each log line is strerror(ENOSPC).
  Rig rig(recorded.Events(), clock);
  RigConfig config;
  config.method = static_cast<int>(KeyingMethod::Cm108);
  config.hid.device = "/dev/full";
  rig.Configure(config);  // unkeys at once, which fails
  ASSERT_TRUE(recorded.errors.empty()) << ::testing::PrintToString(recorded.details);
  EXPECT_TRUE(rig.UnkeyFailed());
  rig.Key();
  rig.Unkey();
  // Within 1200 ms the unkey is retried about twice at 500 ms spacing, and none of those retries
  // is logged. Only each new failed command adds a line: the first unkey, the key, and the second
  // unkey.
  test::RunFor(1200);  // retries, not logged
  const std::string reason = std::strerror(ENOSPC);
  EXPECT_EQ(recorded.LogWith("cannot"),
            (std::vector<std::string>{
                "rig keying: cannot unkey /dev/full (" + reason + "); trying again every 500 ms",
                "rig keying: cannot key /dev/full (" + reason + ")",
                "rig keying: cannot unkey /dev/full (" + reason + "); trying again every 500 ms"}));
}

// Configuring again with a second method reports that method's failure too, so one error is
// recorded per failed Configure. Key and Unkey on a rig with no open port must still return
// without crashing.
TEST(RigEdgeTest, MissingDevicesAreReportedAndTheGatewayRunsOn) {
  ManualClock clock;
  test::RecordedRigEvents recorded;
  Rig rig(recorded.Events(), clock);
  RigConfig config;
  config.method = static_cast<int>(KeyingMethod::Cm108);
  config.hid.device = "/dev/olvek-no-such-hidraw";
  rig.Configure(config);
  config.method = static_cast<int>(KeyingMethod::Gpio);
  config.gpio.chip = "olvek-no-such-chip";
  rig.Configure(config);
  EXPECT_EQ(recorded.errors, (std::vector<std::string>{"Cannot Open HID Device", "Cannot Open GPIO Lines"}));
  rig.Key();
  rig.Unkey();
  EXPECT_FALSE(rig.PortOpen());
}

}  // namespace
}  // namespace olvek

/*
 * Checks that DeviceHealth reports device losses and returns through the GatewayState it is given.
 * Lost adds one entry to the status's lostDevices, one log line and one count per kind, and
 * repeats of the same loss add nothing. Back takes the entry away and logs once, but only for a
 * kind that is lost. The second test runs each known kind through loss, return and loss again to
 * check which slot of deviceLosses is counted.
 */
#include "gateway/DeviceHealth.h"

#include <gtest/gtest.h>

#include "rig/DeviceLoss.h"

namespace olvek {
namespace {

// Gathers the status log's texts in order, so a test can compare the whole log with a single
// expected vector.
std::vector<std::string> LogTexts(const GatewayState& state) {
  std::vector<std::string> texts;
  for (const auto& line : state.Status().log) texts.push_back(line.text);
  return texts;
}

TEST(DeviceHealthTest, OneLineForTheLossAndOneForTheReturnAndTheStateListsWhatIsAway) {
  GatewayState state;
  DeviceHealth devices(state);
  devices.Lost("sound device", "hw:1", "No such device");
  devices.Lost("sound device", "hw:1", "No such device");  // the retries say nothing more
  devices.Lost("keying port", "/dev/ttyUSB0", "Input/output error");
  ASSERT_EQ(state.Status().lostDevices.size(), 2u);
  // Entries keep the order of the losses, so the sound device comes first.
  EXPECT_EQ(state.Status().lostDevices[0], (LostDevice{"sound device", "hw:1", "No such device"}));
  EXPECT_TRUE(devices.IsLost("keying port"));

  devices.Back("sound device");
  devices.Back("sound device");
  devices.Back("rig control link");  // never lost: nothing to say
  // After two Backs for the sound device and one for a kind never lost, only the keying port is
  // left.
  ASSERT_EQ(state.Status().lostDevices.size(), 1u);
  EXPECT_EQ(state.Status().lostDevices[0].kind, "keying port");
  // Exactly three lines: the repeated Lost, the second Back and the Back for an unlost kind write
  // nothing.
  EXPECT_EQ(LogTexts(state), (std::vector<std::string>{"sound device lost: hw:1: No such device",
                                                      "keying port lost: /dev/ttyUSB0: Input/output error",
                                                      "sound device back"}));
}

// Each loss counts once under its kind, however often it is told, and a
// kind lost again after its return counts again.
TEST(DeviceHealthTest, EachLossIsCountedUnderItsKind) {
  struct Case {
    const char* kind;
    DeviceKind counted;
  };
  // Each case pairs a kind string with the counter slot it must land in.
  const Case cases[] = {{kSoundDeviceKind, DeviceKind::Sound},
                        {device_kind::kKeyingPort, DeviceKind::Keying},
                        {device_kind::kCatLink, DeviceKind::Cat},
                        {device_kind::kHid, DeviceKind::Hid},
                        {device_kind::kGpio, DeviceKind::Gpio}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A fresh state for each case, so only that case's slot can be non-zero.
    GatewayState state;
    DeviceHealth devices(state);
    devices.Lost(c.kind, "dev", "gone");
    devices.Lost(c.kind, "dev", "gone");
    std::array<uint64_t, kDeviceKinds> expected{};
    expected[static_cast<size_t>(c.counted)] = 1;
    EXPECT_EQ(state.Status().counters.deviceLosses, expected);
    // Back clears the loss, so the next Lost counts again and the slot goes from 1 to 2.
    devices.Back(c.kind);
    devices.Lost(c.kind, "dev", "gone again");
    expected[static_cast<size_t>(c.counted)] = 2;
    EXPECT_EQ(state.Status().counters.deviceLosses, expected);
  }
}

}  // namespace
}  // namespace olvek
